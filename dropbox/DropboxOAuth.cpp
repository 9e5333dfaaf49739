/*
 * Provides the pieces of a PKCE sign-in: a random verifier and state, the SHA-256 challenge, and
 * the authorisation URL with its fixed parameters. It also talks to the token endpoint through
 * form-encoded POSTs, for the code exchange and for a refresh. Both POSTs go through
 * postToTokenEndpoint, which turns a missing answer into error "no_answer", and otherwise through
 * readTokenAnswer, which yields tokens or an error code and sets revoked only for invalid_grant.
 * DropboxTokens round-trip through compact JSON, the form kept in the secret store.
 */
#include "DropboxOAuth.h"

#include "DropboxTransport.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QUrlQuery>

namespace kovela {

namespace {

// URL-safe alphabet without '=' padding; for example 32 bytes give 43 characters and 16 bytes give
// 22.
constexpr auto base64url = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;

// Form values are percent-encoded whole: a '+' or '&' inside a value must not change the form.
QByteArray formBody(const QList<std::pair<QString, QString>> &fields)
{
    // Pairs are joined with '&' in the given order; an empty list gives an empty body.
    QByteArray body;
    for (const auto &[name, value] : fields) {
        if (!body.isEmpty())
            body += '&';
        // Only unreserved characters stay as they are; for example the value "a+b&c" becomes
        // "a%2Bb%26c".
        body += QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(value);
    }
    return body;
}

void postToTokenEndpoint(const DropboxHosts &hosts, const QByteArray &body, DropboxTokenCallback done)
{
    QNetworkRequest request = dropboxRequest(dropboxUrl(hosts.tokenHost, QStringLiteral("/oauth2/token")));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
    whenReplyFinished(dropboxNetworkManager()->post(request, body),
                      [done = std::move(done)](QNetworkReply *, int status, const QByteArray &answer,
                                               const std::optional<DropboxError> &failure) {
                          // The body is not read here; the result has no tokens and revoked stays
                          // false, so a refresh that got no answer never signs out.
                          if (failure) {
                              DropboxTokenResult result;
                              result.error = QStringLiteral("no_answer");
                              result.description = failure->toString();
                              done(result);
                              return;
                          }
                          done(readTokenAnswer(status, answer));
                      });
}

} // namespace

DropboxTokenResult readTokenAnswer(int status, const QByteArray &body)
{
    DropboxTokenResult result;
    // A body that is not a JSON object reads as an empty object, so every field below comes back
    // empty.
    const QJsonObject object = QJsonDocument::fromJson(body).object();
    if (status == 200) {
        DropboxTokens tokens;
        tokens.accessToken = object.value(QLatin1String("access_token")).toString();
        tokens.refreshToken = object.value(QLatin1String("refresh_token")).toString();
        // An absent or non-integer expires_in reads as -1 and leaves expiresAt invalid; for
        // example 14400 gives now plus four hours, in UTC.
        const qint64 expiresIn = object.value(QLatin1String("expires_in")).toInteger(-1);
        if (expiresIn >= 0)
            tokens.expiresAt = QDateTime::currentDateTimeUtc().addSecs(expiresIn);
        // A 200 answer without an access token falls through to the error path.
        if (!tokens.accessToken.isEmpty()) {
            result.tokens = tokens;
            return result;
        }
    }
    result.error = object.value(QLatin1String("error")).toString();
    // 429, 5xx and every other refusal may pass: only invalid_grant says the grant is dead.
    result.revoked = (status == 400 || status == 401) && result.error == QLatin1String("invalid_grant");
    result.description = object.value(QLatin1String("error_description")).toString();
    // Without an error field: for example a 503 with an HTML body gives "http_503", and a 200 with
    // no token gives "no_access_token".
    if (result.error.isEmpty())
        result.error = status == 200 ? QStringLiteral("no_access_token") : QStringLiteral("http_%1").arg(status);
    return result;
}

QStringList dropboxScopes()
{
    return {QStringLiteral("account_info.read"), QStringLiteral("files.metadata.write"),
            QStringLiteral("files.metadata.read"), QStringLiteral("files.content.write"),
            QStringLiteral("files.content.read")};
}

bool isValidDropboxAppKey(const QString &appKey)
{
    // Anchored, so the whole key must be exactly 15 such characters.
    static const QRegularExpression form(QRegularExpression::anchoredPattern(QStringLiteral("[a-z0-9]{15}")));
    return form.match(appKey).hasMatch();
}

QString dropboxRedirectUri(const QString &appKey)
{
    return QStringLiteral("db-") + appKey + QStringLiteral("://2/token");
}

QString randomUrlSafeText(int bytes)
{
    // Uninitialized because the system generator overwrites every byte.
    QByteArray data(bytes, Qt::Uninitialized);
    QRandomGenerator::system()->generate(data.begin(), data.end());
    return QString::fromLatin1(data.toBase64(base64url));
}

QString makeCodeVerifier()
{
    return randomUrlSafeText(32);
}

QString codeChallenge(const QString &verifier)
{
    // The verifier is base64url text, so toLatin1 converts it exactly; the challenge is then 32
    // hash bytes, or 43 characters.
    return QString::fromLatin1(
        QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256).toBase64(base64url));
}

QUrl dropboxAuthorizeUrl(const DropboxHosts &hosts, const QString &appKey, const QString &challenge,
                         const QString &state)
{
    QUrl url = dropboxUrl(hosts.authorizeHost, QStringLiteral("/oauth2/authorize"));
    QUrlQuery query;
    const QList<std::pair<QString, QString>> items = {
        {QStringLiteral("client_id"), appKey},
        {QStringLiteral("response_type"), QStringLiteral("code")},
        {QStringLiteral("redirect_uri"), dropboxRedirectUri(appKey)},
        {QStringLiteral("code_challenge"), challenge},
        {QStringLiteral("code_challenge_method"), QStringLiteral("S256")},
        {QStringLiteral("token_access_type"), QStringLiteral("offline")},
        {QStringLiteral("scope"), dropboxScopes().join(QLatin1Char(' '))},
        {QStringLiteral("state"), state},
    };
    // Values are percent-encoded beforehand, so the spaces of the scope list and characters such
    // as '+' or '&' reach the URL encoded.
    for (const auto &[name, value] : items)
        query.addQueryItem(name, QString::fromLatin1(QUrl::toPercentEncoding(value)));
    url.setQuery(query);
    return url;
}

QByteArray DropboxTokens::toJson() const
{
    QJsonObject object{{QStringLiteral("access_token"), accessToken}, {QStringLiteral("refresh_token"), refreshToken}};
    // Left out when unknown; fromJson then reads an empty string and gives an invalid date again.
    if (expiresAt.isValid())
        object.insert(QStringLiteral("expires_at"), expiresAt.toUTC().toString(Qt::ISODate));
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::optional<DropboxTokens> DropboxTokens::fromJson(const QByteArray &json)
{
    const QJsonObject object = QJsonDocument::fromJson(json).object();
    DropboxTokens tokens;
    tokens.accessToken = object.value(QLatin1String("access_token")).toString();
    tokens.refreshToken = object.value(QLatin1String("refresh_token")).toString();
    tokens.expiresAt = QDateTime::fromString(object.value(QLatin1String("expires_at")).toString(), Qt::ISODate);
    // An empty refresh token is accepted; such a session cannot refresh, and its refresh answers
    // false at once.
    if (tokens.accessToken.isEmpty())
        return std::nullopt;
    return tokens;
}

void exchangeDropboxCode(const DropboxHosts &hosts, const QString &appKey, const QString &code, const QString &verifier,
                         DropboxTokenCallback done)
{
    // redirect_uri must equal the one in the authorisation URL, so both come from
    // dropboxRedirectUri.
    postToTokenEndpoint(hosts,
                        formBody({{QStringLiteral("grant_type"), QStringLiteral("authorization_code")},
                                  {QStringLiteral("code"), code},
                                  {QStringLiteral("client_id"), appKey},
                                  {QStringLiteral("redirect_uri"), dropboxRedirectUri(appKey)},
                                  {QStringLiteral("code_verifier"), verifier}}),
                        std::move(done));
}

void refreshDropboxToken(const DropboxHosts &hosts, const QString &appKey, const QString &refreshToken,
                         DropboxTokenCallback done)
{
    // Whatever refresh token the answer carries, the registry persists the session's own.
    postToTokenEndpoint(hosts,
                        formBody({{QStringLiteral("grant_type"), QStringLiteral("refresh_token")},
                                  {QStringLiteral("refresh_token"), refreshToken},
                                  {QStringLiteral("client_id"), appKey}}),
                        std::move(done));
}

} // namespace kovela
