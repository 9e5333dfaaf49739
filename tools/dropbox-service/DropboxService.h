#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <memory>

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
class DropboxService : public QObject
{
    Q_OBJECT
public:
    struct Request
    {
        QString host;  // "api" or "content"
        QString route; // e.g. "files/download"
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray body;
        QJsonObject arguments; // the body or the Dropbox-API-Arg header, when they were readable JSON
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

    QString m_fixtures;
    QString m_token = QStringLiteral("test-token");
    QString m_rootNamespace = QStringLiteral("3001");
    QString m_homeNamespace = QStringLiteral("3002");
    QHash<QString, QByteArray> m_addedFiles; // key: namespace id + path
    std::unique_ptr<QHttpServer> m_api;
    std::unique_ptr<QHttpServer> m_content;
    quint16 m_apiPort = 0;
    quint16 m_contentPort = 0;
    QList<Request> m_requests;
};

} // namespace kovela
