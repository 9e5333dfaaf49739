#include "DropboxClient.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

namespace kovela {

namespace {

constexpr int transferTimeoutMs = 60'000;
constexpr qsizetype maxErrorTextLength = 200;

QNetworkAccessManager *processManager()
{
    static QPointer<QNetworkAccessManager> manager;
    if (!manager)
        manager = new QNetworkAccessManager(QCoreApplication::instance());
    return manager;
}

bool isAcceptableHost(const QUrl &url)
{
    if (!url.isValid() || url.host().isEmpty() || url.hasQuery() || url.hasFragment() || !url.userInfo().isEmpty())
        return false;
    if (url.scheme() == QLatin1String("https"))
        return true;
    if (url.scheme() != QLatin1String("http"))
        return false;
    const QString host = url.host();
    return host == QLatin1String("localhost") || QHostAddress(host).isLoopback();
}

QUrl routeUrl(const QUrl &host, const QString &route)
{
    QUrl url = host;
    QString path = url.path();
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    url.setPath(path + QStringLiteral("/2/") + route);
    return url;
}

DropboxMetadata metadataFromJson(const QJsonObject &object)
{
    DropboxMetadata metadata;
    metadata.tag = object.value(QLatin1String(".tag")).toString();
    metadata.name = object.value(QLatin1String("name")).toString();
    metadata.pathDisplay = object.value(QLatin1String("path_display")).toString();
    metadata.id = object.value(QLatin1String("id")).toString();
    metadata.size = object.value(QLatin1String("size")).toInteger();
    return metadata;
}

QString shortText(const QByteArray &body)
{
    QString text = QString::fromUtf8(body).simplified();
    if (text.size() > maxErrorTextLength)
        text = text.left(maxErrorTextLength) + QStringLiteral("…");
    return text;
}

DropboxError replyError(const QString &summary)
{
    return DropboxError{DropboxError::Kind::reply, 200, summary, {}};
}

// The error of a finished reply, or nothing when it answered 200.
std::optional<DropboxError> errorOf(QNetworkReply *reply, const QByteArray &body)
{
    const QVariant statusAttribute = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!statusAttribute.isValid())
        return DropboxError{DropboxError::Kind::transport, 0, reply->errorString(), {}};
    const int status = statusAttribute.toInt();
    if (status == 200) {
        // A body cut off after the status line (closed connection, time-out) is no file.
        if (reply->error() != QNetworkReply::NoError)
            return DropboxError{DropboxError::Kind::transport, 0, reply->errorString(), {}};
        return std::nullopt;
    }

    DropboxError error;
    error.httpStatus = status;
    error.kind = status == 409   ? DropboxError::Kind::route
                 : status == 401 ? DropboxError::Kind::auth
                                 : DropboxError::Kind::http;
    const QJsonObject object = QJsonDocument::fromJson(body).object();
    error.summary = object.value(QLatin1String("error_summary")).toString();
    error.error = object.value(QLatin1String("error")).toObject();
    if (error.summary.isEmpty())
        error.summary = shortText(body);
    return error;
}

template <typename T> using Callback = std::function<void(const DropboxResult<T> &)>;

// Reads a 200 answer into the route's value.
template <typename T> using Reader = std::function<DropboxResult<T>(QNetworkReply *reply, const QByteArray &body)>;

template <typename T> void whenFinished(QNetworkReply *reply, Callback<T> callback, Reader<T> read)
{
    QObject::connect(reply, &QNetworkReply::finished, reply,
                     [reply, callback = std::move(callback), read = std::move(read)] {
                         reply->deleteLater();
                         const QByteArray body = reply->readAll();
                         if (auto error = errorOf(reply, body))
                             callback(DropboxResult<T>{std::nullopt, std::move(error)});
                         else
                             callback(read(reply, body));
                     });
}

template <typename T>
DropboxResult<T> jsonReply(const QByteArray &body, const std::function<std::optional<T>(const QJsonObject &)> &read)
{
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (!document.isObject())
        return {std::nullopt, replyError(QStringLiteral("answer is not a JSON object"))};
    if (auto value = read(document.object()))
        return {std::move(value), std::nullopt};
    return {std::nullopt, replyError(QStringLiteral("answer lacks an expected member"))};
}

} // namespace

std::optional<DropboxHosts> DropboxHosts::fromSettings(QSettings &settings, QStringList *errorMessages)
{
    DropboxHosts hosts;
    QStringList errors;
    const auto readHost = [&](const QString &key, QUrl &target) {
        const QVariant value = settings.value(QStringLiteral("dropbox/") + key);
        if (!value.isValid())
            return;
        const QUrl url(value.toString(), QUrl::StrictMode);
        if (isAcceptableHost(url))
            target = url;
        else
            errors << QStringLiteral("Réglage dropbox/%1 invalide : une URL https est attendue.").arg(key);
    };
    readHost(QStringLiteral("apiHost"), hosts.apiHost);
    readHost(QStringLiteral("contentHost"), hosts.contentHost);
    if (errorMessages)
        *errorMessages = errors;
    if (!errors.isEmpty())
        return std::nullopt;
    return hosts;
}

QString DropboxError::toString() const
{
    switch (kind) {
    case Kind::route:
    case Kind::auth:
    case Kind::http:
        return QStringLiteral("%1 (HTTP %2)").arg(summary).arg(httpStatus);
    case Kind::transport:
        return QStringLiteral("network error: %1").arg(summary);
    case Kind::reply:
        return QStringLiteral("unreadable answer: %1").arg(summary);
    }
    return summary;
}

DropboxClient::DropboxClient(const QString &accessToken, const DropboxHosts &hosts, QNetworkAccessManager *manager)
    : m_token(accessToken), m_hosts(hosts), m_manager(manager ? manager : processManager())
{}

DropboxClient DropboxClient::withPathRoot(const QString &namespaceId) const
{
    DropboxClient copy = *this;
    copy.m_pathRoot = namespaceId;
    return copy;
}

QByteArray DropboxClient::headerJson(const QJsonObject &object)
{
    const QString json = QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
    QByteArray out;
    out.reserve(json.size());
    for (const QChar c : json) {
        const char16_t unit = c.unicode();
        if (unit >= 0x20 && unit < 0x7f)
            out.append(char(unit));
        else
            out.append(QStringLiteral("\\u%1").arg(unit, 4, 16, QLatin1Char('0')).toLatin1());
    }
    return out;
}

namespace {

QNetworkRequest baseRequest(const DropboxClient &client, const QUrl &host, const QString &route)
{
    QNetworkRequest request(routeUrl(host, route));
    request.setRawHeader("Authorization", "Bearer " + client.accessToken().toUtf8());
    if (const std::optional<QString> &pathRoot = client.pathRoot()) {
        request.setRawHeader("Dropbox-API-Path-Root", DropboxClient::headerJson(QJsonObject{
                                                          {QStringLiteral(".tag"), QStringLiteral("namespace_id")},
                                                          {QStringLiteral("namespace_id"), *pathRoot}}));
    }
    // The token must never follow a redirect to another host.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setTransferTimeout(transferTimeoutMs);
    return request;
}

// RPC routes take their argument as a JSON body.
QNetworkRequest rpcRequest(const DropboxClient &client, const QString &route)
{
    QNetworkRequest request = baseRequest(client, client.hosts().apiHost, route);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    return request;
}

} // namespace

void DropboxClient::getCurrentAccount(std::function<void(const DropboxResult<DropboxAccount> &)> callback) const
{
    QNetworkReply *reply =
        m_manager->post(rpcRequest(*this, QStringLiteral("users/get_current_account")), QByteArrayLiteral("null"));
    whenFinished<DropboxAccount>(reply, std::move(callback), [](QNetworkReply *, const QByteArray &body) {
        return jsonReply<DropboxAccount>(body, [](const QJsonObject &object) -> std::optional<DropboxAccount> {
            const QJsonValue rootId =
                object.value(QLatin1String("root_info")).toObject().value(QLatin1String("root_namespace_id"));
            if (!rootId.isString())
                return std::nullopt;
            return DropboxAccount{object.value(QLatin1String("account_id")).toString(), rootId.toString()};
        });
    });
}

void DropboxClient::listFolder(const QString &path,
                               std::function<void(const DropboxResult<DropboxFolderPage> &)> callback) const
{
    const QJsonObject arguments{
        {QStringLiteral("path"), path},
        {QStringLiteral("recursive"), false},
        {QStringLiteral("include_media_info"), false},
        {QStringLiteral("include_deleted"), false},
        {QStringLiteral("include_has_explicit_shared_members"), false},
        {QStringLiteral("include_mounted_folders"), false},
        {QStringLiteral("include_non_downloadable_files"), false},
        {QStringLiteral("limit"), 1000},
    };
    QNetworkReply *reply = m_manager->post(rpcRequest(*this, QStringLiteral("files/list_folder")),
                                           QJsonDocument(arguments).toJson(QJsonDocument::Compact));
    whenFinished<DropboxFolderPage>(reply, std::move(callback), [](QNetworkReply *, const QByteArray &body) {
        return jsonReply<DropboxFolderPage>(body, [](const QJsonObject &object) -> std::optional<DropboxFolderPage> {
            const QJsonValue entries = object.value(QLatin1String("entries"));
            if (!entries.isArray())
                return std::nullopt;
            DropboxFolderPage page;
            for (const QJsonValue &entry : entries.toArray())
                page.entries.append(metadataFromJson(entry.toObject()));
            page.cursor = object.value(QLatin1String("cursor")).toString();
            page.hasMore = object.value(QLatin1String("has_more")).toBool();
            return page;
        });
    });
}

void DropboxClient::download(const QString &path,
                             std::function<void(const DropboxResult<DropboxDownload> &)> callback) const
{
    QNetworkRequest request = baseRequest(*this, m_hosts.contentHost, QStringLiteral("files/download"));
    request.setRawHeader("Dropbox-API-Arg", headerJson(QJsonObject{{QStringLiteral("path"), path}}));
    // No body and no Content-Type: the content routes take their argument from the header.
    QNetworkReply *reply = m_manager->sendCustomRequest(request, QByteArrayLiteral("POST"));
    whenFinished<DropboxDownload>(reply, std::move(callback), [](QNetworkReply *finished, const QByteArray &body) {
        const QJsonDocument result = QJsonDocument::fromJson(finished->rawHeader("Dropbox-API-Result"));
        if (!result.isObject())
            return DropboxResult<DropboxDownload>{std::nullopt, replyError(QStringLiteral("no file metadata"))};
        return DropboxResult<DropboxDownload>{DropboxDownload{metadataFromJson(result.object()), body}, std::nullopt};
    });
}

} // namespace kovela
