#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace kovela {

// Where the Dropbox HTTP API v2 lives. Settings, group [dropbox]:
//   apiHost        RPC routes                         (default https://api.dropboxapi.com)
//   contentHost    content routes                     (default https://content.dropboxapi.com)
//   authorizeHost  the sign-in page, /oauth2/authorize (default https://www.dropbox.com)
//   tokenHost      the token endpoint, /oauth2/token   (default https://api.dropboxapi.com)
// Each must be https, or plain http on a loopback address (the local service), so no token or code ever travels
// in the clear.
struct DropboxHosts
{
    QUrl apiHost = QUrl(QStringLiteral("https://api.dropboxapi.com"));
    QUrl contentHost = QUrl(QStringLiteral("https://content.dropboxapi.com"));
    QUrl authorizeHost = QUrl(QStringLiteral("https://www.dropbox.com"));
    QUrl tokenHost = QUrl(QStringLiteral("https://api.dropboxapi.com"));

    // Missing keys take the defaults; a faulty value gives nothing and one message per faulty key.
    static std::optional<DropboxHosts> fromSettings(QSettings &settings, QStringList *errorMessages = nullptr);
};

struct DropboxError
{
    enum class Kind {
        route,     // 409: the route's own error (error_summary, e.g. "path/not_found/..")
        auth,      // 401: token missing, expired or revoked
        http,      // any other HTTP status
        transport, // no answer (network, TLS, refused connection)
        reply,     // an answer we cannot read, or one beyond the size limit
    };
    Kind kind = Kind::transport;
    int httpStatus = 0;
    QString summary;   // error_summary for route and auth errors, else a short description
    QJsonObject error; // the structured "error" member when the server sent one

    // One printable line, e.g. "path/not_found/.. (HTTP 409)"; never holds the token.
    QString toString() const;
};

// A reply: the value, or an error (a reply with neither is possible only from a caller's own making).
template <typename T> struct DropboxResult
{
    std::optional<T> value;
    std::optional<DropboxError> error;

    bool ok() const { return value.has_value(); }
};

struct DropboxAccount
{
    QString accountId;
    QString rootNamespaceId; // root_info.root_namespace_id
};

struct DropboxMetadata
{
    QString tag; // "file", "folder" or "deleted"
    QString name;
    QString pathDisplay;
    QString id;
    qint64 size = 0;
};

struct DropboxFolderPage
{
    QList<DropboxMetadata> entries; // in the server's order
    QString cursor;
    bool hasMore = false;
};

struct DropboxDownload
{
    DropboxMetadata metadata;
    QByteArray contents;
};

// The access token a client signs its requests with. Every copy of a signed-in client shares one, so a refresh
// serves them all. Main thread only.
struct DropboxCredentials
{
    QString accessToken;
    QDateTime expiresAt; // invalid when unknown
    // Set for a signed-in client: gets a new access token, then calls done(true) once it is in place, or
    // done(false). Concurrent calls are the refresher's to join.
    std::function<void(std::function<void(bool done)> done)> refresh;
};

// A small client of the Dropbox HTTP API v2, a value: copies share the network manager and the credentials.
// Callbacks always run later on the event loop of the manager's thread, never inside the call; a reply still
// arrives when the client that asked was dropped meanwhile.
// With a refresher, an expired token is refreshed before a request is sent, and a request that meets an expired
// token is sent once more after a refresh.
class DropboxClient
{
public:
    // Without a manager the client uses one of its own for the process (main thread).
    explicit DropboxClient(const QString &accessToken, const DropboxHosts &hosts = {},
                           QNetworkAccessManager *manager = nullptr);
    explicit DropboxClient(std::shared_ptr<DropboxCredentials> credentials, const DropboxHosts &hosts = {},
                           QNetworkAccessManager *manager = nullptr);

    // A copy whose paths resolve against the given namespace (header "Dropbox-API-Path-Root").
    DropboxClient withPathRoot(const QString &namespaceId) const;

    const QString &accessToken() const { return m_credentials->accessToken; }
    const std::shared_ptr<DropboxCredentials> &credentials() const { return m_credentials; }
    const std::optional<QString> &pathRoot() const { return m_pathRoot; }
    const DropboxHosts &hosts() const { return m_hosts; }

    void getCurrentAccount(std::function<void(const DropboxResult<DropboxAccount> &)> callback) const;
    // First page only: not recursive, limit 1000, no media info, no deleted entries.
    void listFolder(const QString &path, std::function<void(const DropboxResult<DropboxFolderPage> &)> callback) const;
    // The whole file, kept in memory.
    void download(const QString &path, std::function<void(const DropboxResult<DropboxDownload> &)> callback) const;

    // JSON for a header value: compact, every character outside printable ASCII written \uXXXX.
    static QByteArray headerJson(const QJsonObject &object);

    // Replies beyond this size are cut off and reported as unreadable.
    static constexpr qint64 maxReplyBytes = 32 * 1024 * 1024;

private:
    std::shared_ptr<DropboxCredentials> m_credentials;
    DropboxHosts m_hosts;
    std::optional<QString> m_pathRoot;
    QNetworkAccessManager *m_manager;
};

} // namespace kovela
