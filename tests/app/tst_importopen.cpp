/*
 * Checks that a calendar file opened in the main window's content view is imported into the test
 * service and the day of its event is shown. init builds a signed-in TestEnvironment, then the
 * scripted dialogs, then a new MainWindow, and cleanup tears them down in the reverse order. One
 * case rebuilds the environment with no service and a stored configuration, and checks that the
 * import stops at a single alert. Another starts the built application as a second process that
 * hands its arguments to a SingleInstance claimed in this process. It then checks that the window
 * is raised before each dialog appears.
 */
#include "ConsoleCapture.h"
#include "ContentView.h"
#include "Defaults.h"
#include "MainWindow.h"
#include "ScriptedDialogs.h"
#include "SingleInstance.h"
#include "TestEnvironment.h"
#include "WebView.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QtTest>

using namespace kovela;
using namespace Qt::StringLiterals;

namespace {

// Milliseconds allowed for the shared web view to load a page, for the second process to end and
// for the window to come to the front.
constexpr int pageTimeout = 20000;
// KOVELA_TEST_DATA must expand to a string literal, since it is joined at compile time with the
// subfolder that holds the .ics fixtures.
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
    void incompleteConfigurationImportsNothing();
    void secondLaunchBringsTheWindowBack_data();
    void secondLaunchBringsTheWindowBack();

private:
    std::unique_ptr<TestEnvironment> m_env;
    std::unique_ptr<test::ScriptedDialogs> m_dialogs;
    std::unique_ptr<MainWindow> m_window;
    // Borrowed from m_window; cleanup clears it before the window that owns it is destroyed.
    ContentView *m_view = nullptr;
};

void TestImportOpen::init()
{
    m_env = std::make_unique<TestEnvironment>();
    m_env->signIn();
    m_dialogs = std::make_unique<test::ScriptedDialogs>();
    m_window = std::make_unique<MainWindow>();
    m_view = m_window->contentView();
}

void TestImportOpen::cleanup()
{
    // The order reverses init: the view pointer first, then the window, and only then the dialogs
    // and environment the window was built against.
    m_view = nullptr;
    m_window.reset();
    m_dialogs.reset();
    m_env.reset();
}

void TestImportOpen::openedFileIsImportedAndShownAtItsDay()
{
    const QUrl url = QUrl::fromLocalFile(fixtures + u"/one-event.ics"_s);
    ConsoleCapture console;

    // Called directly, as the desktop would open a file; the console line checked next shows the
    // URL took the .ics branch, written fully encoded.
    m_view->handleOpenURL(url);

    QVERIFY(console.lines().contains(u"OPEN ICS "_s + url.toString(QUrl::FullyEncoded)));
    // The import completes after this call returns, so QTRY waits for the service to hold the
    // single event of the fixture.
    QTRY_COMPARE(m_env->service().events().size(), 1);
    QCOMPARE(m_env->service().events().at(0).value(u"title"_s).toString(), u"∆∆∆ Revue de projet"_s);
    // The shared web view is then sent to the event's day, carried as its only query item; loading
    // is slow, hence the longer timeout.
    QTRY_COMPARE_WITH_TIMEOUT(sharedWebView()->url().query(), u"date=2024-01-15"_s, pageTimeout);
}

// As when the desktop starts Kovela for an invitation while the run command's local services are gone.
void TestImportOpen::incompleteConfigurationImportsNothing()
{
    // The window goes before the environment it was built on, and the environment is then rebuilt
    // with Service::none.
    m_window.reset();
    m_env.reset();
    m_env = std::make_unique<TestEnvironment>(TestEnvironment::Service::none);
    const QUrl stale(u"http://127.0.0.1:9/"_s + TestEnvironment::userKey());
    // The user URL and id are stored before the window is built, so the new window starts from
    // this configuration.
    setUserUrl(stale.toString());
    setUserId(TestEnvironment::userSubcalendarId);
    ConsoleCapture console;

    m_window = std::make_unique<MainWindow>();
    m_view = m_window->contentView();
    m_view->handleOpenURL(QUrl::fromLocalFile(fixtures + u"/one-event.ics"_s));

    // Exactly one dialog, an alert, and no ADD/MODIFY line on the console: nothing reached the
    // service and no confirmation was asked.
    QCOMPARE(m_dialogs->shown().size(), 1);
    const auto &shown = m_dialogs->shown().constFirst();
    QCOMPARE(shown.kind, test::ScriptedDialogs::Kind::alert);
    QCOMPARE(shown.title, u"Fichier non importé"_s);
    QCOMPARE(shown.message, u"« one-event.ics » n'a pas été importé : la configuration du service est incomplète."_s);
    QVERIFY(console.lines().filter(u"ADD/MODIFY"_s).isEmpty());
    // A load is requested at once; none was, so no error page of the engine stands behind the alert.
    QVERIFY(sharedWebView()->page()->requestedUrl() != stale);
}

void TestImportOpen::secondLaunchBringsTheWindowBack_data()
{
    // arguments are passed to the second launch; dialogTitles lists the dialogs expected in this
    // window, one per imported event, so its size is also the number of events expected in the
    // service.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("dialogTitles");
    QTest::newRow("no file") << QStringList() << QStringList();
    // A path relative to the second launch's folder.
    QTest::newRow("a file") << QStringList{u"one-event.ics"_s} << QStringList{u"Revue de projet"_s};
}

void TestImportOpen::secondLaunchBringsTheWindowBack()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, dialogTitles);
    // The application is looked for relative to this test's binary; the case is skipped rather
    // than failed when it has not been built.
    const QString program = QCoreApplication::applicationDirPath() + u"/../../app/kovela"_s;
    if (!QFileInfo::exists(program))
        QSKIP("the application is not built");

    // The window is minimised and another one has the keyboard.
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    QWidget other;
    other.show();
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    m_window->showMinimized();
    QTRY_VERIFY(m_window->isMinimized());
    // True only when the window is not minimised and has the keyboard.
    const auto inFront = [this] { return !m_window->isMinimized() && m_window->isActiveWindow(); };
    QList<bool> inFrontAtDialog;
    // Each dialog, as it is shown, waits up to pageTimeout for the window to be in front and
    // records the result, so the check holds at the dialog's moment and not only at the end.
    m_dialogs->setOnShown(
        [&](const test::ScriptedDialogs::Shown &) { inFrontAtDialog.append(QTest::qWaitFor(inFront, pageTimeout)); });

    QTemporaryDir runtime;
    const QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR");
    // XDG_RUNTIME_DIR points to a fresh folder only while claim picks its socket folder, and is
    // restored right after; the second process gets the same folder so both use the same socket.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    SingleInstance running;
    const bool claimed = running.claim({});
    qputenv("XDG_RUNTIME_DIR", savedRuntime);
    QVERIFY(claimed);
    // Later launches' URLs go to the window's openUrls; this launch delivers no URLs of its own.
    running.deliver({}, [this](const QList<QUrl> &urls) { m_window->openUrls(urls); });

    QProcess second;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"XDG_RUNTIME_DIR"_s, runtime.path());
    // The offscreen platform lets the second launch run without a display.
    environment.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    second.setProcessEnvironment(environment);
    // The relative argument "one-event.ics" resolves against this folder to the fixture.
    second.setWorkingDirectory(fixtures);
    second.start(program, arguments);
    // The second launch must hand over and exit on its own with code 0, not stay open as another
    // window.
    QTRY_COMPARE_WITH_TIMEOUT(second.state(), QProcess::NotRunning, pageTimeout);
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);

    QTRY_VERIFY_WITH_TIMEOUT(inFront(), pageTimeout);
    // With no file there are no events and no dialogs; with one file, one event and one dialog
    // titled after it.
    QTRY_COMPARE(m_env->service().events().size(), dialogTitles.size());
    QStringList titles;
    for (const auto &dialog : m_dialogs->shown())
        titles.append(dialog.title);
    QCOMPARE(titles, dialogTitles);
    // Every dialog found the window in front within the wait.
    QCOMPARE(inFrontAtDialog, QList<bool>(dialogTitles.size(), true));
}

QTEST_MAIN(TestImportOpen)
#include "tst_importopen.moc"
