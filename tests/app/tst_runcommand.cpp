// The README's run command, as typed on a fresh account that has chosen its user: it sets up, builds, starts the
// local Dropbox service and shows the calendar, also as root.
#include "CalendarWebPages.h"
#include "TestEnvironment.h"

#include <QDir>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Set-up and an up-to-date build come first.
constexpr int startTimeout = 200000;
const QString sandboxLine = u"run: running as root, so the web engine's sandbox is off"_s;

} // namespace

class TestRunCommand : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void showsTheCalendarAndKeepsRunning();
};

void TestRunCommand::showsTheCalendarAndKeepsRunning()
{
    const QString root = QStringLiteral(KOVELA_SOURCE_DIR);
    // The run command builds in <source>/build: only that build is the one it starts.
    if (QDir(QCoreApplication::applicationDirPath()).canonicalPath() !=
        QDir(root + u"/build/tests/app"_s).canonicalPath())
        QSKIP("this build is not the run command's own build folder");
    if (QFile::exists(u"/etc/xdg/Sorbel/Kovela.conf"_s))
        QSKIP("the machine has a service configuration of its own");

    // A fresh account (no web profile, no running instance) whose configuration names this test's calendar
    // service and a user of it.
    kovela::TestEnvironment env;
    kovela::CalendarWebPages::install(env.service());
    env.signIn();
    QTemporaryDir home;
    {
        QSettings config(home.filePath(u".config/Sorbel/Kovela.conf"_s), QSettings::IniFormat);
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
    QVERIFY(QDir(home.path()).mkdir(u"run"_s));
    QVERIFY(QFile::setPermissions(home.filePath(u"run"_s),
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *name :
         {"QTWEBENGINE_DISABLE_SANDBOX", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "QT_QPA_PLATFORM"})
        environment.remove(QString::fromLatin1(name));
    environment.insert(u"HOME"_s, home.path());
    environment.insert(u"XDG_RUNTIME_DIR"_s, home.filePath(u"run"_s));

    QProcess run;
    run.setProcessEnvironment(environment);
    run.setProcessChannelMode(QProcess::MergedChannels);
    // Its own process group, so the application and the services end with it.
    run.setChildProcessModifier([] { ::setsid(); });
    QString output;
    connect(&run, &QProcess::readyRead, this, [&] { output += QString::fromUtf8(run.readAll()); });
    run.start(u"bash"_s, {root + u"/scripts/run.sh"_s});
    QVERIFY(run.waitForStarted());
    const pid_t group = pid_t(run.processId());
    QVERIFY(group > 0);
    const auto stop = qScopeGuard([&run, group] {
        ::kill(-group, SIGTERM);
        if (!run.waitForFinished(30000))
            ::kill(-group, SIGKILL);
    });

    const QString calendarShown = u"\ntitle : Calendrier - Kovela\n"_s;
    QTRY_VERIFY_WITH_TIMEOUT(output.contains(calendarShown) || run.state() != QProcess::Running, startTimeout);
    output += QString::fromUtf8(run.readAll());
    QVERIFY2(output.contains(calendarShown), qPrintable(output.right(3000)));
    // Some seconds on, the application still runs.
    QTest::qWait(3000);
    QCOMPARE(run.state(), QProcess::Running);
    QVERIFY2(!output.contains(u"the application has ended"_s), qPrintable(output.right(2000)));
    QCOMPARE(output.count(sandboxLine), getuid() == 0 ? 1 : 0);
}

QTEST_MAIN(TestRunCommand)
#include "tst_runcommand.moc"
