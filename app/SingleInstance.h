#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>

class QLocalServer;
class QLocalSocket;

namespace kovela {

// Keeps one running application per user: a second launch hands its opened URLs to the running one
// over a local socket and exits.
class SingleInstance : public QObject
{
    Q_OBJECT
public:
    explicit SingleInstance(const QString &serverName = defaultServerName(), QObject *parent = nullptr);
    ~SingleInstance() override;

    // A folder only this user may enter, checked for its owner and mode 0700: XDG_RUNTIME_DIR when set, else
    // "kovela-run" in the user's cache folder, else "kovela-<uid>" in the temporary folder (TMPDIR when it is an
    // absolute path to a folder other than the root, else /tmp), each made when missing;
    // absent when none is one. A folder that is set or exists and fails the check is refused, and said once.
    static std::optional<QString> privateFolder();
    // A socket in privateFolder(), named after the user; empty without a private folder, and then a launch
    // neither hands over nor listens.
    static QString defaultServerName();

    // Command-line arguments (program name first) as URLs; relative paths resolve against workingDirectory.
    static QList<QUrl> urlsFromArguments(const QStringList &arguments, const QString &workingDirectory);

    // Hands urls to the running instance of the same user and answers false, or becomes the running instance
    // and answers true. Launches made together take turns under a lock, so one of them becomes the running one.
    bool claim(const QList<QUrl> &urls);

    bool isRunningInstance() const;

    // Later launches whose messages the running instance reads at once; one more is closed as it comes.
    static constexpr int maxPendingConnections = 16;
    // A connection that has not delivered a whole message within limit is closed (5 seconds unless set).
    void setMessageTimeLimit(std::chrono::milliseconds limit);

    // Sends this launch's own URLs to open once the event loop runs (the window exists by then), when it has
    // any, and the URLs of every later launch as they arrive, also none: a launch without files still asks for
    // the window.
    void deliver(const QList<QUrl> &ownUrls, std::function<void(const QList<QUrl> &urls)> open);

Q_SIGNALS:
    // URLs a later launch handed over, in its argument order; empty when it had none.
    void urlsReceived(const QList<QUrl> &urls);

private:
    bool handOver(const QList<QUrl> &urls);
    void acceptConnection();
    void readMessage(QLocalSocket *socket);

    QString m_serverName;
    QLocalServer *m_server = nullptr;
    std::chrono::milliseconds m_messageTimeLimit;
    int m_pendingConnections = 0;
};

} // namespace kovela
