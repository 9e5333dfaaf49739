#include "ConsoleCapture.h"
#include "ContentView.h"
#include "ScriptedDialogs.h"
#include "SingleInstance.h"
#include "TestEnvironment.h"
#include "WebView.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QWebEngineView>
#include <QtTest>

using namespace kovela;
using namespace Qt::StringLiterals;

namespace {

constexpr int pageTimeout = 20000;
const QString fixtures = QStringLiteral(KOVELA_TEST_DATA "/import");

} // namespace

// Opened files reach the window's URL handler, from this launch or from a later one.
class TestImportOpen : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void openedFileIsImportedAndShownAtItsDay();
    void secondLaunchImportsIntoTheRunningWindow();

private:
    std::unique_ptr<TestEnvironment> m_env;
    std::unique_ptr<test::ScriptedDialogs> m_dialogs;
    std::unique_ptr<ContentView> m_view;
};

void TestImportOpen::init()
{
    m_env = std::make_unique<TestEnvironment>();
    m_env->signIn();
    m_dialogs = std::make_unique<test::ScriptedDialogs>();
    m_view = std::make_unique<ContentView>();
}

void TestImportOpen::cleanup()
{
    m_view.reset();
    m_dialogs.reset();
    m_env.reset();
}

void TestImportOpen::openedFileIsImportedAndShownAtItsDay()
{
    const QUrl url = QUrl::fromLocalFile(fixtures + u"/one-event.ics"_s);
    ConsoleCapture console;

    m_view->handleOpenURL(url);

    QVERIFY(console.lines().contains(u"OPEN ICS "_s + url.toString(QUrl::FullyEncoded)));
    QTRY_COMPARE(m_env->service().events().size(), 1);
    QCOMPARE(m_env->service().events().at(0).value(u"title"_s).toString(), u"∆∆∆ Revue de projet"_s);
    QTRY_COMPARE_WITH_TIMEOUT(sharedWebView()->url().query(), u"date=2024-01-15"_s, pageTimeout);
}

void TestImportOpen::secondLaunchImportsIntoTheRunningWindow()
{
    const QString program = QCoreApplication::applicationDirPath() + u"/../../app/kovela"_s;
    if (!QFileInfo::exists(program))
        QSKIP("the application is not built");
    QTemporaryDir runtime;
    const QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    SingleInstance running;
    const bool claimed = running.claim({});
    qputenv("XDG_RUNTIME_DIR", savedRuntime);
    QVERIFY(claimed);
    running.deliver({}, [this](const QUrl &url) { m_view->handleOpenURL(url); });

    QProcess second;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"XDG_RUNTIME_DIR"_s, runtime.path());
    environment.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    second.setProcessEnvironment(environment);
    // A path relative to the second launch's folder.
    second.setWorkingDirectory(fixtures);
    second.start(program, {u"one-event.ics"_s});
    QTRY_COMPARE_WITH_TIMEOUT(second.state(), QProcess::NotRunning, pageTimeout);
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);

    QTRY_COMPARE(m_env->service().events().size(), 1);
    QCOMPARE(m_dialogs->shown().size(), 1);
    QCOMPARE(m_dialogs->shown().at(0).title, u"Revue de projet"_s);
}

QTEST_MAIN(TestImportOpen)
#include "tst_importopen.moc"
