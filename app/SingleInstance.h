#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>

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

    // A socket in the user's runtime folder, named after the user.
    static QString defaultServerName();

    // Command-line arguments (program name first) as URLs; relative paths resolve against workingDirectory.
    static QList<QUrl> urlsFromArguments(const QStringList &arguments, const QString &workingDirectory);

    // Hands urls to the running instance and answers false, or becomes the running instance and answers true.
    bool claim(const QList<QUrl> &urls);

    bool isRunningInstance() const;

    // Sends this launch's own URLs to open once the event loop runs (the window exists by then), and every
    // URL a later launch hands over as it arrives.
    void deliver(const QList<QUrl> &ownUrls, std::function<void(const QUrl &url)> open);

Q_SIGNALS:
    // URLs a later launch handed over, in its argument order.
    void urlsReceived(const QList<QUrl> &urls);

private:
    bool handOver(const QList<QUrl> &urls);
    void acceptConnection();
    void readMessage(QLocalSocket *socket);

    QString m_serverName;
    QLocalServer *m_server = nullptr;
};

} // namespace kovela
