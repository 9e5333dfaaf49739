/*
 * Sends Dropbox API v2 route calls and turns each finished reply into a DropboxResult. startCall
 * packs a route's request builder, callback and reader into a shared Call, refreshing the token
 * first when it has already expired; sendCall resends once after a refresh when the answer reports
 * an expired token. whenReplyFinished bounds every reply in size and time through readBounded and
 * maps its outcomes to transport or reply errors, so readers see only complete 200 bodies. Helpers
 * build URLs under a host's path, add the bearer token and an optional path-root header, and allow
 * only same-origin redirects.
 */
#include "DropboxClient.h"

#include "BoundedReply.h"
#include "DropboxReplies.h"
#include "DropboxTransport.h"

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

// Cap, in characters, on raw body text quoted in an error summary.
constexpr qsizetype maxErrorTextLength = 200;

// Process-wide transfer time limit, 60 s unless setDropboxTransferLimit changes it; each reply
// reads it once when it starts.
std::chrono::milliseconds &transferLimit()
{
    static std::chrono::milliseconds limit = std::chrono::seconds(60);
    return limit;
}

// Absent or mistyped members read as empty text, and size as 0.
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

// simplified() collapses whitespace runs and trims; e.g. a 500-character HTML page keeps its first
// 200 characters followed by "…".
QString shortText(const QByteArray &body)
{
    QString text = QString::fromUtf8(body).simplified();
    if (text.size() > maxErrorTextLength)
        text = text.left(maxErrorTextLength) + QStringLiteral("…");
    return text;
}

// For answers that came but cannot be used; carries status 200 and no error object.
DropboxError replyError(const QString &summary)
{
    return DropboxError{DropboxError::Kind::reply, 200, summary, {}};
}

// Only 401 answers qualify, and only by prefix, so text after the tag in the summary still
// matches.
bool isExpiredToken(const DropboxError &error)
{
    return error.kind == DropboxError::Kind::auth && error.summary.startsWith(QLatin1String("expired_access_token"));
}

template <typename T> using Callback = std::function<void(const DropboxResult<T> &)>;

// Reads a 200 answer into the route's value.
template <typename T> using Reader = std::function<DropboxResult<T>(QNetworkReply *reply, const QByteArray &body)>;

// One route call: sent with the client's token of the moment, so a resend after a refresh carries the new one.
template <typename T> struct Call
{
    DropboxClient client;
    std::function<QNetworkReply *(const DropboxClient &client)> send;
    Callback<T> callback;
    Reader<T> read;
};

// mayRefresh allows a token refresh on an expired-token answer; it is passed as false on the
// resend so a second expired answer goes to the caller. Transport failures are never retried.
template <typename T> void sendCall(const std::shared_ptr<Call<T>> &call, bool mayRefresh)
{
    whenReplyFinished(call->send(call->client),
                      [call, mayRefresh](QNetworkReply *reply, int status, const QByteArray &body,
                                         const std::optional<DropboxError> &failure) {
                          if (failure) {
                              call->callback(DropboxResult<T>{std::nullopt, failure});
                              return;
                          }
                          // Only a 200 answer reaches the route's reader; every other status is
                          // read as a route error.
                          if (status == 200) {
                              call->callback(call->read(reply, body));
                              return;
                          }
                          DropboxError error = readRouteError(status, body);
                          const auto &credentials = call->client.credentials();
                          // A refresh is tried only when the credentials carry a refresh function.
                          if (mayRefresh && isExpiredToken(error) && credentials->refresh) {
                              // The lambda holds the shared Call, keeping it alive until the
                              // refresh answers.
                              credentials->refresh([call, error](bool refreshed) {
                                  if (refreshed)
                                      sendCall(call, false);
                                  else
                                      call->callback(DropboxResult<T>{std::nullopt, error});
                              });
                              return;
                          }
                          call->callback(DropboxResult<T>{std::nullopt, std::move(error)});
                      });
}

// An invalid expiresAt means the expiry is unknown and the call is sent directly; otherwise the
// token counts as expired from the expiry instant itself, e.g. expiresAt 10:00 UTC is expired at
// 10:00 UTC.
template <typename T>
void startCall(const DropboxClient &client, std::function<QNetworkReply *(const DropboxClient &client)> send,
               Callback<T> callback, Reader<T> read)
{
    auto call = std::make_shared<Call<T>>(Call<T>{client, std::move(send), std::move(callback), std::move(read)});
    const auto &credentials = client.credentials();
    const bool expired = credentials->expiresAt.isValid() && QDateTime::currentDateTimeUtc() >= credentials->expiresAt;
    if (expired && credentials->refresh) {
        // A failed refresh still sends: the answer tells the caller what is wrong.
        credentials->refresh([call](bool refreshed) { sendCall(call, refreshed); });
        return;
    }
    sendCall(call, true);
}

// Keeps two failures apart: a body that is not a JSON object, and an object the route's read
// rejects by returning nullopt.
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

// 409 is a route error, 401 an auth error, any other status an HTTP error. A body that is not JSON
// yields an empty object, so the summary falls back to shortText of the raw body, e.g. a 503 HTML
// page gives kind http with its first 200 characters.
DropboxError readRouteError(int status, const QByteArray &body)
{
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

DropboxResult<DropboxAccount> readAccount(const QByteArray &body)
{
    return jsonReply<DropboxAccount>(body, [](const QJsonObject &object) -> std::optional<DropboxAccount> {
        const QJsonValue rootId =
            object.value(QLatin1String("root_info")).toObject().value(QLatin1String("root_namespace_id"));
        // Only a string root_namespace_id is accepted; a missing account_id reads as empty text
        // without rejecting the answer.
        if (!rootId.isString())
            return std::nullopt;
        return DropboxAccount{object.value(QLatin1String("account_id")).toString(), rootId.toString()};
    });
}

DropboxResult<DropboxFolderPage> readFolderPage(const QByteArray &body)
{
    return jsonReply<DropboxFolderPage>(body, [](const QJsonObject &object) -> std::optional<DropboxFolderPage> {
        const QJsonValue entries = object.value(QLatin1String("entries"));
        // A missing or non-array entries fails the page; a non-object entry still adds empty
        // metadata, and an absent cursor or has_more reads as empty or false.
        if (!entries.isArray())
            return std::nullopt;
        DropboxFolderPage page;
        for (const QJsonValue &entry : entries.toArray())
            page.entries.append(metadataFromJson(entry.toObject()));
        page.cursor = object.value(QLatin1String("cursor")).toString();
        page.hasMore = object.value(QLatin1String("has_more")).toBool();
        return page;
    });
}

// The metadata comes from the Dropbox-API-Result header while body is the file's bytes, passed on
// unparsed.
DropboxResult<DropboxDownload> readDownload(const QByteArray &resultHeader, const QByteArray &body)
{
    const QJsonDocument result = QJsonDocument::fromJson(resultHeader);
    if (!result.isObject())
        return DropboxResult<DropboxDownload>{std::nullopt, replyError(QStringLiteral("no file metadata"))};
    return DropboxResult<DropboxDownload>{DropboxDownload{metadataFromJson(result.object()), body}, std::nullopt};
}

QNetworkAccessManager *dropboxNetworkManager()
{
    // QPointer notices if the manager was destroyed, and a new one is then created on the next
    // call.
    static QPointer<QNetworkAccessManager> manager;
    if (!manager)
        manager = new QNetworkAccessManager(QCoreApplication::instance());
    return manager;
}

bool isAcceptableDropboxHost(const QUrl &url)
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

// Trailing slashes of the host's path are dropped before appending, e.g. host path "/base//" with
// path "/2/x" gives "/base/2/x"; path is expected to start with '/'.
QUrl dropboxUrl(const QUrl &host, const QString &path)
{
    QUrl url = host;
    QString base = url.path();
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    url.setPath(base + path);
    return url;
}

QNetworkRequest dropboxRequest(const QUrl &url)
{
    QNetworkRequest request(url);
    // Redirects are followed only to the same scheme, host and port, so the bearer header is not
    // carried to another origin.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    return request;
}

void setDropboxTransferLimit(std::chrono::milliseconds limit)
{
    transferLimit() = limit;
}

void whenReplyFinished(QNetworkReply *reply, ReplyHandler done)
{
    const std::chrono::milliseconds limit = transferLimit();
    readBounded(
        reply, DropboxClient::maxReplyBytes, limit,
        [limit, done = std::move(done)](QNetworkReply *finished, const QByteArray &body, ReplyLimit exceeded) {
            // The limit checks come first: a cut-off body is never handed on as an answer.
            if (exceeded == ReplyLimit::tooLarge) {
                done(finished, 0, {},
                     replyError(QStringLiteral("answer larger than %1 MiB").arg(DropboxClient::maxReplyBytes >> 20)));
                return;
            }
            if (exceeded == ReplyLimit::tooSlow) {
                done(finished, 0, {},
                     DropboxError{DropboxError::Kind::transport,
                                  0,
                                  QStringLiteral("no complete answer within %1 s").arg(limit.count() / 1000.0),
                                  {}});
                return;
            }
            // No status attribute means no HTTP answer arrived, e.g. a refused connection. Qt also
            // flags an error for 4xx and 5xx statuses, so the error check applies only to 200 and
            // other statuses pass on with their body to be read as route errors.
            const QVariant statusAttribute = finished->attribute(QNetworkRequest::HttpStatusCodeAttribute);
            // A body cut off after the status line (closed connection) is no answer either.
            if (!statusAttribute.isValid() ||
                (statusAttribute.toInt() == 200 && finished->error() != QNetworkReply::NoError)) {
                done(finished, 0, {}, DropboxError{DropboxError::Kind::transport, 0, finished->errorString(), {}});
                return;
            }
            done(finished, statusAttribute.toInt(), body, std::nullopt);
        });
}

// Each of the four host keys is optional and, when absent, leaves the default in hosts. A value
// that fails strict parsing or isAcceptableDropboxHost adds a message; any message makes the
// result absent. errorMessages, when given, is always overwritten, empty on success.
std::optional<DropboxHosts> DropboxHosts::fromSettings(QSettings &settings, QStringList *errorMessages)
{
    DropboxHosts hosts;
    QStringList errors;
    const auto readHost = [&](const QString &key, QUrl &target) {
        const QVariant value = settings.value(QStringLiteral("dropbox/") + key);
        if (!value.isValid())
            return;
        const QUrl url(value.toString(), QUrl::StrictMode);
        if (isAcceptableDropboxHost(url))
            target = url;
        else
            errors << QStringLiteral("Réglage dropbox/%1 invalide : une URL https est attendue.").arg(key);
    };
    readHost(QStringLiteral("apiHost"), hosts.apiHost);
    readHost(QStringLiteral("contentHost"), hosts.contentHost);
    readHost(QStringLiteral("authorizeHost"), hosts.authorizeHost);
    readHost(QStringLiteral("tokenHost"), hosts.tokenHost);
    if (errorMessages)
        *errorMessages = errors;
    if (!errors.isEmpty())
        return std::nullopt;
    return hosts;
}

QString DropboxError::toString() const
{
    // Route, auth and HTTP errors show their status, e.g. "path/not_found (HTTP 409)"; transport
    // and reply errors only prefix the summary.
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
    // Reached only for a kind value outside the enumerators.
    return summary;
}

// Credentials made from a bare token have no expiry and no refresh, so calls through them never
// refresh.
DropboxClient::DropboxClient(const QString &accessToken, const DropboxHosts &hosts, QNetworkAccessManager *manager)
    : DropboxClient(std::make_shared<DropboxCredentials>(DropboxCredentials{accessToken, {}, {}}), hosts, manager)
{}

// A null manager falls back to the shared process-wide one.
DropboxClient::DropboxClient(std::shared_ptr<DropboxCredentials> credentials, const DropboxHosts &hosts,
                             QNetworkAccessManager *manager)
    : m_credentials(std::move(credentials)), m_hosts(hosts), m_manager(manager ? manager : dropboxNetworkManager())
{}

// The copy shares the credentials pointer, so a refresh through either client is seen by both.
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

// The route goes under "/2/" on the given host; the path-root header, when set, is the JSON
// {".tag":"namespace_id","namespace_id":id}.
QNetworkRequest baseRequest(const DropboxClient &client, const QUrl &host, const QString &route)
{
    QNetworkRequest request = dropboxRequest(dropboxUrl(host, QStringLiteral("/2/") + route));
    request.setRawHeader("Authorization", "Bearer " + client.accessToken().toUtf8());
    // The token is read from the client passed in, which a resend after a refresh makes current.
    if (const std::optional<QString> &pathRoot = client.pathRoot()) {
        request.setRawHeader("Dropbox-API-Path-Root", DropboxClient::headerJson(QJsonObject{
                                                          {QStringLiteral(".tag"), QStringLiteral("namespace_id")},
                                                          {QStringLiteral("namespace_id"), *pathRoot}}));
    }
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
    const auto send = [manager = m_manager](const DropboxClient &client) {
        // The route takes no argument, so the body is the JSON literal null.
        return manager->post(rpcRequest(client, QStringLiteral("users/get_current_account")),
                             QByteArrayLiteral("null"));
    };
    startCall<DropboxAccount>(*this, send, std::move(callback),
                              [](QNetworkReply *, const QByteArray &body) { return readAccount(body); });
}

void DropboxClient::listFolder(const QString &path,
                               std::function<void(const DropboxResult<DropboxFolderPage> &)> callback) const
{
    // At most 1000 entries per page are asked for.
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
    const auto send = [manager = m_manager,
                       body = QJsonDocument(arguments).toJson(QJsonDocument::Compact)](const DropboxClient &client) {
        return manager->post(rpcRequest(client, QStringLiteral("files/list_folder")), body);
    };
    startCall<DropboxFolderPage>(*this, send, std::move(callback),
                                 [](QNetworkReply *, const QByteArray &body) { return readFolderPage(body); });
}

void DropboxClient::download(const QString &path,
                             std::function<void(const DropboxResult<DropboxDownload> &)> callback) const
{
    const auto send = [manager = m_manager, path](const DropboxClient &client) {
        QNetworkRequest request = baseRequest(client, client.hosts().contentHost, QStringLiteral("files/download"));
        request.setRawHeader("Dropbox-API-Arg", headerJson(QJsonObject{{QStringLiteral("path"), path}}));
        // No body and no Content-Type: the content routes take their argument from the header.
        return manager->sendCustomRequest(request, QByteArrayLiteral("POST"));
    };
    startCall<DropboxDownload>(*this, send, std::move(callback), [](QNetworkReply *finished, const QByteArray &body) {
        // The reader needs the reply itself, to take its metadata header.
        return readDownload(finished->rawHeader("Dropbox-API-Result"), body);
    });
}

} // namespace kovela
