#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

class QHttpServer;
class QHttpServerRequest;
class QHttpServerResponse;

namespace kovela {

// A local stand-in for the Dropbox HTTP API v2, listening on 127.0.0.1 only, on ports the system chooses: one for
// the API host (RPC routes) and one for the content host (content routes), as with the real service.
//
// Files come from a fixture folder holding one sub-folder per namespace:
//   <fixtures>/<namespace id>/<path below that namespace>
// The account has a home namespace (the member's own folder, default "3002") and a root namespace (the team's
// shared space, default "3001"). Paths resolve against the home namespace unless the request carries
// "Dropbox-API-Path-Root: {".tag": "namespace_id", "namespace_id": "<id>"}" naming one of the two; any other
// namespace answers 422 no_permission. Files added with addFile() overlay the fixtures (tests generate binary
// files this way). Paths are case-sensitive here.
//
// Routes (POST only):
//   API     /2/users/get_current_account  body empty or "null"; answers account_id and root_info
//   API     /2/files/list_folder          JSON body with "path" ("" or "/..."); answers one page: entries sorted by
//                                         name in byte order, folders and files alike, cursor, has_more false
//   content /2/files/download             argument in the "Dropbox-API-Arg" header: JSON, printable ASCII only
//                                         (other characters escaped \uXXXX); no body; answers the bytes with
//                                         "Dropbox-API-Result" holding the file's metadata
// Errors as the real service gives them: 401 {"error_summary": "invalid_access_token/..", ...} for a missing or
// wrong bearer token; 409 {"error_summary": "path/not_found/..", "error": {...}} (also not_file, not_folder,
// malformed_path); 400 plain text for a malformed request (bad JSON, bad header, wrong content type).
// Every request is recorded, the rejected ones too.
//
// Sign-in, for the app key appKey() (default "kovelalocaltest"):
//   www     GET  /oauth2/authorize  checks client_id, response_type=code, the redirect URI "db-<appKey>://2/token",
//                                   an S256 code_challenge and a state, then redirects at once (302) to the
//                                   redirect URI with a fresh code and the state, or with error=access_denied while
//                                   setDenyAuthorization(true)
//   API     POST /oauth2/token      form; grant_type=authorization_code checks the code (single use), client_id,
//                                   redirect_uri and the PKCE code_verifier; grant_type=refresh_token checks the
//                                   refresh token and client_id. Answers access_token, refresh_token (offline
//                                   access), expires_in; refusals answer 400 {"error": ..., "error_description": ...}
// Issued access tokens expire after accessTokenLifetime() seconds; an expired one answers 401
// expired_access_token. The fixed accessToken() never expires (tests that need no sign-in use it).
// Codes and tokens all hold "kovela-local", so a check of the console output can look for them.
class DropboxService : public QObject
{
    Q_OBJECT
public:
    struct Request
    {
        QString host;  // "api", "content" or "www"
        QString route; // e.g. "files/download", "oauth2/token"
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray body;
        QJsonObject arguments; // the body or the Dropbox-API-Arg header, when they were readable JSON; the query
                               // or the form of the sign-in routes
        int status = 0;        // the status answered

        // The first header of that name (case-insensitive), or an empty array.
        QByteArray header(const QByteArray &name) const;
    };

    explicit DropboxService(const QString &fixtureFolder, QObject *parent = nullptr);
    ~DropboxService() override;

    // Binds both hosts on 127.0.0.1; false when a port could not be had.
    bool start();
    QUrl apiUrl() const;
    QUrl contentUrl() const;
    QUrl authorizeUrl() const; // the www host

    QString appKey() const { return m_appKey; }
    void setAppKey(const QString &appKey) { m_appKey = appKey; }
    void setDenyAuthorization(bool deny) { m_denyAuthorization = deny; }
    // While set, every token request is refused with this error code and HTTP status (429 and 5xx as a busy or
    // failing endpoint would answer).
    void setTokenEndpointError(const QString &error, int status = 400)
    {
        m_tokenEndpointError = error;
        m_tokenEndpointStatus = status;
    }
    int accessTokenLifetime() const { return m_accessTokenLifetime; }
    void setAccessTokenLifetime(int seconds) { m_accessTokenLifetime = seconds; }
    // Every access token issued so far expires now; every refresh token issued so far is refused from now on.
    void expireAccessTokens();
    void revokeRefreshTokens();
    // Access tokens issued so far by this process, oldest first.
    QStringList issuedAccessTokens() const { return m_issuedAccessTokens; }
    // Keeps what it needs to know of the tokens it issued (their SHA-256 and the access tokens' expiry, never the
    // tokens) in this file, read now and written at each change, so a token outlives a restart of the service.
    // False when the file exists and cannot be read.
    bool keepTokensIn(const QString &stateFile);

    QString accessToken() const { return m_token; }
    void setAccessToken(const QString &token) { m_token = token; }
    QString rootNamespaceId() const { return m_rootNamespace; }
    QString homeNamespaceId() const { return m_homeNamespace; }

    void addFile(const QString &namespaceId, const QString &path, const QByteArray &contents);

    const QList<Request> &requests() const { return m_requests; }
    void clearRequests() { m_requests.clear(); }

Q_SIGNALS:
    void requestHandled();

private:
    struct Answer;
    QHttpServerResponse handle(const QString &host, const QString &route, const QHttpServerRequest &request);
    Answer dispatch(const QString &route, const QHttpServerRequest &request, Request &record);
    Answer currentAccount(const QHttpServerRequest &request);
    Answer listFolder(const QString &namespaceId, const QJsonObject &arguments);
    Answer download(const QString &namespaceId, const QJsonObject &arguments);
    Answer authorize(const QJsonObject &query);
    Answer token(const QJsonObject &form);
    Answer issueTokens(const QString &refreshToken);
    // Empty when valid; else the 401 answer for it.
    std::optional<Answer> checkAccessToken(const QByteArray &token) const;

    struct Grant
    {
        QString challenge;
        QString redirectUri;
        bool offline = false; // token_access_type=offline: a refresh token comes with the access token
    };

    QString m_fixtures;
    QString m_token = QStringLiteral("test-token");
    QString m_appKey = QStringLiteral("kovelalocaltest");
    bool m_denyAuthorization = false;
    QString m_tokenEndpointError;
    int m_tokenEndpointStatus = 400;
    int m_accessTokenLifetime = 14400;
    QHash<QString, Grant> m_codes;               // unused authorisation codes
    QHash<QByteArray, QDateTime> m_accessTokens; // SHA-256 of an issued access token -> expiry
    QStringList m_issuedAccessTokens;
    QSet<QByteArray> m_refreshTokens; // SHA-256 of the valid refresh tokens
    QString m_stateFile;
    void saveTokens() const;
    QString m_rootNamespace = QStringLiteral("3001");
    QString m_homeNamespace = QStringLiteral("3002");
    QHash<QString, QByteArray> m_addedFiles; // key: namespace id + path
    std::unique_ptr<QHttpServer> m_api;
    std::unique_ptr<QHttpServer> m_content;
    std::unique_ptr<QHttpServer> m_www;
    quint16 m_apiPort = 0;
    quint16 m_contentPort = 0;
    quint16 m_wwwPort = 0;
    QList<Request> m_requests;
};

} // namespace kovela
