#include "SingleInstance.h"

#include "LaunchMessage.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>
#include <QStandardPaths>
#include <QTimer>

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace kovela {

namespace {

constexpr int connectTimeoutMs = 1000;

// A connection that has not delivered its message by then holds its bytes for nothing.
constexpr std::chrono::milliseconds defaultMessageTimeLimit{5000};

void drop(QLocalSocket *socket)
{
    socket->abort();
    socket->deleteLater();
}

// Only processes of the same user hand URLs to each other, in either direction.
bool peerIsSameUser(const QLocalSocket *socket)
{
    ucred credentials{};
    socklen_t length = sizeof credentials;
    if (getsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
        return false;
    return credentials.uid == getuid();
}

// A real folder (not a link) of ours that nobody else may enter, checked on the folder opened.
bool isPrivateFolder(const QString &path)
{
    const int descriptor = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor < 0)
        return false;
    struct stat status
    {};
    const bool ok = ::fstat(descriptor, &status) == 0 && S_ISDIR(status.st_mode) && status.st_uid == getuid() &&
                    (status.st_mode & 0777) == 0700;
    ::close(descriptor);
    return ok;
}

// Where the socket goes without a private XDG_RUNTIME_DIR: in the user's own cache folder, where no other user
// can make the name first.
QString ownCacheFolder()
{
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    return QDir::isAbsolutePath(cache) ? cache + QStringLiteral("/kovela-run") : QString();
}

// The system's temporary folder: TMPDIR when it names an existing folder by an absolute path, else /tmp. Not
// QDir::tempPath(), which is empty for a TMPDIR that does not exist (the folder would go to the root), and
// follows a relative one from each launch's working directory.
QString temporaryFolder()
{
    const QString variable = qEnvironmentVariable("TMPDIR");
    const QString folder = QDir::isAbsolutePath(variable) ? QFileInfo(variable).canonicalFilePath() : QString();
    return folder.isEmpty() || QDir(folder).isRoot() || !QFileInfo(folder).isDir() ? QStringLiteral("/tmp") : folder;
}

// The last resort, when the cache folder cannot hold the socket.
QString ownTemporaryFolder()
{
    return temporaryFolder() + QStringLiteral("/kovela-%1").arg(getuid());
}

QString socketIn(const QString &folder)
{
    return QDir(folder).filePath(QStringLiteral("kovela-%1.socket").arg(getuid()));
}

// A socket's path has a small fixed room.
bool holdsSocket(const QString &folder)
{
    return QFile::encodeName(socketIn(folder)).size() < qsizetype(sizeof(sockaddr_un::sun_path));
}

// Said once per folder: a launch then neither hands over there nor listens there.
void refuse(const QString &folder)
{
    static QSet<QString> said;
    if (said.contains(folder))
        return;
    said.insert(folder);
    qWarning("Kovela: %s is not a folder of this user closed to others (mode 0700); the launch socket is not put "
             "there",
             qUtf8Printable(folder));
}

// folder, made when missing, when it is a private folder; refused (and said) when it exists and is not one.
bool usablePrivateFolder(const QString &folder)
{
    if (folder.isEmpty() || !holdsSocket(folder))
        return false;
    const QByteArray path = QFile::encodeName(folder);
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    if (isPrivateFolder(folder))
        return true;
    refuse(folder);
    return false;
}

} // namespace

SingleInstance::SingleInstance(const QString &serverName, QObject *parent)
    : QObject(parent), m_serverName(serverName), m_messageTimeLimit(defaultMessageTimeLimit)
{}

SingleInstance::~SingleInstance() = default;

std::optional<QString> SingleInstance::privateFolder()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty()) {
        if (QDir::isAbsolutePath(runtime) && isPrivateFolder(runtime) && holdsSocket(runtime))
            return runtime;
        refuse(runtime);
    }
    const QString cache = ownCacheFolder();
    if (!cache.isEmpty() && QDir().mkpath(QFileInfo(cache).absolutePath()) && usablePrivateFolder(cache))
        return cache;
    const QString temporary = ownTemporaryFolder();
    if (usablePrivateFolder(temporary))
        return temporary;
    return std::nullopt;
}

QString SingleInstance::defaultServerName()
{
    const std::optional<QString> folder = privateFolder();
    return folder ? socketIn(*folder) : QString();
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
    if (m_serverName.isEmpty()) {
        qWarning("Kovela: no private folder for the launch socket (XDG_RUNTIME_DIR, %s or %s); this window does "
                 "not take files from later launches",
                 qUtf8Printable(ownCacheFolder()), qUtf8Printable(ownTemporaryFolder()));
        return true;
    }
    // Launches started together take turns: the first listens, the others hand over to it. The lock goes with
    // the process, also when it crashes; each turn is short (the hand-over's waits are bounded).
    const QString lockName = m_serverName + QStringLiteral(".lock");
    const int lock = ::open(QFile::encodeName(lockName).constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (lock < 0 || ::flock(lock, LOCK_EX) != 0) {
        qWarning("Kovela: cannot lock %s; this window does not take files from later launches",
                 qUtf8Printable(lockName));
        if (lock >= 0)
            ::close(lock);
        return true;
    }
    const auto unlock = qScopeGuard([lock] { ::close(lock); });
    if (handOver(urls))
        return false;
    // Nobody answers: a socket left behind by a crashed instance is removed before listening.
    QLocalServer::removeServer(m_serverName);
    auto *server = new QLocalServer(this);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(m_serverName)) {
        qWarning("Kovela: cannot listen on %s: %s", qUtf8Printable(m_serverName),
                 qUtf8Printable(server->errorString()));
        delete server;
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

void SingleInstance::deliver(const QList<QUrl> &ownUrls, std::function<void(const QList<QUrl> &urls)> open)
{
    connect(this, &SingleInstance::urlsReceived, this, open);
    if (!ownUrls.isEmpty())
        QMetaObject::invokeMethod(
            this, [open, ownUrls] { open(ownUrls); }, Qt::QueuedConnection);
}

bool SingleInstance::handOver(const QList<QUrl> &urls)
{
    QLocalSocket socket;
    socket.connectToServer(m_serverName);
    if (!socket.waitForConnected(connectTimeoutMs))
        return false;
    if (!peerIsSameUser(&socket)) {
        qWarning("Kovela: %s belongs to another user; nothing is handed over", qUtf8Printable(m_serverName));
        socket.abort();
        return false;
    }
    socket.write(launchMessage(urls));
    socket.flush();
    socket.waitForBytesWritten(connectTimeoutMs);
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(connectTimeoutMs);
    return true;
}

void SingleInstance::setMessageTimeLimit(std::chrono::milliseconds limit)
{
    m_messageTimeLimit = limit;
}

void SingleInstance::acceptConnection()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        // Each connection may hold up to a message's size until it ends: their number is bounded.
        if (m_pendingConnections >= maxPendingConnections || !peerIsSameUser(socket)) {
            drop(socket);
            continue;
        }
        ++m_pendingConnections;
        connect(socket, &QObject::destroyed, this, [this] { --m_pendingConnections; });
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readMessage(socket); });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        QTimer::singleShot(m_messageTimeLimit, socket, [socket] { drop(socket); });
        if (socket->bytesAvailable() > 0)
            readMessage(socket);
    }
}

void SingleInstance::readMessage(QLocalSocket *socket)
{
    const LaunchMessage message =
        readLaunchMessage(socket->peek(qMin(socket->bytesAvailable(), qint64(launchMessageMaxBytes) + 1)));
    switch (message.status) {
    case LaunchMessage::Status::incomplete:
        return; // the rest comes with the next bytes
    case LaunchMessage::Status::invalid:
        drop(socket);
        return;
    case LaunchMessage::Status::complete:
        break;
    }
    socket->read(message.size);
    socket->disconnectFromServer();
    Q_EMIT urlsReceived(message.urls);
}

} // namespace kovela
