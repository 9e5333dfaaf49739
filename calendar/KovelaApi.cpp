/*
 * Holds the request core for the calendar service. sendRequest picks the shared or the user's key,
 * builds the URL as base, encoded key and path, rejects dot segments, sets the service headers and
 * sends through the one shared network manager. readBounded then reads the reply within
 * maxReplySize and the adjustable timeout, and deliverData decides whether the completion sees the
 * body: only when the exchange finished whole and the server answered with an HTTP status.
 * Transport failures, timeouts and oversized replies end without calling the completion.
 */
#include "KovelaApi.h"

#include "BoundedReply.h"
#include "Console.h"
#include "Defaults.h"
#include "ServiceConfig.h"

#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

namespace kovela {

namespace {

// Positions follow RequestMethod.
constexpr const char *methodNames[] = {"GET", "PUT", "POST", "DELETE"};

std::chrono::milliseconds &requestTimeout()
{
    // Mutable through setRequestTimeout; a new value applies to requests sent afterwards.
    static std::chrono::milliseconds timeout = std::chrono::seconds(60);
    return timeout;
}

// HTTP error statuses come back as QNetworkReply errors too; those replies still carry the service's answer.
bool isHttpStatusError(QNetworkReply::NetworkError error)
{
    // An error reply from the service still reaches the completion this way, so parseWriteReply
    // can read its "error" member and report failure.
    return (error >= QNetworkReply::ContentAccessDenied && error <= QNetworkReply::UnknownContentError) ||
           error == QNetworkReply::ProtocolInvalidOperationError ||
           error == QNetworkReply::ProxyAuthenticationRequiredError ||
           (error >= QNetworkReply::InternalServerError && error <= QNetworkReply::UnknownServerError);
}

// The whole exchange is read within maxReplySize and requestTimeout(): a reply cut off by either never reaches the
// completion.
void deliverData(QNetworkReply *reply, const QByteArray &body, ReplyLimit limit, const QString &path,
                 const DataCallback &completion)
{
    if (limit == ReplyLimit::tooLarge)
        consolePrint("Reply too large:", path);
    // No HTTP status means the server never answered, as on a refused connection or a timeout;
    // such replies are dropped.
    const bool answered = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
    const QNetworkReply::NetworkError error = reply->error();
    if (limit != ReplyLimit::none || !answered || (error != QNetworkReply::NoError && !isHttpStatusError(error)))
        return;
    if (completion)
        completion(body);
}

// A "." or ".." segment would make the server address another resource; QUrl decodes "%2E", so such a
// segment cannot be sent escaped either.
bool hasDotSegment(const QUrl &url)
{
    const QStringList segments = url.path(QUrl::FullyEncoded).split(QLatin1Char('/'));
    return segments.contains(QLatin1String(".")) || segments.contains(QLatin1String(".."));
}

} // namespace

QNetworkAccessManager &sharedNetworkManager()
{
    // Created on first use on the calling thread and never deleted here, so it stays valid for the
    // whole process.
    static QNetworkAccessManager *manager = new QNetworkAccessManager;
    return *manager;
}

void setRequestTimeout(std::chrono::milliseconds timeout)
{
    requestTimeout() = timeout;
}

QString pathValue(const QString &value)
{
    // Every reserved character, "/" included, is escaped, so a value cannot add path segments or
    // query parameters.
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

std::optional<QString> userKey()
{
    const ServiceConfig *config = serviceConfig();
    const std::optional<QString> url = userUrl();
    if (!config || !url)
        return std::nullopt;
    return config->userKey(*url);
}

void sendRequest(const QString &path, RequestMethod method, const std::optional<QJsonObject> &body, bool useSharedKey,
                 DataCallback completion)
{
    const ServiceConfig *config = serviceConfig();
    if (!config)
        return;
    QString key;
    if (useSharedKey) {
        // The shared key is taken as configured, even when empty.
        key = config->sharedCalendarKey;
    } else {
        const std::optional<QString> ownKey = userKey();
        // Without the user's own key the request is not sent and the completion is never called.
        if (!ownKey)
            return;
        key = *ownKey;
    }

    // The key is encoded like any path value; path itself is appended as the caller built it, with
    // its own values already encoded.
    const QUrl url(config->apiBaseUrl + pathValue(key) + QLatin1Char('/') + path);
    if (!url.isValid() || hasDotSegment(url)) {
        consolePrint("Invalid request URL:", path);
        return;
    }
    QNetworkRequest request(url);
    // The token, the password and event bodies go to the service's own origin only.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    request.setRawHeader("Kovela-Token", config->apiKey.toUtf8());
    request.setRawHeader("Content-type", "application/json");
    request.setRawHeader("Kovela-Password", config->calendarPassword.toUtf8());

    // int(method) indexes methodNames, so the enum and that array must keep the same order.
    const QByteArray verb = methodNames[int(method)];
    QNetworkReply *reply = nullptr;
    // PUT and POST always get a data argument, empty when there is no body; the other methods are
    // sent without one.
    if (body)
        reply = sharedNetworkManager().sendCustomRequest(request, verb,
                                                         QJsonDocument(*body).toJson(QJsonDocument::Indented));
    else if (method == RequestMethod::put || method == RequestMethod::post)
        reply = sharedNetworkManager().sendCustomRequest(request, verb, QByteArray());
    else
        reply = sharedNetworkManager().sendCustomRequest(request, verb);
    // path is captured only for the "Reply too large" console line.
    readBounded(reply, maxReplySize, requestTimeout(),
                [path, completion = std::move(completion)](QNetworkReply *finished, const QByteArray &replyBody,
                                                           ReplyLimit limit) {
                    deliverData(finished, replyBody, limit, path, completion);
                });
}

} // namespace kovela
