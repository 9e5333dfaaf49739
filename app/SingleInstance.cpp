#include "SingleInstance.h"

#include <QDataStream>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QRegularExpression>
#include <QStandardPaths>

#include <sys/socket.h>
#include <unistd.h>

namespace kovela {

namespace {

constexpr int connectTimeoutMs = 1000;
// A hand-over carries a few URLs; anything bigger is not ours.
constexpr qint64 maxMessageBytes = 1 << 20;

// Only processes of the same user may hand over URLs.
bool peerIsSameUser(const QLocalSocket *socket)
{
    ucred credentials{};
    socklen_t length = sizeof credentials;
    if (getsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
        return false;
    return credentials.uid == getuid();
}

} // namespace

SingleInstance::SingleInstance(const QString &serverName, QObject *parent) : QObject(parent), m_serverName(serverName)
{}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::defaultServerName()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return QDir(folder).filePath(QStringLiteral("kovela-%1.socket").arg(getuid()));
}

QList<QUrl> SingleInstance::urlsFromArguments(const QStringList &arguments, const QString &workingDirectory)
{
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]+:"));
    const QDir folder(workingDirectory);
    QList<QUrl> urls;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        const QString path = QDir::cleanPath(folder.absoluteFilePath(argument));
        // A URL (file:// from the file manager, the sign-in redirect) is kept as a URL.
        const QUrl url =
            scheme.match(argument).hasMatch() && !QFileInfo::exists(path) ? QUrl(argument) : QUrl::fromLocalFile(path);
        if (url.isValid())
            urls.append(url);
    }
    return urls;
}

bool SingleInstance::claim(const QList<QUrl> &urls)
{
    if (handOver(urls))
        return false;
    // Nobody answers: a socket left behind by a crashed instance is removed before listening.
    QLocalServer::removeServer(m_serverName);
    auto *server = new QLocalServer(this);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(m_serverName)) {
        const QString error = server->errorString();
        delete server;
        // Another launch won the race meanwhile.
        if (handOver(urls))
            return false;
        qWarning("Kovela: cannot listen on %s: %s", qUtf8Printable(m_serverName), qUtf8Printable(error));
        return true;
    }
    m_server = server;
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::acceptConnection);
    return true;
}

bool SingleInstance::isRunningInstance() const
{
    return m_server != nullptr;
}

void SingleInstance::deliver(const QList<QUrl> &ownUrls, std::function<void(const QUrl &url)> open)
{
    const auto openAll = [open](const QList<QUrl> &urls) {
        for (const QUrl &url : urls)
            open(url);
    };
    connect(this, &SingleInstance::urlsReceived, this, openAll);
    if (!ownUrls.isEmpty())
        QMetaObject::invokeMethod(
            this, [openAll, ownUrls] { openAll(ownUrls); }, Qt::QueuedConnection);
}

bool SingleInstance::handOver(const QList<QUrl> &urls)
{
    QLocalSocket socket;
    socket.connectToServer(m_serverName);
    if (!socket.waitForConnected(connectTimeoutMs))
        return false;
    QStringList texts;
    for (const QUrl &url : urls)
        texts.append(url.toString(QUrl::FullyEncoded));
    QByteArray message;
    QDataStream stream(&message, QIODevice::WriteOnly);
    stream << texts;
    socket.write(message);
    socket.flush();
    socket.waitForBytesWritten(connectTimeoutMs);
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(connectTimeoutMs);
    return true;
}

void SingleInstance::acceptConnection()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        if (!peerIsSameUser(socket)) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readMessage(socket); });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (socket->bytesAvailable() > 0)
            readMessage(socket);
    }
}

void SingleInstance::readMessage(QLocalSocket *socket)
{
    if (socket->bytesAvailable() > maxMessageBytes) {
        socket->abort();
        return;
    }
    QDataStream stream(socket);
    stream.startTransaction();
    QStringList texts;
    stream >> texts;
    if (!stream.commitTransaction())
        return;
    QList<QUrl> urls;
    for (const QString &text : texts) {
        const QUrl url(text, QUrl::StrictMode);
        if (url.isValid())
            urls.append(url);
    }
    socket->disconnectFromServer();
    Q_EMIT urlsReceived(urls);
}

} // namespace kovela
