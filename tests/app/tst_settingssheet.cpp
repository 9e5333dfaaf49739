// The service's settings pages in the preferences' sheet, and what both web views do with links that leave
// the service.
#include "CalendarWebPages.h"
#include "ConsoleCapture.h"
#include "PrefView.h"
#include "PrefWebView.h"
#include "RecordingUrlOpener.h"
#include "ShownWebView.h"
#include "TestEnvironment.h"
#include "WebView.h"
#include "WindowTesting.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QHttpServer>
#include <QHttpServerResponse>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <QWindow>

#include <memory>

using namespace kovela;
using namespace Qt::StringLiterals;
using test::mouseAt;
using test::pageTimeout;
using test::pageValue;
using test::ShownView;
using test::showView;

namespace {

// Evaluates the expression in the view's page and returns it as text. The settings tests wait
// until the first element of class btn__state-green computes to display "none", after each page
// they load.
QString greenDisplay(QWebEngineView *view)
{
    return pageValue(view, u"getComputedStyle(document.getElementsByClassName('btn__state-green')[0]).display"_s)
        .toString();
}

// Start page for linksLeavingTheService. Each anchor id is a value of that test's link column.
// same, plain and blank point to a route of the service, outside points to another host, redirect
// points to a service route that answers with a redirect elsewhere, and mail is a mailto link.
const char startPage[] = "<!DOCTYPE html><html><head><title>Départ</title></head><body style='margin:0'>"
                         "<p><a id='same' href='/_nav/other'>même site</a></p>"
                         "<p><a id='outside' href='https://outside.example.com/a?b=1'>ailleurs</a></p>"
                         "<p><a id='redirect' href='/_nav/redirect'>renvoi</a></p>"
                         "<p><a id='blank' href='/_nav/other' target='_blank'>nouvelle fenêtre</a></p>"
                         "<p><a id='plain' href='/_nav/other'>même site, au clic</a></p>"
                         "<p><a id='mail' href='mailto:equipe@example.com'>courriel</a></p>"
                         "</body></html>";

// Links of every kind at fixed places (40 px apart), so that a click can find them inside any frame. Each tells
// the page above when the mouse is over it ("link <index>" in its title).
const char *const frameLinks[] = {"http://outside.example.com/h", "https://outside.example.com/s",
                                  "audit-scheme://ouvrir?x=1", "file:///etc/hostname", "mailto:equipe@example.com"};

// Places frameLinks[i] absolutely at top 40*i px, 200 by 30 px. For example, entry 2 spans y 80 to
// 110, and linksInFrames aims at 40*2+15 = 95. The onmouseover posts "link i" to the parent, whose
// message listener in the /_nav/frames page copies it into the title.
QByteArray linksPage()
{
    QByteArray html = "<!DOCTYPE html><html><body style='margin:0'>";
    for (int i = 0; i < int(std::size(frameLinks)); ++i)
        html += QByteArray("<a href='") + frameLinks[i] + "' onmouseover='parent.postMessage(\"link " +
                QByteArray::number(i) +
                "\", \"*\")' style='position:absolute;left:0;top:" + QByteArray::number(40 * i) +
                "px;width:200px;height:30px;display:block'>lien</a>";
    return html + "</body></html>";
}

// The page's script leaves for other sites on its own, again and again: by location, through a redirect of the
// service, and by new windows.
const char loopPage[] = "<!DOCTYPE html><html><head><title>Boucle</title></head><body><script>"
                        "var n = 0;"
                        "var timer = setInterval(function () {"
                        "  n++;"
                        "  if (n % 3 == 0) location.href = 'https://outside.example.com/loop?' + n;"
                        "  else if (n % 3 == 1) location.href = '/_nav/redirect';"
                        "  else window.open('https://outside.example.com/window?' + n);"
                        "  if (n == 30) { clearInterval(timer); document.title = 'Fin'; }"
                        "}, 30);"
                        "</script></body></html>";

} // namespace

// Receives what the web engine would hand to the desktop by itself, around the application's opener, for the
// schemes the pages link to.
class DesktopCatcher : public QObject
{
    Q_OBJECT
public:
    // Registers the handle slot for every scheme in schemes(), so a QDesktopServices::openUrl for
    // any of them lands in urls instead of on the desktop. The tests require urls to stay empty.
    DesktopCatcher()
    {
        for (const QString &scheme : schemes())
            QDesktopServices::setUrlHandler(scheme, this, "handle");
    }
    // Unregisters the same schemes, so nothing is routed to this object after it is gone. Only one
    // catcher should live at a time, since a second registration for a scheme replaces the first.
    ~DesktopCatcher() override
    {
        for (const QString &scheme : schemes())
            QDesktopServices::unsetUrlHandler(scheme);
    }

    // Every URL passed to handle, in arrival order.
    QList<QUrl> urls;

public Q_SLOTS:
    void handle(const QUrl &url) { urls.append(url); }

private:
    // The schemes that frameLinks and startPage use, including the custom audit-scheme and file.
    static QStringList schemes() { return {u"http"_s, u"https"_s, u"mailto"_s, u"audit-scheme"_s, u"file"_s}; }
};

class TestSettingsSheet : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void sheetShowsTheSettingsPages();
    void failedLoadLeavesTheModel();
    void linksLeavingTheService_data();
    void linksLeavingTheService();
    void linksInFrames_data();
    void linksInFrames();
    void scriptLeavingInALoop_data();
    void scriptLeavingInALoop();
    void settingsShareTheCalendarSession();

private:
    // Given to setWebStoragePathForTesting in initTestCase, ahead of creating the environment.
    QTemporaryDir m_webStorage;
    // Second server on another loopback port. Its copy of the links page is the cross-origin
    // frame, since another port makes another origin.
    QHttpServer m_otherSite;
    quint16 m_otherPort = 0;
    // Holds the service whose routes the pages come from. It is reset in cleanupTestCase, while
    // qExec is still running.
    std::unique_ptr<TestEnvironment> m_env;
};

void TestSettingsSheet::initTestCase()
{
    QVERIFY(m_webStorage.isValid());
    setWebStoragePathForTesting(m_webStorage.path());
    m_env = std::make_unique<TestEnvironment>();
    // Puts the calendar's pages on the service. The /_nav routes below are added to the same
    // server, so every test page shares the service's origin.
    CalendarWebPages::install(m_env->service());
    QHttpServer &server = m_env->service().httpServer();
    server.route(u"/_nav/page"_s,
                 [] { return QHttpServerResponse("text/html; charset=utf-8", QByteArray(startPage)); });
    server.route(u"/_nav/other"_s, [] {
        return QHttpServerResponse("text/html; charset=utf-8",
                                   QByteArray("<!DOCTYPE html><title>Autre</title><p>autre</p>"));
    });
    server.route(u"/_nav/redirect"_s, [] {
        // A 302 whose Location is another host. The redirect link and every third step of loopPage
        // go through it.
        QHttpServerResponse response(QHttpServerResponse::StatusCode::Found);
        response.addHeader("Location", "https://outside.example.com/r");
        return response;
    });
    server.route(u"/_nav/links"_s, [] { return QHttpServerResponse("text/html; charset=utf-8", linksPage()); });
    server.route(u"/_nav/loop"_s, [] { return QHttpServerResponse("text/html; charset=utf-8", QByteArray(loopPage)); });
    // Another origin: the same host on another port.
    m_otherSite.route(u"/_nav/links"_s, [] { return QHttpServerResponse("text/html; charset=utf-8", linksPage()); });
    // Port 0 lets the system pick a free port. listen returns the one chosen, or 0 on failure,
    // which the next line rejects.
    m_otherPort = m_otherSite.listen(QHostAddress::LocalHost, 0);
    QVERIFY(m_otherPort != 0);
    // Ready a second after both frames loaded: the engine drops clicks on a frame that has just appeared (a guard
    // against click-jacking).
    server.route(u"/_nav/frames"_s, [this] {
        // %1 is the frame's source and %2 its left edge. Frames sit at x 0 and x 300, 250 px wide,
        // so a click at left+20 always lands inside the intended frame.
        const QString frame = u"<iframe src='%1' style='position:absolute;left:%2px;top:0;width:250px;height:220px;"
                              "border:0' onload='loaded()'></iframe>"_s;
        return QHttpServerResponse(
            "text/html; charset=utf-8",
            (u"<!DOCTYPE html><html><head><title>Cadres</title></head><body style='margin:0'><script>var count = 0;"
             "function loaded() { if (++count == 2) setTimeout(function () { document.title = 'Prêts'; }, 1000); }"
             "addEventListener('message', function (e) { document.title = e.data; });</script>"_s +
             frame.arg(u"/_nav/links"_s).arg(0) +
             frame.arg(u"http://127.0.0.1:%1/_nav/links"_s.arg(m_otherPort)).arg(300) + u"</body></html>"_s)
                .toUtf8());
    });
}

void TestSettingsSheet::cleanupTestCase()
{
    m_env.reset();
}

void TestSettingsSheet::sheetShowsTheSettingsPages()
{
    test::RecordingUrlOpener opener;
    bool needReload = false;
    const Binding<bool> reload{[&] { return needReload; }, [&](const bool &value) { needReload = value; }};
    QWidget window;
    // The window parents the view and deletes it.
    auto *view = new PrefView({}, {u"QMX"_s, u"BZK"_s}, reload, reload, false, QString(), QString(), true, &window);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    // Prefix of every settings page URL. The base already ends with a slash, so the key follows it
    // directly.
    const QString settingsUrl = m_env->service().webBaseUrl() + m_env->service().sharedCalendarKey();
    // Two passes show that a second opening returns to the general page, although the first pass
    // ended on the sharing page.
    for (int opening = 0; opening < 2; ++opening) {
        view->findChild<QAbstractButton *>(u"openSettings"_s)->click();
        QVERIFY(view->GoToAdmin());
        QDialog *sheet = view->settingsDialog();
        QVERIFY(sheet);
        QCOMPARE(sheet->windowModality(), Qt::WindowModal);
        auto *web = sheet->findChild<PrefWebView *>();
        QVERIFY(web);
        QCOMPARE(web->size(), QSize(900, 700));
        // The sheet has its own page but the shared view's profile, so both use one cookie store.
        // settingsShareTheCalendarSession relies on this.
        QVERIFY(web->webView()->page() != sharedWebView()->page());
        QCOMPARE(web->webView()->page()->profile(), sharedWebView()->page()->profile());
        WebViewModel *model = web->model();
        // Each opening starts from the general page, whatever was shown before.
        QTRY_COMPARE_WITH_TIMEOUT(model->pageTitle(), u"Paramètres - Kovela"_s, pageTimeout);
        QVERIFY(model->didFinishLoading());
        QCOMPARE(model->link(), settingsUrl + u"/settings/general/list"_s);
        QTRY_COMPARE_WITH_TIMEOUT(greenDisplay(web->webView()), u"none"_s, pageTimeout);

        // The page's own link to the second page is followed inside the sheet, and styled again.
        pageValue(web->webView(), u"document.getElementById('settings-sharing').click()"_s);
        QTRY_COMPARE_WITH_TIMEOUT(model->pageTitle(), u"Partage - Kovela"_s, pageTimeout);
        QCOMPARE(model->link(), settingsUrl + u"/settings/general/sharing"_s);
        QTRY_COMPARE_WITH_TIMEOUT(greenDisplay(web->webView()), u"none"_s, pageTimeout);

        // The help site is not the service: the browser gets it, the sheet stays.
        opener.opened.clear();
        test::hoveredLink(web->webView());
        test::clickElement(web->webView(), u"settings-help"_s);
        QTRY_COMPARE_WITH_TIMEOUT(opener.opened, QList<QUrl>{QUrl(u"https://aide.example.com/kovela/parametres"_s)},
                                  pageTimeout);
        // The view's URL is unchanged: the help link was handed over, not loaded.
        QCOMPARE(web->webView()->url().toString(), settingsUrl + u"/settings/general/sharing"_s);

        sheet->findChild<QAbstractButton *>(u"closeSettings"_s)->click();
        // GoToAdmin turns false at once, while the dialog itself disappears only later, hence the
        // QTRY.
        QVERIFY(!view->GoToAdmin());
        QTRY_VERIFY(!view->settingsDialog());
    }
}

void TestSettingsSheet::failedLoadLeavesTheModel()
{
    // Connecting to loopback port 1 fails, so loadFinished reports false.
    WebViewModel model(u"http://127.0.0.1:1/settings"_s); // nothing listens there
    PrefWebView web(&model);
    QSignalSpy finished(web.webView(), &QWebEngineView::loadFinished);
    QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty(), pageTimeout);
    // First argument of the first emission: the ok flag.
    QCOMPARE(finished.first().first().toBool(), false);
    // A failed load sets neither the finished flag nor the title, and link keeps the requested
    // URL.
    QVERIFY(!model.didFinishLoading());
    QCOMPARE(model.pageTitle(), QString());
    QCOMPARE(model.link(), u"http://127.0.0.1:1/settings"_s);
}

// Nine rows for each kind of view. A link leaving the service reaches the opener only when the
// mouse clicks it; the same link clicked by script is dropped and the page stays on Départ. A
// same-site link is followed either way. A user's new-window link hands the service URL to the
// browser. The mail link opens nothing, through the opener or the desktop.
void TestSettingsSheet::linksLeavingTheService_data()
{
    QTest::addColumn<bool>("shared");    // the calendar's shared view, else a settings view
    QTest::addColumn<QString>("link");   // the id of the link
    QTest::addColumn<bool>("mouse");     // clicked by the user, else by the page's script
    QTest::addColumn<QString>("opened"); // what the browser gets ({base}: the service's web base); empty: nothing
    QTest::addColumn<QString>("title");  // the page shown afterwards

    for (const bool shared : {true, false}) {
        const char *view = shared ? "shared view: " : "settings view: ";
        QTest::addRow("%ssame site", view) << shared << u"same"_s << false << QString() << u"Autre"_s;
        QTest::addRow("%sother site", view)
            << shared << u"outside"_s << true << u"https://outside.example.com/a?b=1"_s << u"Départ"_s;
        QTest::addRow("%sother site without the user", view)
            << shared << u"outside"_s << false << QString() << u"Départ"_s;
        QTest::addRow("%sredirect to another site", view)
            << shared << u"redirect"_s << true << u"https://outside.example.com/r"_s << u"Départ"_s;
        QTest::addRow("%sredirect to another site without the user", view)
            << shared << u"redirect"_s << false << QString() << u"Départ"_s;
        QTest::addRow("%snew window", view) << shared << u"blank"_s << true << u"{base}_nav/other"_s << u"Départ"_s;
        QTest::addRow("%snew window without the user", view)
            << shared << u"blank"_s << false << QString() << u"Départ"_s;
        QTest::addRow("%ssame site by the user", view) << shared << u"plain"_s << true << QString() << u"Autre"_s;
        QTest::addRow("%smail link by the user", view) << shared << u"mail"_s << true << QString() << u"Départ"_s;
    }
}

void TestSettingsSheet::linksLeavingTheService()
{
    QFETCH(bool, shared);
    QFETCH(QString, link);
    QFETCH(bool, mouse);
    QFETCH(QString, opened);
    QFETCH(QString, title);
    // For example "{base}_nav/other" becomes the service's base followed by _nav/other.
    opened.replace(u"{base}"_s, m_env->service().webBaseUrl());

    ShownView shown;
    // Shows the start page in the shared or a fresh settings view and waits for its title. A
    // failure there is recorded, so the test stops.
    showView(shown, shared, QUrl(m_env->service().webBaseUrl() + u"_nav/page"_s), u"Départ"_s);
    if (QTest::currentTestFailed())
        return;
    QWebEngineView *view = shown.view;

    test::RecordingUrlOpener opener;
    DesktopCatcher catcher;
    if (mouse)
        test::clickElement(view, link, opened.isEmpty()); // what stays needs no rest
    else
        pageValue(view, u"document.getElementById('"_s + link + u"').click()"_s);
    // Only the same-site rows change title. The others are checked by the final QCOMPARE once the
    // open has been waited for.
    if (title != u"Départ")
        QTRY_COMPARE_WITH_TIMEOUT(view->title(), title, pageTimeout);
    if (opened.isEmpty()) {
        // Nothing would end a wait here, so a fixed half second gives a late open time to appear
        // before asserting that none came.
        QTest::qWait(500);
        QVERIFY(opener.opened.isEmpty());
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(opener.opened, QList<QUrl>{QUrl(opened)}, pageTimeout);
    }
    QCOMPARE(view->title(), title);
    // Nothing reaches the desktop around the opener.
    QVERIFY(catcher.urls.isEmpty());
}

// 2 views × 2 frames × 5 links = 20 rows. Only entries 0 and 1, the http and https links, reach
// the browser, from either frame. The custom scheme, file and mailto entries reach nothing.
void TestSettingsSheet::linksInFrames_data()
{
    QTest::addColumn<bool>("shared"); // the calendar's shared view, else a settings view
    QTest::addColumn<int>("left");    // where the frame is: 0 the service's own page, 300 another site's
    QTest::addColumn<int>("link");    // which of frameLinks the user clicks
    QTest::addColumn<bool>("opened"); // whether the browser gets the link

    for (const bool shared : {true, false}) {
        for (const int left : {0, 300}) {
            for (int link = 0; link < int(std::size(frameLinks)); ++link) {
                QTest::addRow("%s, %s frame: %s", shared ? "shared view" : "settings view",
                              left == 0 ? "same-origin" : "cross-origin", frameLinks[link])
                    << shared << left << link << (link < 2);
            }
        }
    }
}

void TestSettingsSheet::linksInFrames()
{
    QFETCH(bool, shared);
    QFETCH(int, left);
    QFETCH(int, link);
    QFETCH(bool, opened);

    ShownView shown;
    const QUrl start(m_env->service().webBaseUrl() + u"_nav/frames"_s);
    showView(shown, shared, start, u"Prêts"_s);
    if (QTest::currentTestFailed())
        return;

    test::RecordingUrlOpener opener;
    DesktopCatcher catcher;
    // Move onto the link until the frame tells it is under the pointer, and the engine too for a web link, then
    // click.
    const QPoint at(left + 20, 40 * link + 15);
    const QUrl target(QString::fromLatin1(frameLinks[link]));
    // Each retry moves the pointer again without pressing. The frame must have reported this link
    // in the title, and for links that open, the engine's hovered link must also equal the target,
    // before the click counts.
    const auto hovered = [&] {
        mouseAt(shown.view, at, false);
        return shown.view->title() == u"link %1"_s.arg(link) && (!opened || test::hoveredLink(shown.view) == target);
    };
    QTRY_VERIFY_WITH_TIMEOUT(hovered(), pageTimeout);
    mouseAt(shown.view, at, true);
    if (opened) {
        QTRY_COMPARE_WITH_TIMEOUT(opener.opened, QList<QUrl>{target}, pageTimeout);
    } else {
        QTest::qWait(500);
        QVERIFY(opener.opened.isEmpty());
    }
    // A further 200 ms, then an exact count, so a second delivery of the same click would fail the
    // test.
    QTest::qWait(200);
    QCOMPARE(opener.opened.size(), opened ? 1 : 0);
    QVERIFY(catcher.urls.isEmpty());
    // The top page stays where it was, whichever frame and link were clicked.
    QCOMPARE(shown.view->url(), start);
}

void TestSettingsSheet::scriptLeavingInALoop_data()
{
    QTest::addColumn<bool>("shared");
    QTest::addRow("shared view") << true;
    QTest::addRow("settings view") << false;
}

// The loop page sets its title to Fin only after 30 steps in the same document, so reaching Fin
// shows that no location change, redirect or new window took it away. Nothing may reach the opener
// or the desktop. Exactly one console line may contain "refused", and it names only the other
// site's origin, without path or query.
void TestSettingsSheet::scriptLeavingInALoop()
{
    QFETCH(bool, shared);
    test::RecordingUrlOpener opener;
    DesktopCatcher catcher;
    ConsoleCapture console;
    ShownView shown;
    showView(shown, shared, QUrl(m_env->service().webBaseUrl() + u"_nav/loop"_s), u"Fin"_s);
    if (QTest::currentTestFailed())
        return;
    // Leaves time for any late window or navigation to surface before the checks.
    QTest::qWait(500);
    QVERIFY(opener.opened.isEmpty());
    QVERIFY(catcher.urls.isEmpty());
    QCOMPARE(console.lines().filter(u"refused"_s),
             QStringList{u"Navigation not started by the user refused: https://outside.example.com"_s});
}

void TestSettingsSheet::settingsShareTheCalendarSession()
{
    // Ends the existing sessions, so the first load below shows the password form instead of the
    // calendar.
    CalendarWebPages::install(m_env->service())->endSessions();
    const QString calendarUrl = m_env->service().webBaseUrl() + m_env->service().sharedCalendarKey();
    {
        // The service asks for its password in the sheet; the session it opens there holds everywhere.
        ShownView sheet;
        // false means a settings view, the same kind the sheet uses.
        showView(sheet, false, QUrl(calendarUrl), u"Ouvrir - Kovela"_s);
        QCOMPARE(sheet.view->page()->profile(), sharedWebView()->page()->profile());
        // Fills in the environment's password and submits the form by script.
        pageValue(sheet.view, u"document.getElementById('form_password').value = '%1';"
                              "document.getElementsByClassName('btn__green-primary')[0].click()"_s.arg(
                                  m_env->service().calendarPassword()));
        QTRY_COMPARE_WITH_TIMEOUT(sheet.view->title(), u"Calendrier - Kovela"_s, pageTimeout);
    }
    {
        // A new settings view, made after the first is gone, lands directly on the calendar, so
        // the session outlived its view.
        ShownView reopened;
        showView(reopened, false, QUrl(calendarUrl), u"Calendrier - Kovela"_s);
    }
    ShownView calendar;
    // The shared view sees the same session through the shared profile.
    showView(calendar, true, QUrl(calendarUrl), u"Calendrier - Kovela"_s);
}

int main(int argc, char *argv[])
{
    // Qt WebEngine needs this attribute set before the QApplication is constructed.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    TestSettingsSheet test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_settingssheet.moc"
