/*
 * Checks SingleInstance, which lets the first launch of a user claim a local socket name and have
 * later launches hand it their URLs, and checks the launch message format those launches send. The
 * cases cover turning arguments into URLs, claiming a name and receiving URLs from later claims,
 * taking over a stale socket file, and reading messages within their limits. They also cover
 * closing connections that stall or exceed the pending cap, choosing among the runtime, cache and
 * temporary folders for the socket, and refusing to send to a server of another user. The race
 * case reruns this binary many times with --race-launch, which main routes to raceLaunch instead
 * of the test runner.
 */
#include "LaunchMessage.h"
#include "SingleInstance.h"

#include <QDir>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QtEndian>
#include <QtTest>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>

#include <poll.h>
#include <unistd.h>

using namespace kovela;
using namespace Qt::StringLiterals;

namespace {

// Processes started together in the race; the running one quits once it has received launches - 1
// URLs, one from each other launch.
constexpr int launches = 20;

// Sets an environment variable for one scope.
class ScopedEnv
{
public:
    // A null value unsets the variable, while an empty non-null one sets it empty; the destructor
    // restores the old value, or unsets the variable if it was unset, so several can be stacked in
    // one case.
    ScopedEnv(const char *name, const QByteArray &value) : m_name(name), m_had(qEnvironmentVariableIsSet(name))
    {
        m_old = qgetenv(name);
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    ~ScopedEnv()
    {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    // Kept as the caller's pointer, so the name must outlive the object; every use passes a
    // literal.
    const char *m_name;
    bool m_had;
    QByteArray m_old;
};

// One launch of the race: waits for the common start time, claims the default name and prints what it became.
// The running one stays until every other launch has handed over, and prints how many did.
int raceLaunch(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // Every process waits for the same wall-clock moment, taken from the environment, so their
    // claims happen as close together as possible.
    const qint64 startAt = qEnvironmentVariable("KOVELA_TEST_START_AT").toLongLong();
    while (QDateTime::currentMSecsSinceEpoch() < startAt)
        QThread::usleep(200);
    SingleInstance instance;
    // Each launch offers a file URL named after its own pid, so the running one can count one URL
    // per other launch.
    if (!instance.claim({QUrl::fromLocalFile(u"/tmp/%1.ics"_s.arg(QCoreApplication::applicationPid()))})) {
        std::printf("handed over\n");
        return 0;
    }
    // A successful claim that is not the running instance means no private folder was found;
    // "alone" then makes the parent's counts fail.
    if (!instance.isRunningInstance()) {
        std::printf("alone\n");
        return 0;
    }
    std::printf("running\n");
    // Flushed now rather than left in the buffer while the event loop runs.
    std::fflush(stdout);
    int received = 0;
    instance.deliver({}, [&](const QList<QUrl> &urls) {
        received += int(urls.size());
        // With 20 launches, the running one stops after its 19th URL.
        if (received == launches - 1)
            app.quit();
    });
    // Stops the loop after 60 seconds if some hand-overs never arrive; the printed count then
    // shows how many did.
    QTimer::singleShot(60000, &app, &QCoreApplication::quit);
    app.exec();
    std::printf("received %d\n", received);
    return 0;
}

} // namespace

class TestImportSingleInstance : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void argumentsBecomeUrls();
    void secondLaunchHandsOverItsUrls();
    void launchWithoutFilesStillReachesTheRunningOne();
    void staleSocketIsReplaced();
    void launchMessageRead_data();
    void launchMessageRead();
    void malformedMessageIsDropped();
    void stalledConnectionsAreClosed();
    void pendingConnectionsAreCapped();
    void privateFolder_data();
    void privateFolder();
    void temporaryFolderNeverAtTheRoot_data();
    void temporaryFolderNeverAtTheRoot();
    void withoutPrivateFolderNothingIsHandedOver();
    void launchesMadeTogetherMakeOneRunningInstance();
    void serverOfAnotherUserGetsNothing();
};

void TestImportSingleInstance::argumentsBecomeUrls()
{
    // The first argument is the program and is skipped; relative paths resolve against the given
    // folder, ".." included, a file URL is decoded to its local path, and a URL of another scheme
    // is kept as it is.
    const QString redirect = u"db-abc123://2/token#access_token=x"_s;
    const QList<QUrl> urls = SingleInstance::urlsFromArguments(
        {u"kovela"_s, u"agenda.ics"_s, u"../x/b.ics"_s, u"/tmp/a b.ics"_s, u"file:///srv/x%20y.ics"_s, redirect},
        u"/home/u"_s);
    const QList<QUrl> expected = {QUrl::fromLocalFile(u"/home/u/agenda.ics"_s), QUrl::fromLocalFile(u"/home/x/b.ics"_s),
                                  QUrl::fromLocalFile(u"/tmp/a b.ics"_s), QUrl::fromLocalFile(u"/srv/x y.ics"_s),
                                  QUrl(redirect)};
    QCOMPARE(urls, expected);
}

void TestImportSingleInstance::secondLaunchHandsOverItsUrls()
{
    QTemporaryDir folder;
    const QString name = folder.filePath(u"kovela-test.socket"_s);
    const QUrl own = QUrl::fromLocalFile(u"/tmp/premier.ics"_s);
    SingleInstance first(name);
    QVERIFY(first.claim({own}));
    QVERIFY(first.isRunningInstance());
    QList<QUrl> opened;
    first.deliver({own}, [&opened](const QList<QUrl> &urls) { opened.append(urls); });
    // The launch's own URLs wait for the event loop, when the window exists.
    QVERIFY(opened.isEmpty());

    SingleInstance second(name);
    const QList<QUrl> urls = {QUrl::fromLocalFile(u"/tmp/réunion.ics"_s), QUrl::fromLocalFile(u"/tmp/b.ics"_s)};
    // The second claim on the same name fails, and its URLs reach the first after the first's own
    // URLs, in the order given.
    QVERIFY(!second.claim(urls));
    QVERIFY(!second.isRunningInstance());

    QTRY_COMPARE(opened, QList<QUrl>{own} + urls);
}

void TestImportSingleInstance::launchWithoutFilesStillReachesTheRunningOne()
{
    QTemporaryDir folder;
    const QString name = folder.filePath(u"kovela-test.socket"_s);
    SingleInstance first(name);
    QVERIFY(first.claim({}));
    int handOvers = 0;
    first.deliver({}, [&handOvers](const QList<QUrl> &urls) {
        QVERIFY(urls.isEmpty());
        ++handOvers;
    });
    QCoreApplication::processEvents();
    QCOMPARE(handOvers, 0); // no files of its own: nothing to deliver at start

    SingleInstance second(name);
    // Even an empty hand-over calls the delivery function once, with an empty list.
    QVERIFY(!second.claim({}));
    QTRY_COMPARE(handOvers, 1);
}

void TestImportSingleInstance::staleSocketIsReplaced()
{
    QTemporaryDir folder;
    const QString name = folder.filePath(u"kovela-test.socket"_s);
    // A socket file nobody listens on, as a crashed instance leaves it.
    QFile stale(name);
    QVERIFY(stale.open(QIODevice::WriteOnly));
    stale.close();
    SingleInstance instance(name);
    // The claim succeeds although a file already exists under the name.
    QVERIFY(instance.claim({}));
    QVERIFY(instance.isRunningInstance());
}

void TestImportSingleInstance::launchMessageRead_data()
{
    using Status = LaunchMessage::Status;
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<Status>("status");
    QTest::addColumn<QList<QUrl>>("urls");
    QTest::addColumn<int>("size");

    const QList<QUrl> two{QUrl::fromLocalFile(u"/tmp/réunion.ics"_s), QUrl(u"db-abc://2/t#code=x"_s)};
    const QByteArray message = launchMessage(two);
    // Writes n as four big-endian bytes, the form of the counts and lengths in these messages.
    const auto number = [](quint32 n) {
        QByteArray bytes(4, 0);
        qToBigEndian(n, bytes.data());
        return bytes;
    };
    // size is the number of bytes a complete message used; bytes after it are left unread, so
    // "bytes after it" reports the message's size alone.
    QTest::newRow("two URLs") << message << Status::complete << two << int(message.size());
    QTest::newRow("bytes after it") << message + "xyz" << Status::complete << two << int(message.size());
    // An empty list is just a count of zero: four bytes.
    QTest::newRow("none") << launchMessage({}) << Status::complete << QList<QUrl>() << 4;
    QTest::newRow("cut short") << message.chopped(3) << Status::incomplete << QList<QUrl>() << 0;
    QTest::newRow("count only") << number(2) << Status::incomplete << QList<QUrl>() << 0;
    // These counts and lengths are refused from the header alone, before any text bytes arrive.
    QTest::newRow("count beyond the size allowed") << number(0xfffffffe) << Status::invalid << QList<QUrl>() << 0;
    QTest::newRow("length beyond the size allowed")
        << number(1) + number(0x7ffffffe) << Status::invalid << QList<QUrl>() << 0;
    const quint32 longest = launchMessageMaxBytes - 12; // a text that leaves room for one more length only
    QByteArray text;
    // longest / 2 pairs of two bytes, so the text is exactly longest bytes long.
    for (quint32 i = 0; i < longest / 2; ++i)
        text += QByteArray("\0a", 2);
    // The count, the first length and the text take 4 + 4 + longest bytes, four short of
    // launchMessageMaxBytes, so the second length reaches the limit and the third goes past it.
    QTest::newRow("lengths beyond the size allowed")
        << number(3) + number(longest) + text + number(0xffffffff) + number(0xffffffff) << Status::invalid
        << QList<QUrl>() << 0;
    // Texts come as an even number of bytes; a length of 3 is refused.
    QTest::newRow("odd length") << number(1) + number(3) + "abc" << Status::invalid << QList<QUrl>() << 0;
    // The first text has length 0xffffffff and no bytes, and the second's six bytes give no URL;
    // both are left out and the message is still complete, at 4 + 4 + 4 + 6 = 18 bytes.
    QTest::newRow("null text and invalid URL left out")
        << number(2) + number(0xffffffff) + number(6) + QByteArray("\0%\0z\0z", 6) << Status::complete << QList<QUrl>()
        << 18;
}

// The running instance reads what any process of the user sends: nothing in it is trusted before it is checked.
void TestImportSingleInstance::launchMessageRead()
{
    QFETCH(QByteArray, bytes);
    const LaunchMessage message = readLaunchMessage(bytes);
    QTEST(message.status, "status");
    QTEST(message.urls, "urls");
    QTEST(int(message.size), "size");
}

void TestImportSingleInstance::malformedMessageIsDropped()
{
    QTemporaryDir folder;
    const QString name = folder.filePath(u"kovela-test.socket"_s);
    SingleInstance running(name);
    QVERIFY(running.claim({}));
    QList<QList<QUrl>> opened;
    running.deliver({}, [&opened](const QList<QUrl> &urls) { opened.append(urls); });

    QLocalSocket sender;
    sender.connectToServer(name);
    QVERIFY(sender.waitForConnected(1000));
    sender.write(QByteArray("\xff\xff\xff\xfe", 4)); // as many texts as a count can say
    QVERIFY(sender.waitForBytesWritten(1000));
    // The running instance closes the connection on this count.
    QTRY_COMPARE(sender.state(), QLocalSocket::UnconnectedState);

    const QList<QUrl> urls{QUrl::fromLocalFile(u"/tmp/a.ics"_s)};
    SingleInstance later(name);
    // A valid launch afterwards is still heard, so the bad message did not stop the server.
    QVERIFY(!later.claim(urls));
    QTRY_COMPARE(opened, QList<QList<QUrl>>{urls});
}

namespace {

// Senders that connect and send the start of a message only.
std::vector<std::unique_ptr<QLocalSocket>> stalledSenders(const QString &name, int count, const QByteArray &start)
{
    // Returns an empty vector as soon as one sender fails to connect or to send, so callers check
    // the size against count.
    std::vector<std::unique_ptr<QLocalSocket>> senders;
    for (int i = 0; i < count; ++i) {
        auto sender = std::make_unique<QLocalSocket>();
        sender->connectToServer(name);
        if (!sender->waitForConnected(1000) || sender->write(start) != start.size() ||
            !sender->waitForBytesWritten(1000))
            return {};
        senders.push_back(std::move(sender));
    }
    return senders;
}

int connectedCount(const std::vector<std::unique_ptr<QLocalSocket>> &senders)
{
    return int(std::count_if(senders.cbegin(), senders.cend(),
                             [](const auto &sender) { return sender->state() == QLocalSocket::ConnectedState; }));
}

// The running instance, listening in a folder of its own, with what it is handed.
class Listening
{
public:
    // m_folder is declared before m_name and m_instance, so the folder exists when the name is
    // built from it; the time limit is set before the claim.
    explicit Listening(std::chrono::milliseconds messageTimeLimit)
        : m_name(m_folder.filePath(u"kovela-test.socket"_s)), m_instance(m_name)
    {
        m_instance.setMessageTimeLimit(messageTimeLimit);
        m_running = m_instance.claim({});
        // Each hand-over is kept as its own list, so one delivery of two URLs can be told apart
        // from two deliveries of one.
        m_instance.deliver({}, [this](const QList<QUrl> &urls) { m_opened.append(urls); });
    }
    QString name() const { return m_name; }
    bool isRunning() const { return m_running; }
    QList<QList<QUrl>> opened() const { return m_opened; }

private:
    QTemporaryDir m_folder;
    QString m_name;
    SingleInstance m_instance;
    bool m_running = false;
    QList<QList<QUrl>> m_opened;
};

} // namespace

// A launch that never finishes its message does not hold the running instance's memory for ever, and those that
// finish theirs in time are heard meanwhile.
void TestImportSingleInstance::stalledConnectionsAreClosed()
{
    const Listening running(std::chrono::milliseconds(2000));
    QVERIFY(running.isRunning());

    const QList<QUrl> urls{QUrl::fromLocalFile(u"/tmp/lent.ics"_s)};
    const QByteArray message = launchMessage(urls);
    // Eight senders send only the first half of the message; the first of them sends the rest 200
    // ms later, well inside the two-second limit.
    const auto senders = stalledSenders(running.name(), 8, message.first(message.size() / 2));
    QCOMPARE(int(senders.size()), 8);
    QLocalSocket *slow = senders.front().get();
    QTimer::singleShot(200, slow, [slow, &message] { slow->write(message.sliced(message.size() / 2)); });

    QTRY_COMPARE(running.opened(), QList<QList<QUrl>>{urls});
    // When the slow one is heard, the other seven are still connected; all eight are closed
    // afterwards.
    QCOMPARE(connectedCount(senders), 7);
    QTRY_COMPARE(connectedCount(senders), 0);
}

void TestImportSingleInstance::pendingConnectionsAreCapped()
{
    const Listening running(std::chrono::milliseconds(1500));
    QVERIFY(running.isRunning());

    const int cap = SingleInstance::maxPendingConnections;
    // Each sender sends a count of one and nothing more, so every message stays incomplete.
    const auto senders = stalledSenders(running.name(), cap + 4, QByteArray("\0\0\0\1", 4));
    QCOMPARE(int(senders.size()), cap + 4);
    // Only cap of the cap + 4 connections stay open; the others are closed.
    QTRY_COMPARE(connectedCount(senders), cap);
    // Once the stalled ones are closed, their places are free again.
    QTRY_COMPARE(connectedCount(senders), 0);
    const QList<QUrl> urls{QUrl::fromLocalFile(u"/tmp/a.ics"_s)};
    SingleInstance later(running.name());
    QVERIFY(!later.claim(urls));
    QTRY_COMPARE(running.opened(), QList<QList<QUrl>>{urls});
}

void TestImportSingleInstance::privateFolder_data()
{
    QTest::addColumn<int>("runtimeMode");     // -1: XDG_RUNTIME_DIR unset; else a folder with this mode
    QTest::addColumn<QString>("cacheFolder"); // what the cache folder already holds as kovela-run
    QTest::addColumn<QString>("tempFolder");  // what the temporary folder already holds as kovela-<uid>
    QTest::addColumn<QString>("chosen");      // "runtime", "cache", "temp" or "none"
    QTest::addColumn<QStringList>("refused"); // the folders said to be refused

    const QStringList none;
    QTest::newRow("runtime folder closed to others") << 0700 << QString() << QString() << u"runtime"_s << none;
    QTest::newRow("runtime folder open to others")
        << 0755 << QString() << QString() << u"cache"_s << QStringList{u"runtime"_s};
    QTest::newRow("runtime folder missing") << -1 << QString() << QString() << u"cache"_s << none;
    QTest::newRow("cache folder made earlier") << -1 << u"private"_s << QString() << u"cache"_s << none;
    QTest::newRow("cache folder open to others")
        << -1 << u"open"_s << QString() << u"temp"_s << QStringList{u"cache"_s};
    QTest::newRow("cache folder a link to a private folder")
        << -1 << u"link"_s << QString() << u"temp"_s << QStringList{u"cache"_s};
    QTest::newRow("cache folder of another user")
        << -1 << u"foreign"_s << QString() << u"temp"_s << QStringList{u"cache"_s};
    // The 110-character folder name makes the socket path too long, so the cache folder is passed
    // over without a warning.
    QTest::newRow("cache folder too deep for a socket") << -1 << u"long"_s << QString() << u"temp"_s << none;
    // "file" makes the cache path a plain file, which is refused, so the temporary folder's states
    // decide.
    QTest::newRow("temporary folder made earlier")
        << -1 << u"file"_s << u"private"_s << u"temp"_s << QStringList{u"cache"_s};
    QTest::newRow("temporary folder of another user, cache folder usable")
        << -1 << QString() << u"foreign"_s << u"cache"_s << none;
    QTest::newRow("temporary folder open to others")
        << -1 << u"file"_s << u"open"_s << u"none"_s << QStringList{u"cache"_s, u"temp"_s};
    QTest::newRow("temporary folder of another user")
        << -1 << u"file"_s << u"foreign"_s << u"none"_s << QStringList{u"cache"_s, u"temp"_s};
}

void TestImportSingleInstance::privateFolder()
{
    QFETCH(int, runtimeMode);
    QFETCH(QString, cacheFolder);
    QFETCH(QString, tempFolder);
    QFETCH(QString, chosen);
    QFETCH(QStringList, refused);

    // Giving a folder to another user needs root; otherwise the rows that do so are skipped.
    if ((cacheFolder == u"foreign"_s || tempFolder == u"foreign"_s) && getuid() != 0)
        QSKIP("only root can give a folder to another user");
    QTemporaryDir base;
    const QString runtime = base.filePath(u"runtime"_s);
    const QString temporary = base.filePath(u"tmp"_s);
    const QString cacheHome = cacheFolder == u"long"_s ? base.filePath(QString(110, u'c')) : base.filePath(u"cache"_s);
    QVERIFY(QDir().mkdir(runtime) && QDir().mkdir(temporary) && QDir().mkdir(cacheHome));
    // When XDG_RUNTIME_DIR is to be unset, the runtime folder is still made 0700 so the link case
    // has a private folder to point at.
    QCOMPARE(::chmod(QFile::encodeName(runtime).constData(), runtimeMode < 0 ? 0700 : mode_t(runtimeMode)), 0);
    const QString cache = cacheHome + u"/kovela-run"_s;
    // The name the temporary choice uses: kovela-<uid> in the folder TMPDIR names.
    const QString own = temporary + u"/kovela-%1"_s.arg(getuid());
    // private makes a 0700 folder, open one with mode 0777, link a symbolic link to the runtime
    // folder, file a plain file, and foreign a 0700 folder given to another uid; an empty state
    // leaves the path absent.
    const auto prepare = [&runtime](const QString &state, const QString &folder) {
        const QByteArray path = QFile::encodeName(folder);
        if (state == u"private"_s) {
            QCOMPARE(::mkdir(path.constData(), 0700), 0);
        } else if (state == u"open"_s) {
            QCOMPARE(::mkdir(path.constData(), 0700), 0);
            QCOMPARE(::chmod(path.constData(), 0777), 0);
        } else if (state == u"link"_s) {
            QVERIFY(QFile::link(runtime, folder));
        } else if (state == u"file"_s) {
            QFile file(folder);
            QVERIFY(file.open(QIODevice::WriteOnly));
        } else if (state == u"foreign"_s) {
            QCOMPARE(::mkdir(path.constData(), 0700), 0);
            QCOMPARE(::chown(path.constData(), 65534, 65534), 0);
        }
    };
    prepare(cacheFolder, cache);
    prepare(tempFolder, own);
    // A failed QCOMPARE inside the lambda returns only from the lambda, so the failure is checked
    // here.
    if (QTest::currentTestFailed())
        return;

    const ScopedEnv runtimeEnv("XDG_RUNTIME_DIR", runtimeMode < 0 ? QByteArray() : QFile::encodeName(runtime));
    const ScopedEnv cacheEnv("XDG_CACHE_HOME", QFile::encodeName(cacheHome));
    const ScopedEnv temporaryEnv("TMPDIR", QFile::encodeName(temporary));
    const QHash<QString, QString> folders{{u"runtime"_s, runtime}, {u"cache"_s, cache}, {u"temp"_s, own}};
    // Said once, however often the folder is looked for.
    for (const QString &name : refused) {
        const auto said = QRegularExpression(QRegularExpression::escape(folders.value(name)) + u" is not a folder"_s);
        QTest::ignoreMessage(QtWarningMsg, said);
        // ignoreMessage absorbs the first such warning and failOnWarning fails the case on any
        // further one.
        QTest::failOnWarning(said);
    }
    const std::optional<QString> folder = SingleInstance::privateFolder();
    QCOMPARE(folder.value_or(QString()), folders.value(chosen));
    // A folder that was made or accepted must be a real directory, not a link, as lstat shows,
    // with mode exactly 0700.
    if (chosen == u"cache"_s || chosen == u"temp"_s) {
        struct stat status
        {};
        QCOMPARE(::lstat(QFile::encodeName(*folder).constData(), &status), 0);
        QVERIFY(S_ISDIR(status.st_mode));
        QCOMPARE(status.st_mode & 0777, mode_t(0700));
    }
    // The default socket name is empty exactly when no folder was chosen.
    QCOMPARE(SingleInstance::defaultServerName().isEmpty(), chosen == u"none"_s);
}

void TestImportSingleInstance::temporaryFolderNeverAtTheRoot_data()
{
    QTest::addColumn<QByteArray>("tmpdir");
    QTest::newRow("missing folder") << QByteArray("missing");
    QTest::newRow("empty") << QByteArray("");
    QTest::newRow("relative") << QByteArray("relative");
    QTest::newRow("the root") << QByteArray("/");
}

// Without the two preferred folders, the socket goes where the system keeps temporary files: /tmp when TMPDIR
// names no folder of its own.
void TestImportSingleInstance::temporaryFolderNeverAtTheRoot()
{
    QFETCH(QByteArray, tmpdir);
    const QString system = u"/tmp/kovela-%1"_s.arg(getuid());
    // made records whether this case creates /tmp/kovela-<uid>, so tidy removes it only then; an
    // existing one must be this user's own 0700 folder, or the case is skipped.
    const bool made = !QFileInfo::exists(system);
    struct stat status
    {};
    if (!made && (::lstat(QFile::encodeName(system).constData(), &status) != 0 || !S_ISDIR(status.st_mode) ||
                  status.st_uid != getuid() || (status.st_mode & 0777) != 0700))
        QSKIP("/tmp holds a kovela folder that is not this user's own");
    const auto tidy = qScopeGuard([&] {
        if (made)
            QDir().rmdir(system);
    });

    QTemporaryDir base;
    // The cache path holds a plain file, which is refused, and the runtime variable is unset, so
    // only the temporary choice is left.
    QVERIFY(QDir().mkpath(base.filePath(u"cache"_s)) && QDir().mkpath(base.filePath(u"relative"_s)));
    const QString cache = base.filePath(u"cache/kovela-run"_s);
    QFile refused(cache);
    QVERIFY(refused.open(QIODevice::WriteOnly));
    const QString working = QDir::currentPath();
    // The working folder becomes base, where "relative" exists, so a relative TMPDIR names a real
    // folder there; the expected answer is still the /tmp one.
    QVERIFY(QDir::setCurrent(base.path()));
    const auto back = qScopeGuard([&working] { QDir::setCurrent(working); });
    if (tmpdir == "missing")
        tmpdir = QFile::encodeName(base.filePath(u"missing"_s));

    const ScopedEnv runtimeEnv("XDG_RUNTIME_DIR", QByteArray());
    const ScopedEnv cacheEnv("XDG_CACHE_HOME", QFile::encodeName(base.filePath(u"cache"_s)));
    const ScopedEnv temporaryEnv("TMPDIR", tmpdir);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QRegularExpression::escape(cache) + u" is not a folder"_s));
    QCOMPARE(SingleInstance::privateFolder().value_or(QString()), system);
}

void TestImportSingleInstance::withoutPrivateFolderNothingIsHandedOver()
{
    // An empty name is what defaultServerName gives without a private folder; the claim then
    // succeeds without listening, so the launch runs on its own.
    SingleInstance instance{QString()};
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"no private folder"_s));
    QVERIFY(instance.claim({QUrl::fromLocalFile(u"/tmp/a.ics"_s)}));
    QVERIFY(!instance.isRunningInstance());
}

void TestImportSingleInstance::launchesMadeTogetherMakeOneRunningInstance()
{
    QTemporaryDir runtime; // made 0700
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"XDG_RUNTIME_DIR"_s, runtime.path());
    // Starting two seconds from now gives every process time to start before the common moment.
    environment.insert(u"KOVELA_TEST_START_AT"_s, QString::number(QDateTime::currentMSecsSinceEpoch() + 2000));
    std::vector<std::unique_ptr<QProcess>> processes;
    for (int i = 0; i < launches; ++i) {
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(environment);
        // This same binary, which main sends to raceLaunch.
        process->start(QCoreApplication::applicationFilePath(), {u"--race-launch"_s});
        processes.push_back(std::move(process));
    }
    QStringList outcomes;
    for (const auto &process : processes) {
        QVERIFY(process->waitForFinished(90000));
        QCOMPARE(process->exitCode(), 0);
        outcomes.append(QString::fromUtf8(process->readAllStandardOutput()).trimmed());
    }
    // All but one hand over, and exactly one output contains "running", followed by a count of
    // launches - 1 URLs received.
    QCOMPARE(outcomes.count(u"handed over"_s), launches - 1);
    QCOMPARE(outcomes.filter(u"running"_s), QStringList{u"running\nreceived %1"_s.arg(launches - 1)});
}

void TestImportSingleInstance::serverOfAnotherUserGetsNothing()
{
    if (getuid() != 0)
        QSKIP("only root can listen as another user");
    QTemporaryDir folder;
    // Opened to every user so the child, once it runs as another user, can bind its socket in this
    // folder.
    QCOMPARE(::chmod(QFile::encodeName(folder.path()).constData(), 0777), 0);
    const QString name = folder.filePath(u"kovela-test.socket"_s);
    const QByteArray path = QFile::encodeName(name);

    // Another user listens on the name and reports how many bytes reached it.
    int report[2];
    QCOMPARE(::pipe(report), 0);
    // The child takes another uid and gid, binds and listens on the name, reports that it is
    // ready, then counts every byte read from the first connection within ten seconds; it writes
    // -1 if a step fails or no connection comes.
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        ::close(report[0]);
        int received = -1;
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.constData(), sizeof address.sun_path - 1);
        const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
        // setgid comes first, since after setuid the process is no longer root and could not
        // change its group.
        if (::setgid(65534) == 0 && ::setuid(65534) == 0 &&
            ::bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 &&
            ::listen(listener, 4) == 0) {
            const char ready = 'r';
            (void)!::write(report[1], &ready, 1);
            pollfd waiting{listener, POLLIN, 0};
            if (::poll(&waiting, 1, 10000) == 1) {
                const int connection = ::accept(listener, nullptr, nullptr);
                char buffer[4096];
                received = 0;
                for (ssize_t n; (n = ::read(connection, buffer, sizeof buffer)) > 0;)
                    received += int(n);
            }
        }
        (void)!::write(report[1], &received, sizeof received);
        ::_exit(0);
    }
    ::close(report[1]);
    char ready = 0;
    // Waiting for the ready byte makes sure the socket exists before the claim.
    QCOMPARE(::read(report[0], &ready, 1), ssize_t(1));

    SingleInstance launch(name);
    // The claim sees that the socket's owner is another user and warns about it.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"belongs to another user"_s));
    const bool running = launch.claim({QUrl::fromLocalFile(u"/tmp/secret.ics"_s)});
    int received = -1;
    QCOMPARE(::read(report[0], &received, sizeof received), ssize_t(sizeof received));
    ::close(report[0]);
    ::waitpid(child, nullptr, 0);
    // The claim returns true, so this launch goes on as its own instance, and a count of 0 means
    // the child accepted a connection that closed without a single byte.
    QVERIFY(running);
    QCOMPARE(received, 0);
}

int main(int argc, char *argv[])
{
    // Exactly one argument, --race-launch, runs one side of the race and exits; any other command
    // line runs the test cases.
    if (argc == 2 && qstrcmp(argv[1], "--race-launch") == 0)
        return raceLaunch(argc, argv);
    QCoreApplication app(argc, argv);
    TestImportSingleInstance test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_importsingleinstance.moc"
