// The token store against a real GNOME Keyring, in a private D-Bus session with a keyring of its own: the test
// starts itself again under dbus-run-session, in a temporary home, so the user's own keyrings are never touched.
#include "KeychainSecretStore.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>
#include <unistd.h>

using namespace kovela;
using namespace Qt::StringLiterals;

namespace {

// Set before the test restarts itself inside the private session; main sees it there and runs the
// tests instead of starting yet another session.
const char *const sessionVariable = "KOVELA_PRIVATE_KEYRING_SESSION";
const QString key = u"dropbox-token-kovelalocaltest"_s;

struct ReadOutcome
{
    // Defaults to failed, so an outcome built without a status counts as a failure.
    SecretStore::ReadStatus status = SecretStore::ReadStatus::failed;
    QString secret;
    QString errorText;
};

ReadOutcome readNow(SecretStore &store)
{
    std::optional<ReadOutcome> outcome;
    store.read(key, [&outcome](SecretStore::ReadStatus status, const QString &secret, const QString &errorText) {
        outcome = ReadOutcome{status, secret, errorText};
    });
    (void)QTest::qWaitFor([&outcome] { return outcome.has_value(); }, 20'000);
    return outcome.value_or(ReadOutcome{SecretStore::ReadStatus::failed, {}, u"no answer"_s});
}

// What the reading process prints: never the secret itself.
QByteArray fingerprint(const QString &secret)
{
    // The child prints the hex SHA-256 of the UTF-8 secret, so the parent can match what was read
    // against the token it wrote.
    return QCryptographicHash::hash(secret.toUtf8(), QCryptographicHash::Sha256).toHex();
}

// The other process: reads the key and prints "found <fingerprint>", "notFound" or "failed <reason>".
int readInThisProcess(int argc, char *argv[])
{
    // The store answers through a callback, so the child needs its own QCoreApplication for events
    // to be delivered.
    QCoreApplication app(argc, argv);
    KeychainSecretStore store;
    const ReadOutcome outcome = readNow(store);
    switch (outcome.status) {
    case SecretStore::ReadStatus::found:
        std::printf("found %s\n", fingerprint(outcome.secret).constData());
        break;
    case SecretStore::ReadStatus::notFound:
        std::printf("notFound\n");
        break;
    case SecretStore::ReadStatus::failed:
        std::printf("failed %s\n", qPrintable(outcome.errorText));
        break;
    }
    // Returns 0 in every case; the parent judges the read only by the printed line.
    return 0;
}

} // namespace

class TestKeychainStore : public QObject
{
    Q_OBJECT

private:
    QByteArray readInAnotherProcess()
    {
        QProcess reader;
        // Starts this same executable with --read. It inherits the private bus and home, so the
        // read comes from a separate process that shares only the keyring.
        reader.start(QCoreApplication::applicationFilePath(), {u"--read"_s});
        if (!reader.waitForFinished(30'000))
            return "did not end";
        // trimmed() removes the newline that printf adds, so the output can be compared with exact
        // strings.
        return reader.readAllStandardOutput().trimmed();
    }

    bool wrote(SecretStore &store, const QString &secret, QString *errorText)
    {
        std::optional<bool> stored;
        // The callback writes through errorText, so callers must pass a valid pointer.
        store.write(key, secret, [&](bool ok, const QString &text) {
            stored = ok;
            *errorText = text;
        });
        (void)QTest::qWaitFor([&stored] { return stored.has_value(); }, 20'000);
        return stored.value_or(false);
    }

private Q_SLOTS:
    void storedThenReadByAnotherProcess()
    {
        KeychainSecretStore store;
        // Expects nothing stored yet, which holds because the keyring was created fresh in the
        // temporary home.
        QCOMPARE(readInAnotherProcess(), QByteArray("notFound"));

        QByteArray random(24, Qt::Uninitialized);
        QRandomGenerator::system()->generate(random.begin(), random.end());
        // 24 random bytes in base64url make a different token each run, so a stale entry cannot
        // pass the check.
        const QString token =
            u"sl.kovela-local."_s + QString::fromLatin1(random.toBase64(QByteArray::Base64UrlEncoding));
        QString errorText;
        QVERIFY2(wrote(store, token, &errorText), qPrintable(errorText));
        QCOMPARE(readInAnotherProcess(), "found " + fingerprint(token));

        std::optional<bool> removed;
        store.remove(key, [&removed](bool ok) { removed = ok; });
        QTRY_VERIFY_WITH_TIMEOUT(removed.has_value(), 20'000);
        QVERIFY(*removed);
        QCOMPARE(readInAnotherProcess(), QByteArray("notFound"));
    }
};

int main(int argc, char *argv[])
{
    if (argc > 1 && qstrcmp(argv[1], "--read") == 0)
        return readInThisProcess(argc, argv);
    if (qEnvironmentVariableIsEmpty(sessionVariable)) {
        // A private bus and an unlocked keyring in a temporary home, then this test again inside them.
        QTemporaryDir home;
        if (!home.isValid())
            return 1;
        // The shell pipes the password into the daemon, which unlocks a keyring and runs in the
        // background; exec then replaces the shell with this test, $0 being argv[0] given after
        // the script and "$@" the remaining arguments.
        const QByteArray script =
            "printf private-keyring | gnome-keyring-daemon --unlock --components=secrets --daemonize "
            ">/dev/null && exec \"$0\" \"$@\"";
        // These are set in this process before the start, so dbus-run-session and everything under
        // it inherit them.
        qputenv(sessionVariable, "1");
        qputenv("HOME", home.path().toLocal8Bit());
        qputenv("XDG_DATA_HOME", (home.path() + u"/data"_s).toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", (home.path() + u"/config"_s).toLocal8Bit());
        qputenv("XDG_CACHE_HOME", (home.path() + u"/cache"_s).toLocal8Bit());
        // "--" ends dbus-run-session's own options, so everything after it is the command to run
        // on the private bus.
        QStringList arguments{u"--"_s, u"sh"_s, u"-c"_s, QString::fromLatin1(script), QString::fromLocal8Bit(argv[0])};
        for (int i = 1; i < argc; ++i)
            arguments << QString::fromLocal8Bit(argv[i]);
        QProcess session;
        // Forwarded channels let the inner test's output and errors appear directly on this
        // process's terminal.
        session.setProcessChannelMode(QProcess::ForwardedChannels);
        session.start(u"dbus-run-session"_s, arguments);
        if (!session.waitForStarted()) {
            std::fprintf(stderr, "dbus-run-session cannot be started\n");
            return 1;
        }
        // Waits with no timeout; the inner test's exit code is passed up, and a crash is reported
        // as 1.
        session.waitForFinished(-1);
        return session.exitStatus() == QProcess::NormalExit ? session.exitCode() : 1;
    }
    QCoreApplication app(argc, argv);
    TestKeychainStore test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_keychainstore.moc"
