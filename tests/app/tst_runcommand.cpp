// The README's run command, as typed on a fresh account: it sets up, builds, starts the local services and shows
// the calendar, also as root; what is chosen in one run holds in the next.
#include "CalendarWebPages.h"
#include "Defaults.h"
#include "TestEnvironment.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <tuple>

#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Set-up and an up-to-date build come first.
constexpr int startTimeout = 200000;
const QString sandboxLine = u"run: running as root, so the web engine's sandbox is off"_s;
const QString calendarShown = u"\ntitle : Calendrier - Kovela\n"_s;

QString sourceRoot()
{
    return QStringLiteral(KOVELA_SOURCE_DIR);
}

// A fresh account: a home of its own, a private runtime folder, and none of the XDG folders named.
struct Account
{
    QTemporaryDir home;

    QString configFile() const { return home.filePath(u".config/Sorbel/Kovela.conf"_s); }
    QString servicesFile() const { return home.filePath(u".local/state/kovela/local-services.conf"_s); }

    QProcessEnvironment environment() const
    {
        QDir(home.path()).mkdir(u"run"_s);
        QFile::setPermissions(home.filePath(u"run"_s),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char *name : {"QTWEBENGINE_DISABLE_SANDBOX", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME",
                                 "XDG_STATE_HOME", "QT_QPA_PLATFORM", kovela::servicesFileVariable})
            environment.remove(QString::fromLatin1(name));
        environment.insert(u"HOME"_s, home.path());
        environment.insert(u"XDG_RUNTIME_DIR"_s, home.filePath(u"run"_s));
        return environment;
    }
};

// One run of the README's run command, in a process group of its own so the application and the services end
// with it.
class RunCommand
{
public:
    explicit RunCommand(const QProcessEnvironment &environment)
    {
        m_run.setProcessEnvironment(environment);
        m_run.setProcessChannelMode(QProcess::MergedChannels);
        m_run.setChildProcessModifier([] { ::setsid(); });
        QObject::connect(&m_run, &QProcess::readyRead, [this] { m_output += QString::fromUtf8(m_run.readAll()); });
        m_run.start(u"bash"_s, {sourceRoot() + u"/scripts/run.sh"_s});
    }
    ~RunCommand() { stop(); }
    RunCommand(const RunCommand &) = delete;
    RunCommand &operator=(const RunCommand &) = delete;

    bool started() { return m_run.waitForStarted() && m_run.processId() > 0; }
    bool running() const { return m_run.state() == QProcess::Running; }
    // Waits until the output holds text or the run ends.
    bool waitFor(const QString &text)
    {
        std::ignore = QTest::qWaitFor([&] { return m_output.contains(text) || !running(); }, startTimeout);
        m_output += QString::fromUtf8(m_run.readAll());
        return m_output.contains(text);
    }
    const QString &output() const { return m_output; }

    // The environment the application was started with.
    QStringList applicationEnvironment() const
    {
        const QString app = QDir(sourceRoot() + u"/build/app/kovela"_s).canonicalPath();
        const QStringList pids = QDir(u"/proc"_s).entryList({u"[0-9]*"_s}, QDir::Dirs);
        for (const QString &pid : pids) {
            if (QFileInfo(u"/proc/"_s + pid + u"/exe"_s).symLinkTarget() != app ||
                ::getsid(pid_t(pid.toInt())) != pid_t(m_run.processId()))
                continue;
            QFile file(u"/proc/"_s + pid + u"/environ"_s);
            if (file.open(QIODevice::ReadOnly))
                return QString::fromLocal8Bit(file.readAll()).split(QChar(0), Qt::SkipEmptyParts);
        }
        return {};
    }

    void stop()
    {
        if (m_run.state() == QProcess::NotRunning)
            return;
        const pid_t group = pid_t(m_run.processId());
        ::kill(-group, SIGTERM);
        if (!m_run.waitForFinished(30000))
            ::kill(-group, SIGKILL);
        m_run.waitForFinished(30000);
    }

private:
    QProcess m_run;
    QString m_output;
};

// The run command builds in <source>/build: only that build is the one it starts.
bool isTheRunCommandsBuild()
{
    return QDir(QCoreApplication::applicationDirPath()).canonicalPath() ==
           QDir(sourceRoot() + u"/build/tests/app"_s).canonicalPath();
}

} // namespace

class TestRunCommand : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void showsTheCalendarAndKeepsRunning();
    void keepsTheChoicesForTheNextRun_data();
    void keepsTheChoicesForTheNextRun();
};

void TestRunCommand::init()
{
    if (!isTheRunCommandsBuild())
        QSKIP("this build is not the run command's own build folder");
    if (QFile::exists(u"/etc/xdg/Sorbel/Kovela.conf"_s))
        QSKIP("the machine has a service configuration of its own");
}

void TestRunCommand::showsTheCalendarAndKeepsRunning()
{
    // A fresh account (no web profile, no running instance) whose configuration names this test's calendar
    // service and a user of it.
    kovela::TestEnvironment env;
    kovela::CalendarWebPages::install(env.service());
    env.signIn();
    Account account;
    {
        QSettings config(account.configFile(), QSettings::IniFormat);
        const kovela::ServiceConfig service = env.config();
        config.setValue(u"service/apiBaseUrl"_s, service.apiBaseUrl);
        config.setValue(u"service/webBaseUrl"_s, service.webBaseUrl);
        config.setValue(u"service/apiKey"_s, service.apiKey);
        config.setValue(u"service/calendarKeyPrefix"_s, service.calendarKeyPrefix);
        config.setValue(u"service/sharedCalendarKey"_s, service.sharedCalendarKey);
        config.setValue(u"service/calendarPassword"_s, service.calendarPassword);
        config.setValue(u"userUrl"_s, env.service().userUrl(kovela::TestEnvironment::userKey()));
        config.setValue(u"userId"_s, kovela::TestEnvironment::userSubcalendarId);
        config.sync();
        QCOMPARE(config.status(), QSettings::NoError);
    }

    RunCommand run(account.environment());
    QVERIFY(run.started());
    QVERIFY2(run.waitFor(calendarShown), qPrintable(run.output().right(3000)));
    // Some seconds on, the application still runs.
    QTest::qWait(3000);
    QVERIFY(run.running());
    QVERIFY2(!run.output().contains(u"the application has ended"_s), qPrintable(run.output().right(2000)));
    QCOMPARE(run.output().count(sandboxLine), getuid() == 0 ? 1 : 0);
}

void TestRunCommand::keepsTheChoicesForTheNextRun_data()
{
    QTest::addColumn<bool>("portTaken");
    QTest::newRow("the local service's port is free again") << false;
    QTest::newRow("another program took the port meanwhile") << true;
}

// Both local services stand in; the user chosen in one run opens in the next.
void TestRunCommand::keepsTheChoicesForTheNextRun()
{
    QFETCH(bool, portTaken);
    Account account;
    const QProcessEnvironment environment = account.environment();
    {
        RunCommand first(environment);
        QVERIFY(first.started());
        QVERIFY2(first.waitFor(u"checking dropbox"_s), qPrintable(first.output().right(3000)));
        // The application runs in the account's own environment: programs it opens get the user's folders.
        QStringList appEnvironment;
        QTRY_VERIFY((appEnvironment = first.applicationEnvironment()).size() > 0);
        for (const QString &name : {u"HOME"_s, u"XDG_RUNTIME_DIR"_s, u"XDG_CONFIG_HOME"_s, u"XDG_DATA_HOME"_s,
                                    u"XDG_CACHE_HOME"_s, u"XDG_STATE_HOME"_s}) {
            const QStringList set = appEnvironment.filter(QRegularExpression(u"^"_s + name + u"="_s));
            QCOMPARE(set,
                     environment.contains(name) ? QStringList{name + u'=' + environment.value(name)} : QStringList{});
        }
        QVERIFY(
            appEnvironment.contains(QString::fromLatin1(kovela::servicesFileVariable) + u'=' + account.servicesFile()));
    }

    // What the preferences store when the user picks the entity and a user of the local service.
    QSettings services(account.servicesFile(), QSettings::IniFormat);
    const QString base = services.value(u"service/webBaseUrl"_s).toString();
    QVERIFY2(base.startsWith(u"http://127.0.0.1:"_s), qPrintable(base));
    QVERIFY(services.contains(u"dropbox/appKey"_s));
    const QString userKey = services.value(u"service/calendarKeyPrefix"_s).toString() + u"a1b2c3d4e5f60718"_s;
    {
        QSettings config(account.configFile(), QSettings::IniFormat);
        config.setValue(u"userEntity"_s, u"QMX"_s);
        config.setValue(u"userUrl"_s, base + userKey);
        config.setValue(u"userId"_s, 11);
    }

    QTcpServer other;
    if (portTaken)
        QVERIFY(other.listen(QHostAddress::LocalHost, quint16(QUrl(base).port())));

    RunCommand second(environment);
    QVERIFY(second.started());
    QVERIFY2(second.waitFor(calendarShown), qPrintable(second.output().right(3000)));
    const QString secondBase =
        QSettings(account.servicesFile(), QSettings::IniFormat).value(u"service/webBaseUrl"_s).toString();
    QCOMPARE(secondBase == base, !portTaken);
    // The choices stay in the account's configuration, which never receives the local services' settings.
    QSettings config(account.configFile(), QSettings::IniFormat);
    QCOMPARE(config.value(u"userUrl"_s).toString(), secondBase + userKey);
    QCOMPARE(config.value(u"userEntity"_s).toString(), u"QMX"_s);
    QCOMPARE(config.childGroups(), QStringList());
}

QTEST_MAIN(TestRunCommand)
#include "tst_runcommand.moc"
