// The service's settings pages in the preferences' sheet, and what both web views do with links that leave
// the service.
#include "CalendarWebPages.h"
#include "PrefView.h"
#include "PrefWebView.h"
#include "RecordingUrlOpener.h"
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
#include <QWebEngineView>

#include <memory>

using namespace kovela;
using namespace Qt::StringLiterals;
using test::pageTimeout;
using test::pageValue;

namespace {

QString greenDisplay(QWebEngineView *view)
{
    return pageValue(view, u"getComputedStyle(document.getElementsByClassName('btn__state-green')[0]).display"_s)
        .toString();
}

const char startPage[] = "<!DOCTYPE html><html><head><title>Départ</title></head><body style='margin:0'>"
                         "<p><a id='same' href='/_nav/other'>même site</a></p>"
                         "<p><a id='outside' href='https://outside.example.com/a?b=1'>ailleurs</a></p>"
                         "<p><a id='redirect' href='/_nav/redirect'>renvoi</a></p>"
                         "<p><a id='blank' href='/_nav/other' target='_blank'>nouvelle fenêtre</a></p>"
                         "<p><a id='plain' href='/_nav/other'>même site, au clic</a></p>"
                         "<p><a id='mail' href='mailto:equipe@example.com'>courriel</a></p>"
                         "</body></html>";

} // namespace

// Receives what the web engine would hand to the desktop's mail program by itself.
class MailCatcher : public QObject
{
    Q_OBJECT
public Q_SLOTS:
    void handle(const QUrl &url) { urls.append(url); }

public:
    QList<QUrl> urls;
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

private:
    QTemporaryDir m_webStorage;
    std::unique_ptr<TestEnvironment> m_env;
};

void TestSettingsSheet::initTestCase()
{
    QVERIFY(m_webStorage.isValid());
    setWebStoragePathForTesting(m_webStorage.path());
    m_env = std::make_unique<TestEnvironment>();
    CalendarWebPages::install(m_env->service());
    QHttpServer &server = m_env->service().httpServer();
    server.route(u"/_nav/page"_s,
                 [] { return QHttpServerResponse("text/html; charset=utf-8", QByteArray(startPage)); });
    server.route(u"/_nav/other"_s, [] {
        return QHttpServerResponse("text/html; charset=utf-8",
                                   QByteArray("<!DOCTYPE html><title>Autre</title><p>autre</p>"));
    });
    server.route(u"/_nav/redirect"_s, [] {
        QHttpServerResponse response(QHttpServerResponse::StatusCode::Found);
        response.addHeader("Location", "https://outside.example.com/r");
        return response;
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
    auto *view = new PrefView({}, {u"QMX"_s, u"BZK"_s}, reload, reload, false, QString(), QString(), true, &window);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    const QString settingsUrl = m_env->service().webBaseUrl() + m_env->service().sharedCalendarKey();
    for (int opening = 0; opening < 2; ++opening) {
        view->findChild<QAbstractButton *>(u"openSettings"_s)->click();
        QVERIFY(view->GoToAdmin());
        QDialog *sheet = view->settingsDialog();
        QVERIFY(sheet);
        QCOMPARE(sheet->windowModality(), Qt::WindowModal);
        auto *web = sheet->findChild<PrefWebView *>();
        QVERIFY(web);
        QCOMPARE(web->size(), QSize(900, 700));
        QVERIFY(web->webView()->page() != sharedWebView()->page());
        QVERIFY(web->webView()->page()->profile() != sharedWebView()->page()->profile());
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
        pageValue(web->webView(), u"document.getElementById('settings-help').click()"_s);
        QTRY_COMPARE_WITH_TIMEOUT(opener.opened, QList<QUrl>{QUrl(u"https://aide.example.com/kovela/parametres"_s)},
                                  pageTimeout);
        QCOMPARE(web->webView()->url().toString(), settingsUrl + u"/settings/general/sharing"_s);

        sheet->findChild<QAbstractButton *>(u"closeSettings"_s)->click();
        QVERIFY(!view->GoToAdmin());
        QTRY_VERIFY(!view->settingsDialog());
    }
}

void TestSettingsSheet::failedLoadLeavesTheModel()
{
    WebViewModel model(u"http://127.0.0.1:1/settings"_s); // nothing listens there
    PrefWebView web(&model);
    QSignalSpy finished(web.webView(), &QWebEngineView::loadFinished);
    QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty(), pageTimeout);
    QCOMPARE(finished.first().first().toBool(), false);
    QVERIFY(!model.didFinishLoading());
    QCOMPARE(model.pageTitle(), QString());
    QCOMPARE(model.link(), u"http://127.0.0.1:1/settings"_s);
}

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
            << shared << u"outside"_s << false << u"https://outside.example.com/a?b=1"_s << u"Départ"_s;
        QTest::addRow("%sredirect to another site", view)
            << shared << u"redirect"_s << false << u"https://outside.example.com/r"_s << u"Départ"_s;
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
    opened.replace(u"{base}"_s, m_env->service().webBaseUrl());
    const QUrl start(m_env->service().webBaseUrl() + u"_nav/page"_s);

    WebViewModel model(start.toString());
    std::unique_ptr<PrefWebView> settings;
    QWebEngineView *view = nullptr;
    if (shared) {
        view = sharedWebView();
        QSignalSpy finished(view, &QWebEngineView::loadFinished);
        loadInSharedWebView(start);
        QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty(), pageTimeout);
    } else {
        settings = std::make_unique<PrefWebView>(&model);
        view = settings->webView();
    }
    QWidget *window = shared ? static_cast<QWidget *>(view) : settings.get();
    window->resize(600, 400);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QTRY_COMPARE_WITH_TIMEOUT(view->title(), u"Départ"_s, pageTimeout);

    test::RecordingUrlOpener opener;
    MailCatcher catcher;
    QDesktopServices::setUrlHandler(u"mailto"_s, &catcher, "handle");
    QSignalSpy finished(view, &QWebEngineView::loadFinished);
    if (mouse) {
        const QVariantList box =
            pageValue(view, u"(function () { var r = document.getElementById('"_s + link +
                                u"').getBoundingClientRect(); return [r.x + 5, r.y + r.height / 2]; })()"_s)
                .toList();
        QCOMPARE(box.size(), 2);
        const QPoint at(box.at(0).toInt(), box.at(1).toInt());
        QWidget *target = view->focusProxy() ? view->focusProxy() : view;
        QTest::mouseMove(target, at);
        QTest::mouseClick(target, Qt::LeftButton, {}, at);
    } else {
        pageValue(view, u"document.getElementById('"_s + link + u"').click()"_s);
    }
    if (title != u"Départ")
        QTRY_COMPARE_WITH_TIMEOUT(view->title(), title, pageTimeout);
    if (opened.isEmpty()) {
        QTest::qWait(500);
        QVERIFY(opener.opened.isEmpty());
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(opener.opened, QList<QUrl>{QUrl(opened)}, pageTimeout);
    }
    QCOMPARE(view->title(), title);
    QDesktopServices::unsetUrlHandler(u"mailto"_s);
    // Nothing reaches the desktop around the opener: other schemes are dropped.
    QVERIFY(catcher.urls.isEmpty());
    if (shared)
        view->hide();
}

int main(int argc, char *argv[])
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    TestSettingsSheet test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_settingssheet.moc"
