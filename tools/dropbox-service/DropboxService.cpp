/*
 * Answers Dropbox v2 API, content and OAuth sign-in requests on three loopback QHttpServer
 * instances, from a fixture folder overlaid with files added in memory. Every route lambda leads
 * to handle(), which asks dispatch() for an Answer, records the request with its status, emits
 * requestHandled() and turns the Answer into a QHttpServerResponse. dispatch() lets the two
 * sign-in routes through without a bearer token, then checks the token and the
 * Dropbox-API-Path-Root header before picking listFolder(), download() or currentAccount().
 * authorize() stores single-use codes in m_codes that token() later exchanges; issued tokens are
 * kept only as SHA-256 hashes and written to the state file by saveTokens() after each change.
 */
#include "DropboxService.h"

#include "DropboxClient.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QUrlQuery>

#include <map>

namespace kovela {

// Status, content type, body and extra headers of one reply, built by the route methods and turned
// into a QHttpServerResponse only in handle().
struct DropboxService::Answer
{
    // Also copied into the recorded Request by handle().
    int status = 200;
    QByteArray mimeType = QByteArrayLiteral("application/json");
    QByteArray body;
    // Extra headers added in order to the response, such as Location for the sign-in redirect or
    // Dropbox-API-Result for a download.
    QList<QPair<QByteArray, QByteArray>> headers;

    static Answer json(const QJsonObject &object, int status = 200)
    {
        return Answer{status, QByteArrayLiteral("application/json"), QJsonDocument(object).toJson(), {}};
    }
    // Used for malformed requests, so its status defaults to 400.
    static Answer text(const QString &message, int status = 400)
    {
        return Answer{status, QByteArrayLiteral("text/plain; charset=utf-8"), message.toUtf8(), {}};
    }
    // A route error as the API gives it: error_summary is the tags joined by "/" and closed by "/..".
    static Answer routeError(const QStringList &tags, int status = 409)
    {
        // Builds the nested error from the innermost tag outwards; for {"path", "not_found"} it
        // gives {".tag": "path", "path": {".tag": "not_found"}} and the summary
        // "path/not_found/..". Every caller passes at least one tag, which last() needs.
        QJsonObject error{{QStringLiteral(".tag"), tags.last()}};
        for (qsizetype i = tags.size() - 2; i >= 0; --i)
            error = QJsonObject{{QStringLiteral(".tag"), tags[i]}, {tags[i], error}};
        return json({{QStringLiteral("error_summary"), tags.join(QLatin1Char('/')) + QStringLiteral("/..")},
                     {QStringLiteral("error"), error}},
                    status);
    }
};

namespace {

// A Dropbox path split into its names; nothing when it is not of the form "/name/name".
std::optional<QStringList> pathNames(const QString &path)
{
    // The empty path names the namespace root and gives an empty list, which listFolder() accepts
    // and download() refuses.
    if (path.isEmpty())
        return QStringList{};
    if (!path.startsWith(QLatin1Char('/')))
        return std::nullopt;
    // Splitting after the leading '/' makes a trailing or doubled slash yield an empty name, so
    // "/a/" and "/a//b" are refused below, as is "a" with no leading slash.
    const QStringList names = path.mid(1).split(QLatin1Char('/'));
    for (const QString &name : names) {
        // Refuses "." and "..", which could step out of the namespace folder once the path is
        // appended to the fixture folder, plus backslashes and NUL characters.
        if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") ||
            name.contains(QLatin1Char('\\')) || name.contains(QChar(0)))
            return std::nullopt;
    }
    return names;
}

QJsonObject metadata(bool folder, const QString &path, qint64 size)
{
    // The last component: for "/docs/a.txt" the name is "a.txt".
    const QString name = path.section(QLatin1Char('/'), -1);
    // The id is the first 16 hex digits of SHA-1 over the lower-cased path, so it is the same on
    // every run and for paths that differ only in case; the namespace plays no part in it.
    const QString id = QString::fromLatin1(
        QCryptographicHash::hash(path.toLower().toUtf8(), QCryptographicHash::Sha1).toHex().left(16));
    QJsonObject object{{QStringLiteral(".tag"), folder ? QStringLiteral("folder") : QStringLiteral("file")},
                       {QStringLiteral("name"), name},
                       {QStringLiteral("id"), QStringLiteral("id:") + id},
                       {QStringLiteral("path_lower"), path.toLower()},
                       {QStringLiteral("path_display"), path}};
    // Only files carry size, rev and the two modification times; these values are fixed, so every
    // file reports the same rev and times.
    if (!folder) {
        object.insert(QStringLiteral("size"), size);
        object.insert(QStringLiteral("rev"), QStringLiteral("015f0000000000000001"));
        object.insert(QStringLiteral("client_modified"), QStringLiteral("2026-01-05T09:00:00Z"));
        object.insert(QStringLiteral("server_modified"), QStringLiteral("2026-01-05T09:00:00Z"));
    }
    return object;
}

// Codes and tokens carry a marker that a search of console output can look for.
QString issue(const char *kind)
{
    // 24 random bytes make exactly 32 base64url characters with no padding, so issue("sl") gives
    // "sl.kovela-local." followed by 32 characters.
    QByteArray random(24, Qt::Uninitialized);
    QRandomGenerator::global()->generate(random.begin(), random.end());
    return QString::fromLatin1(kind) + QStringLiteral(".kovela-local.") +
           QString::fromLatin1(random.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QByteArray tokenHash(const QString &token)
{
    // Tokens are held as these 64 hex characters, never as the token itself; the state file keeps
    // the same form.
    return QCryptographicHash::hash(token.toUtf8(), QCryptographicHash::Sha256).toHex();
}

QJsonObject queryObject(const QUrlQuery &query)
{
    QJsonObject object;
    // Fully decoded, so percent escapes are undone before the values reach authorize() or token();
    // a repeated name keeps its last value, as insert overwrites.
    for (const auto &[name, value] : query.queryItems(QUrl::FullyDecoded))
        object.insert(name, value);
    return object;
}

QString codeChallengeOf(const QString &verifier)
{
    // The PKCE S256 transform: SHA-256 of the verifier in base64url without padding. The 32-byte
    // digest always gives 43 characters, the length authorize() demands of a code_challenge.
    return QString::fromLatin1(QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256)
                                   .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// True for an empty object; false as soon as one key is outside the list, so a misspelt argument
// is refused rather than ignored.
bool hasOnlyKeys(const QJsonObject &object, const QStringList &allowed)
{
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!allowed.contains(it.key()))
            return false;
    }
    return true;
}

} // namespace

QByteArray DropboxService::Request::header(const QByteArray &name) const
{
    // Linear scan in header order; with duplicate headers the first one wins.
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

DropboxService::DropboxService(const QString &fixtureFolder, QObject *parent)
    : QObject(parent), m_fixtures(fixtureFolder), m_api(std::make_unique<QHttpServer>()),
      m_content(std::make_unique<QHttpServer>()), m_www(std::make_unique<QHttpServer>())
{
    // Each route lambda passes a host label and a route name; dispatch() matches on the name, so
    // the strings here and there must agree.
    const auto post = QHttpServerRequest::Method::Post;
    for (const QString &route : {QStringLiteral("users/get_current_account"), QStringLiteral("files/list_folder")}) {
        // route is captured by value because the loop variable is gone before any request arrives.
        m_api->route(QStringLiteral("/2/") + route, post, [this, route](const QHttpServerRequest &request) {
            return handle(QStringLiteral("api"), route, request);
        });
    }
    m_content->route(QStringLiteral("/2/files/download"), post, [this](const QHttpServerRequest &request) {
        return handle(QStringLiteral("content"), QStringLiteral("files/download"), request);
    });
    // The token route lives on the API host, while authorize lives on the www host and is the only
    // GET route.
    m_api->route(QStringLiteral("/oauth2/token"), post, [this](const QHttpServerRequest &request) {
        return handle(QStringLiteral("api"), QStringLiteral("oauth2/token"), request);
    });
    m_www->route(QStringLiteral("/oauth2/authorize"), QHttpServerRequest::Method::Get,
                 [this](const QHttpServerRequest &request) {
                     return handle(QStringLiteral("www"), QStringLiteral("oauth2/authorize"), request);
                 });
}

DropboxService::~DropboxService() = default;

bool DropboxService::start()
{
    // Port 0 lets the system pick a free port; listen() returns 0 on failure, which the check
    // below turns into false.
    m_apiPort = m_api->listen(QHostAddress::LocalHost, 0);
    m_contentPort = m_content->listen(QHostAddress::LocalHost, 0);
    m_wwwPort = m_www->listen(QHostAddress::LocalHost, 0);
    return m_apiPort != 0 && m_contentPort != 0 && m_wwwPort != 0;
}

QUrl DropboxService::authorizeUrl() const
{
    // Like apiUrl() and contentUrl(), this holds port 0 until start() has run.
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_wwwPort));
}

void DropboxService::expireAccessTokens()
{
    // One second in the past, because checkAccessToken() treats now >= expiry as expired; the
    // fixed m_token is not in this table and keeps working.
    const QDateTime past = QDateTime::currentDateTimeUtc().addSecs(-1);
    for (auto it = m_accessTokens.begin(); it != m_accessTokens.end(); ++it)
        it.value() = past;
    // Persisting at once makes the expiry survive a restart that reads the same state file.
    saveTokens();
}

void DropboxService::revokeRefreshTokens()
{
    // Clearing the hashes refuses every refresh token issued so far; access tokens already issued
    // keep their expiry.
    m_refreshTokens.clear();
    saveTokens();
}

bool DropboxService::keepTokensIn(const QString &stateFile)
{
    // Set before any check, so later changes are written to this file even when loading fails.
    m_stateFile = stateFile;
    QFile file(stateFile);
    // A missing file is a fresh start: nothing is loaded and true is returned.
    if (!file.exists())
        return true;
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // Unparseable JSON yields an empty object, so nothing is loaded and the call still returns
    // true. Loaded entries are added to what is already held in memory.
    const QJsonObject state = QJsonDocument::fromJson(file.readAll()).object();
    const QJsonObject access = state.value(QLatin1String("access")).toObject();
    for (auto it = access.begin(); it != access.end(); ++it)
        m_accessTokens.insert(it.key().toLatin1(), QDateTime::fromString(it.value().toString(), Qt::ISODate));
    for (const QJsonValue &hash : state.value(QLatin1String("refresh")).toArray())
        m_refreshTokens.insert(hash.toString().toLatin1());
    return true;
}

void DropboxService::saveTokens() const
{
    // Without keepTokensIn() tokens live only in memory.
    if (m_stateFile.isEmpty())
        return;
    QJsonObject access;
    for (auto it = m_accessTokens.cbegin(); it != m_accessTokens.cend(); ++it)
        access.insert(QString::fromLatin1(it.key()), it.value().toString(Qt::ISODate));
    QJsonArray refresh;
    for (const QByteArray &hash : m_refreshTokens)
        refresh.append(QString::fromLatin1(hash));
    // Creates the parent folder first so the first save into a new location can open the file.
    QDir().mkpath(QFileInfo(m_stateFile).absolutePath());
    QFile file(m_stateFile);
    // Truncating rewrites the whole state each time, so a revoked refresh token disappears from
    // the file too.
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(QJsonDocument(QJsonObject{{QStringLiteral("access"), access}, {QStringLiteral("refresh"), refresh}})
                       .toJson());
}

QUrl DropboxService::apiUrl() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_apiPort));
}

QUrl DropboxService::contentUrl() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_contentPort));
}

void DropboxService::addFile(const QString &namespaceId, const QString &path, const QByteArray &contents)
{
    // The key is the plain concatenation, e.g. "3002" and "/pics/a.bin" give "3002/pics/a.bin";
    // listFolder() and download() build their lookups the same way, so path must begin with '/'.
    m_addedFiles.insert(namespaceId + path, contents);
}

QHttpServerResponse DropboxService::handle(const QString &host, const QString &route, const QHttpServerRequest &request)
{
    // The record is built before dispatch() so dispatch() can store the parsed arguments in it;
    // the status is known only afterwards.
    Request record{host, route, request.headers(), request.body(), {}, 0};
    const Answer answer = dispatch(route, request, record);
    record.status = answer.status;
    // Appended before the signal, so a slot connected to requestHandled() already finds this
    // request in requests(); refused requests are recorded too.
    m_requests.append(record);
    Q_EMIT requestHandled();

    QHttpServerResponse response(answer.mimeType, answer.body,
                                 static_cast<QHttpServerResponse::StatusCode>(answer.status));
    for (const auto &[name, value] : answer.headers)
        response.addHeader(name, value);
    return response;
}

DropboxService::Answer DropboxService::dispatch(const QString &route, const QHttpServerRequest &request,
                                                Request &record)
{
    // The sign-in routes come before the bearer check because a client holds no token yet when it
    // calls them.
    if (route == QLatin1String("oauth2/authorize")) {
        record.arguments = queryObject(QUrlQuery(request.url()));
        return authorize(record.arguments);
    }
    // Only a form body is accepted, and refusals take the OAuth JSON error shape. QUrlQuery does
    // not read '+' as a blank, hence the rewrite to %20 below; a literal plus arrives as %2B and
    // is untouched.
    if (route == QLatin1String("oauth2/token")) {
        if (!record.header("Content-Type").startsWith("application/x-www-form-urlencoded"))
            return Answer::json({{QStringLiteral("error"), QStringLiteral("invalid_request")},
                                 {QStringLiteral("error_description"), QStringLiteral("a form body is expected")}},
                                400);
        // A form writes a blank as '+'.
        record.arguments =
            queryObject(QUrlQuery(QString::fromUtf8(request.body()).replace(QLatin1Char('+'), QStringLiteral("%20"))));
        return token(record.arguments);
    }

    // Every other route needs "Bearer " and the token; the seven characters of that prefix are
    // dropped before the check.
    const QByteArray authorization = record.header("Authorization");
    if (!authorization.startsWith("Bearer "))
        return Answer::text(QStringLiteral("Error in call to API function \"%1\": Must provide HTTP header "
                                           "\"Authorization\".")
                                .arg(route));
    if (auto refusal = checkAccessToken(authorization.mid(7)))
        return *refusal;

    // Without the header requests resolve in the home namespace; the header may switch only to the
    // root namespace.
    QString namespaceId = m_homeNamespace;
    const QByteArray pathRoot = record.header("Dropbox-API-Path-Root");
    if (!pathRoot.isEmpty()) {
        const QJsonObject root = QJsonDocument::fromJson(pathRoot).object();
        const QString tag = root.value(QLatin1String(".tag")).toString();
        // The "root" tag carries its namespace id under the key "root", and "home" leaves the home
        // namespace in place. Any namespace other than the two known ones answers 422
        // no_permission, even when well formed.
        if (tag == QLatin1String("namespace_id"))
            namespaceId = root.value(QLatin1String("namespace_id")).toString();
        else if (tag == QLatin1String("root"))
            namespaceId = root.value(QLatin1String("root")).toString();
        else if (tag != QLatin1String("home"))
            return Answer::text(QStringLiteral("Bad \"Dropbox-API-Path-Root\" header."));
        if (namespaceId != m_homeNamespace && namespaceId != m_rootNamespace)
            return Answer::routeError({QStringLiteral("no_permission")}, 422);
    }

    // get_current_account has no Content-Type check; currentAccount() inspects the body itself.
    if (route == QLatin1String("users/get_current_account"))
        return currentAccount(request);

    const QByteArray contentType = record.header("Content-Type");
    const auto badContentType = [&contentType] {
        return Answer::text(
            QStringLiteral("Bad HTTP \"Content-Type\" header: \"%1\".").arg(QString::fromLatin1(contentType)));
    };
    if (route == QLatin1String("files/download")) {
        // A download takes an empty content type or one of these two exact values; anything else,
        // a JSON type included, is refused.
        if (!contentType.isEmpty() && contentType != "application/octet-stream" &&
            contentType != "text/plain; charset=dropbox-cors-hack")
            return badContentType();
        // The argument comes from the header, so any body is refused.
        if (!request.body().isEmpty())
            return Answer::text(QStringLiteral("Unexpected request body for a download."));
        const QByteArray arg = record.header("Dropbox-API-Arg");
        for (const char c : arg) {
            if (uchar(c) < 0x20 || uchar(c) >= 0x7f)
                return Answer::text(QStringLiteral("Dropbox-API-Arg must hold printable ASCII only; escape other "
                                                   "characters as \\uXXXX."));
        }
        const QJsonDocument document = QJsonDocument::fromJson(arg);
        if (!document.isObject())
            return Answer::text(QStringLiteral("Could not decode input as JSON in \"Dropbox-API-Arg\"."));
        record.arguments = document.object();
        return download(namespaceId, record.arguments);
    }

    // Only files/list_folder remains among the routes the constructor registers; startsWith lets
    // "application/json; charset=utf-8" through.
    if (!contentType.startsWith("application/json"))
        return badContentType();
    const QJsonDocument document = QJsonDocument::fromJson(request.body());
    if (!document.isObject())
        return Answer::text(QStringLiteral("Could not decode input as JSON."));
    record.arguments = document.object();
    return listFolder(namespaceId, record.arguments);
}

std::optional<DropboxService::Answer> DropboxService::checkAccessToken(const QByteArray &token) const
{
    // The fixed token is compared as text and is never checked for expiry.
    const QString text = QString::fromUtf8(token);
    if (text == m_token)
        return std::nullopt;
    // Issued tokens are found by their hash; an unknown one is invalid, a known one whose expiry
    // has come is expired.
    const auto issued = m_accessTokens.constFind(tokenHash(text));
    if (issued == m_accessTokens.cend())
        return Answer::routeError({QStringLiteral("invalid_access_token")}, 401);
    // At exactly the expiry instant the token already counts as expired.
    if (QDateTime::currentDateTimeUtc() >= issued.value())
        return Answer::routeError({QStringLiteral("expired_access_token")}, 401);
    return std::nullopt;
}

DropboxService::Answer DropboxService::authorize(const QJsonObject &query)
{
    const auto value = [&query](const char *name) { return query.value(QLatin1String(name)).toString(); };
    const QString redirectUri = QStringLiteral("db-") + m_appKey + QStringLiteral("://2/token");
    QString problem;
    // Checks run in this order and only the first failure is reported, as a 400 plain-text page
    // with no redirect.
    if (value("client_id") != m_appKey)
        problem = QStringLiteral("Invalid client_id.");
    else if (value("response_type") != QLatin1String("code"))
        problem = QStringLiteral("Invalid response_type: only \"code\" is served here.");
    else if (value("redirect_uri") != redirectUri)
        problem = QStringLiteral("Invalid redirect_uri: it must be %1.").arg(redirectUri);
    else if (value("code_challenge_method") != QLatin1String("S256") || value("code_challenge").size() != 43)
        problem = QStringLiteral("Invalid code_challenge: an S256 challenge is expected.");
    else if (value("state").isEmpty())
        problem = QStringLiteral("A state is expected.");
    if (!problem.isEmpty())
        return Answer::text(problem);

    QUrlQuery answer;
    // While denial is set no code is stored, so nothing can be exchanged later; the state is
    // echoed back either way.
    if (m_denyAuthorization) {
        answer.addQueryItem(QStringLiteral("error"), QStringLiteral("access_denied"));
        answer.addQueryItem(QStringLiteral("error_description"),
                            QStringLiteral("The user chose not to give your app access to their Dropbox account."));
    } else {
        // The grant keeps the challenge, the redirect URI and whether token_access_type was
        // "offline", which decides later whether a refresh token is issued.
        const QString code = issue("ac");
        m_codes.insert(
            code, Grant{value("code_challenge"), redirectUri, value("token_access_type") == QLatin1String("offline")});
        answer.addQueryItem(QStringLiteral("code"), code);
    }
    answer.addQueryItem(QStringLiteral("state"), QString::fromLatin1(QUrl::toPercentEncoding(value("state"))));
    // Written out as the app gave it: QUrl would write the host "2" as 0.0.0.2.
    const QByteArray location = redirectUri.toUtf8() + '?' + answer.toString(QUrl::FullyEncoded).toUtf8();
    // A 302 whose Location carries the result; the small HTML body is all a browser would show.
    Answer redirect{302,
                    QByteArrayLiteral("text/html; charset=utf-8"),
                    QByteArrayLiteral("<html><body>Redirection</body></html>"),
                    {}};
    redirect.headers.append({QByteArrayLiteral("Location"), location});
    return redirect;
}

DropboxService::Answer DropboxService::token(const QJsonObject &form)
{
    const auto value = [&form](const char *name) { return form.value(QLatin1String(name)).toString(); };
    const auto refuse = [](const QString &error, const QString &description, int status = 400) {
        return Answer::json({{QStringLiteral("error"), error}, {QStringLiteral("error_description"), description}},
                            status);
    };
    // A configured endpoint error wins over every other check, client_id included.
    if (!m_tokenEndpointError.isEmpty())
        return refuse(m_tokenEndpointError, QStringLiteral("refused on request"), m_tokenEndpointStatus);
    if (value("client_id") != m_appKey)
        return refuse(QStringLiteral("invalid_client"), QStringLiteral("unknown client_id"));

    const QString grant = value("grant_type");
    // A refresh grant checks only the hash of the refresh token; issueTokens({}) then gives a new
    // access token but no new refresh token, so the old refresh token stays valid.
    if (grant == QLatin1String("refresh_token")) {
        const QString refreshToken = value("refresh_token");
        if (!m_refreshTokens.contains(tokenHash(refreshToken)))
            return refuse(QStringLiteral("invalid_grant"), QStringLiteral("refresh token is invalid or revoked"));
        return issueTokens({});
    }
    // The description carries the rejected grant type as given, possibly empty.
    if (grant != QLatin1String("authorization_code"))
        return refuse(QStringLiteral("unsupported_grant_type"), grant);

    // A code is good for one exchange, whatever its outcome.
    const auto found = m_codes.constFind(value("code"));
    if (found == m_codes.cend())
        return refuse(QStringLiteral("invalid_grant"), QStringLiteral("code doesn't exist or has expired"));
    // Copied before erasing, since erase invalidates found; the code is spent even when a check
    // below fails.
    const Grant granted = found.value();
    m_codes.erase(found);
    if (value("redirect_uri") != granted.redirectUri)
        return refuse(QStringLiteral("invalid_grant"), QStringLiteral("redirect_uri mismatch"));
    // The verifier is hashed the way authorize() expects the challenge was made; a verifier of the
    // wrong length just gives a mismatch.
    if (codeChallengeOf(value("code_verifier")) != granted.challenge)
        return refuse(QStringLiteral("invalid_grant"), QStringLiteral("invalid code verifier"));
    // Only an offline grant yields a refresh token.
    return issueTokens(granted.offline ? issue("rt") : QString());
}

// A new refresh token is given only with the first access token of an offline sign-in.
DropboxService::Answer DropboxService::issueTokens(const QString &refreshToken)
{
    // Expiry is now plus m_accessTokenLifetime, 14400 seconds by default; a lifetime of 0 makes
    // the token count as expired on first use because of the >= check.
    const QString accessToken = issue("sl");
    m_accessTokens.insert(tokenHash(accessToken), QDateTime::currentDateTimeUtc().addSecs(m_accessTokenLifetime));
    // The plain token is kept only in memory for issuedAccessTokens(); the state file holds its
    // hash alone.
    m_issuedAccessTokens.append(accessToken);
    QJsonObject answer{
        {QStringLiteral("access_token"), accessToken},
        {QStringLiteral("token_type"), QStringLiteral("bearer")},
        {QStringLiteral("expires_in"), m_accessTokenLifetime},
        {QStringLiteral("scope"),
         QStringLiteral(
             "account_info.read files.content.read files.content.write files.metadata.read files.metadata.write")},
        {QStringLiteral("uid"), QStringLiteral("12345")},
        {QStringLiteral("account_id"), QStringLiteral("dbid:AAH4f99T0taONIb-OurWxbNQ6ywGRopQngc")}};
    // An empty string means no refresh token, as for a refresh grant or an online sign-in.
    if (!refreshToken.isEmpty()) {
        m_refreshTokens.insert(tokenHash(refreshToken));
        answer.insert(QStringLiteral("refresh_token"), refreshToken);
    }
    // Saved after every issue so the new hash and expiry outlive a restart.
    saveTokens();
    return Answer::json(answer);
}

DropboxService::Answer DropboxService::currentAccount(const QHttpServerRequest &request)
{
    // Whitespace is trimmed first, so an empty body, "null" and " null\n" are all accepted.
    const QByteArray body = request.body().trimmed();
    if (!body.isEmpty() && body != "null")
        return Answer::text(QStringLiteral("Unexpected arguments for users/get_current_account."));
    // root_info reports the two namespace ids that Dropbox-API-Path-Root may name.
    return Answer::json({
        {QStringLiteral("account_id"), QStringLiteral("dbid:AAH4f99T0taONIb-OurWxbNQ6ywGRopQngc")},
        {QStringLiteral("name"), QJsonObject{{QStringLiteral("display_name"), QStringLiteral("Camille Sorbel")}}},
        {QStringLiteral("email"), QStringLiteral("camille@sorbel.example")},
        {QStringLiteral("root_info"), QJsonObject{{QStringLiteral(".tag"), QStringLiteral("team")},
                                                  {QStringLiteral("root_namespace_id"), m_rootNamespace},
                                                  {QStringLiteral("home_namespace_id"), m_homeNamespace}}},
    });
}

DropboxService::Answer DropboxService::listFolder(const QString &namespaceId, const QJsonObject &arguments)
{
    static const QStringList allowed{QStringLiteral("path"),
                                     QStringLiteral("recursive"),
                                     QStringLiteral("include_media_info"),
                                     QStringLiteral("include_deleted"),
                                     QStringLiteral("include_has_explicit_shared_members"),
                                     QStringLiteral("include_mounted_folders"),
                                     QStringLiteral("limit"),
                                     QStringLiteral("shared_link"),
                                     QStringLiteral("include_property_groups"),
                                     QStringLiteral("include_non_downloadable_files")};
    // Any key outside the list, or a path that is missing or not a string, gets a 400 text answer.
    if (!hasOnlyKeys(arguments, allowed) || !arguments.value(QLatin1String("path")).isString())
        return Answer::text(QStringLiteral("Error in call to API function \"files/list_folder\": bad arguments."));
    // A recursive listing is refused rather than flattened.
    if (arguments.value(QLatin1String("recursive")).toBool())
        return Answer::text(QStringLiteral("Recursive listings are not served here."));
    const QJsonValue limit = arguments.value(QLatin1String("limit"));
    // limit must be a number from 1 to 2000; toInt() of a fractional number gives 0, so 1.5 is
    // refused too.
    if (!limit.isUndefined() && (!limit.isDouble() || limit.toInt() < 1 || limit.toInt() > 2000))
        return Answer::text(QStringLiteral("Error in call to API function \"files/list_folder\": bad limit."));

    const QString path = arguments.value(QLatin1String("path")).toString();
    // Only the form of the path is checked here; "" lists the namespace root.
    if (!pathNames(path))
        return Answer::routeError({QStringLiteral("path"), QStringLiteral("malformed_path")});

    // Children of the folder, by name: true for a folder.
    std::map<QByteArray, std::pair<QString, bool>> children;
    // For namespace "3002" and path "/docs" this is "<fixtures>/3002/docs"; for "" it is the
    // namespace folder itself.
    const QFileInfo folder(m_fixtures + QLatin1Char('/') + namespaceId + path);
    bool exists = folder.isDir();
    // A regular file at the path answers not_folder before added files are looked at.
    if (folder.exists() && !folder.isDir())
        return Answer::routeError({QStringLiteral("path"), QStringLiteral("not_folder")});
    if (exists) {
        // Hidden entries are listed too; keys are UTF-8 bytes, so std::map orders children by byte
        // value.
        for (const QFileInfo &entry :
             QDir(folder.filePath()).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
            children[entry.fileName().toUtf8()] = {entry.fileName(), entry.isDir()};
    }
    const QString prefix = namespaceId + path + QLatin1Char('/');
    for (auto it = m_addedFiles.cbegin(); it != m_addedFiles.cend(); ++it) {
        // For prefix "3002/docs/" and key "3002/docs/x/y.bin" the rest is "x/y.bin", so the child
        // is "x" and, holding a '/', counts as a folder.
        if (!it.key().startsWith(prefix))
            continue;
        const QString rest = it.key().mid(prefix.size());
        const QString name = rest.section(QLatin1Char('/'), 0, 0);
        // An added entry overwrites a fixture entry of the same name, and any added file below the
        // folder makes it exist even without a fixture folder.
        children[name.toUtf8()] = {name, rest.contains(QLatin1Char('/'))};
        exists = true;
    }
    if (!exists)
        return Answer::routeError({QStringLiteral("path"), QStringLiteral("not_found")});

    QJsonArray entries;
    for (const auto &[key, child] : children) {
        const QString childPath = path + QLatin1Char('/') + child.first;
        // Folders report 0; a file's size comes from the added bytes when the full key is present,
        // else from the fixture file on disk.
        const qint64 size = child.second ? 0
                            : m_addedFiles.contains(namespaceId + childPath)
                                ? m_addedFiles.value(namespaceId + childPath).size()
                                : QFileInfo(folder.filePath() + QLatin1Char('/') + child.first).size();
        entries.append(metadata(child.second, childPath, size));
    }
    return Answer::json({{QStringLiteral("entries"), entries},
                         {QStringLiteral("cursor"), QStringLiteral("AAFfirstpagecursor")},
                         {QStringLiteral("has_more"), false}});
}

DropboxService::Answer DropboxService::download(const QString &namespaceId, const QJsonObject &arguments)
{
    // Only path and rev are allowed as keys, and path must be a string.
    if (!hasOnlyKeys(arguments, {QStringLiteral("path"), QStringLiteral("rev")}) ||
        !arguments.value(QLatin1String("path")).isString())
        return Answer::text(QStringLiteral("Error in call to API function \"files/download\": bad arguments."));
    const QString path = arguments.value(QLatin1String("path")).toString();
    const auto names = pathNames(path);
    // Unlike listFolder(), the empty path is malformed here, as it names no file.
    if (!names || names->isEmpty())
        return Answer::routeError({QStringLiteral("path"), QStringLiteral("malformed_path")});

    QByteArray contents;
    // Added files take precedence over fixtures at the same key.
    if (m_addedFiles.contains(namespaceId + path)) {
        contents = m_addedFiles.value(namespaceId + path);
    } else {
        const QFileInfo info(m_fixtures + QLatin1Char('/') + namespaceId + path);
        // A folder answers not_file; a missing or unreadable file answers not_found.
        if (info.isDir())
            return Answer::routeError({QStringLiteral("path"), QStringLiteral("not_file")});
        QFile file(info.filePath());
        if (!info.exists() || !file.open(QIODevice::ReadOnly))
            return Answer::routeError({QStringLiteral("path"), QStringLiteral("not_found")});
        contents = file.readAll();
    }
    // The body is the raw bytes; the file's metadata goes in Dropbox-API-Result, encoded with
    // DropboxClient::headerJson.
    Answer answer{200, QByteArrayLiteral("application/octet-stream"), contents, {}};
    answer.headers.append(
        {QByteArrayLiteral("Dropbox-API-Result"), DropboxClient::headerJson(metadata(false, path, contents.size()))});
    return answer;
}

} // namespace kovela
