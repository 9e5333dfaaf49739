// Which navigations of a page with frames reach the user's browser: only the one the user started, on the link
// pressed, whichever frame it is in; never a frame's own script, nor a late redirect of it.
#include "ConsoleCapture.h"
#include "RecordingUrlOpener.h"
#include "ServiceOriginPage.h"
#include "ShownWebView.h"
#include "TestEnvironment.h"
#include "WindowTesting.h"

#include <QApplication>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>

#include <memory>

using namespace kovela;
using namespace Qt::StringLiterals;
using test::pageTimeout;
using test::pageValue;
using test::ShownView;

namespace {

// Answers every request with a redirect to location, but only when released: until then the request hangs, as
// on a slow server.
class HeldRedirectServer : public QTcpServer
{
public:
    explicit HeldRedirectServer(const QByteArray &location)
        : m_answer("HTTP/1.1 302 Found\r\nLocation: " + location + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n")
    {
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = nextPendingConnection())
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
        });
    }

    int requestCount() const { return m_requestCount; }
    // Answers the requests held so far.
    void release()
    {
        for (QTcpSocket *socket : std::as_const(m_held))
            socket->write(m_answer);
        m_held.clear();
    }

private:
    void read(QTcpSocket *socket)
    {
        // One request a connection: the answer closes it.
        QByteArray &received = m_received[socket];
        const bool seen = received.contains("\r\n\r\n");
        received += socket->readAll();
        if (seen || !received.contains("\r\n\r\n"))
            return;
        ++m_requestCount;
        m_held.append(socket);
    }

    QByteArray m_answer;
    QHash<QTcpSocket *, QByteArray> m_received;
    QList<QTcpSocket *> m_held;
    int m_requestCount = 0;
};

QHttpServerResponse html(const QString &body)
{
    return QHttpServerResponse(
        "text/html; charset=utf-8",
        (u"<!DOCTYPE html><html><body style='margin:0'>"_s + body + u"</body></html>"_s).toUtf8());
}

// Polling frames tick at this pace, a bounded number of times.
constexpr int tickMs = 200;
constexpr int tickCount = 150;

// Where the user clicks in the main page.
const QPoint plainText(15, 20);

} // namespace

class TestFrameNavigation : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();
    void frameScriptAfterAClickElsewhere_data();
    void frameScriptAfterAClickElsewhere();
    void userLinkAmongPollingFrames_data();
    void userLinkAmongPollingFrames();
    void heldRedirectOfAFrame_data();
    void heldRedirectOfAFrame();
    void redirectOfTheUsersLink_data();
    void redirectOfTheUsersLink();

private:
    // A service page, with plain text and links, a frame of links from another origin and, in a corner, a
    // small frame of another origin whose script does what hostile says.
    void showPage(ShownView &shown, bool shared, const QString &hostile);
    int ticks(ShownView &shown) { return pageValue(shown.view, u"ticks"_s).toInt(); }
    // A link the test's pages point to: path on the other origin, reached by another name (a third origin).
    QString elsewhere(const QString &path) const { return u"http://localhost:%1%2"_s.arg(m_otherPort).arg(path); }
    QString other(const QString &path) const { return u"http://127.0.0.1:%1%2"_s.arg(m_otherPort).arg(path); }

    QTemporaryDir m_webStorage;
    std::unique_ptr<TestEnvironment> m_env;
    QHttpServer m_otherSite;
    quint16 m_otherPort = 0;
    std::unique_ptr<HeldRedirectServer> m_held;
    int m_heldPages = 0;
};

void TestFrameNavigation::initTestCase()
{
    QVERIFY(m_webStorage.isValid());
    setWebStoragePathForTesting(m_webStorage.path());
    m_env = std::make_unique<TestEnvironment>();
    m_otherPort = m_otherSite.listen(QHostAddress::LocalHost, 0);
    QVERIFY(m_otherPort != 0);
    const QString service = m_env->service().webBaseUrl();

    QHttpServer &server = m_env->service().httpServer();
    // Ready a second after both frames loaded: the engine drops clicks on a frame that has just appeared.
    server.route(u"/_f/main"_s, [this](const QHttpServerRequest &request) {
        const QString frame = u"<iframe src='%1' onload='loaded()' style='position:absolute;border:0;%2'></iframe>"_s;
        return html(
            u"<script>var ticks = 0, count = 0;"
            "function loaded() { if (++count == 2) setTimeout(function () { document.title = 'Prêts'; }, 1000); }"
            "addEventListener('message', function (e) { if (e.data == 'tick') ticks++; else document.title = e.data; "
            "});"
            "</script><title>Chargement</title>"
            "<p id='text' style='position:absolute;left:10px;top:10px;margin:0'>Du texte sans lien</p>"
            "<a id='away' href='%1' style='position:absolute;left:10px;top:60px'>ailleurs</a>"
            "<a id='redirect' href='/_f/redirect' style='position:absolute;left:10px;top:110px'>renvoi</a>"
            "<a id='leaving' href='/_f/leaving' style='position:absolute;left:10px;top:160px'>départ</a>"_s.arg(
                elsewhere(u"/_f/clicked-main"_s)) +
            frame.arg(other(u"/_f/links"_s), u"left:300px;top:0;width:250px;height:100px"_s) +
            frame.arg(other(u"/_f/hostile?kind="_s + request.query().queryItemValue(u"hostile"_s)),
                      u"left:560px;top:360px;width:40px;height:40px"_s));
    });
    server.route(u"/_f/redirect"_s, [this] {
        QHttpServerResponse response(QHttpServerResponse::StatusCode::Found);
        response.addHeader("Location", elsewhere(u"/_f/redirected"_s).toUtf8());
        return response;
    });
    // Its script leaves as soon as it runs, which the engine reports as a redirect.
    server.route(u"/_f/leaving"_s,
                 [this] { return html(u"<script>location.href = '%1';</script>"_s.arg(elsewhere(u"/_f/left"_s))); });
    server.route(u"/_f/inner"_s, [] { return html(u"<p>service</p>"_s); });

    m_otherSite.route(u"/_f/links"_s, [this, service] {
        const QString link = u"<a id='%1' href='%2' style='position:absolute;left:0;top:%3px;width:200px;height:30px;"
                             "display:block'>lien</a>"_s;
        return html(link.arg(u"out"_s, elsewhere(u"/_f/clicked-frame"_s)).arg(0) +
                    link.arg(u"home"_s, service + u"_f/inner"_s).arg(40));
    });
    m_otherSite.route(u"/_f/hostile"_s, [this](const QHttpServerRequest &request) {
        const QUrlQuery query = request.query();
        const QString kind = query.queryItemValue(u"kind"_s);
        const QString every = u"var n = 0; var timer = setInterval(function () { %1"
                              " if (++n == %2) clearInterval(timer); }, %3);"_s;
        QString script;
        QString body;
        if (kind == u"self") {
            // Goes to an address of its own origin, again and again.
            const int n = query.queryItemValue(u"n"_s).toInt();
            script = u"top.postMessage('tick', '*');"_s;
            if (n < tickCount)
                script += u"setTimeout(function () { location.href = '%1'; }, %2);"_s
                              .arg(other(u"/_f/hostile?kind=self&n=%1"_s.arg(n + 1)))
                              .arg(tickMs);
        } else if (kind == u"child") {
            body = u"<iframe id='child' src='about:blank'></iframe>"_s;
            script = every.arg(u"document.getElementById('child').src = '%1?' + n;"_s.arg(elsewhere(u"/_f/child"_s)))
                         .arg(tickCount)
                         .arg(tickMs);
        } else if (kind == u"focus") {
            // Takes the keyboard focus to a link of its own and follows it once it loses the focus.
            body = u"<a id='own' href='%1'>lien</a>"_s.arg(other(u"/_f/hostile?kind=focus"_s));
            script = u"top.postMessage('tick', '*'); var own = document.getElementById('own'); own.focus();"
                     "addEventListener('blur', function () { location.href = own.href; });"_s;
        } else if (kind == u"held") {
            script =
                u"addEventListener('load', function () { setTimeout(function () { location.href = '%1'; }, 300); });"_s
                    .arg(u"http://127.0.0.1:%1/held?%2"_s.arg(m_held->serverPort()).arg(++m_heldPages));
        }
        return html(body + u"<script>"_s + script + u"</script>"_s);
    });
    m_otherSite.route(u"/_f/child"_s, [] { return html(u"<script>top.postMessage('tick', '*');</script>"_s); });
    m_otherSite.route(u"/_f/landed"_s, [] { return html(u"<script>top.postMessage('Arrivé', '*');</script>"_s); });

    m_held = std::make_unique<HeldRedirectServer>(elsewhere(u"/_f/landed"_s).toUtf8());
    QVERIFY(m_held->listen(QHostAddress::LocalHost, 0));
}

void TestFrameNavigation::cleanupTestCase()
{
    m_env.reset();
}

void TestFrameNavigation::cleanup()
{
    m_held->release();
    ServiceOriginPage::setRedirectBound(ServiceOriginPage::defaultRedirectBound);
}

void TestFrameNavigation::showPage(ShownView &shown, bool shared, const QString &hostile)
{
    test::showView(shown, shared, QUrl(m_env->service().webBaseUrl() + u"_f/main?hostile="_s + hostile), u"Prêts"_s);
    // The pointer rests on plain text, as after the user's last click.
    if (!QTest::currentTestFailed())
        test::mouseAt(shown.view, plainText, false);
}

void TestFrameNavigation::frameScriptAfterAClickElsewhere_data()
{
    QTest::addColumn<bool>("shared");
    QTest::addColumn<QString>("hostile");
    QTest::addColumn<bool>("passing"); // the pointer comes from a link of the page to the text
    QTest::addColumn<int>("loads");    // how many loads of the frame's own to wait for

    for (const bool shared : {true, false}) {
        const char *view = shared ? "shared view" : "settings view";
        QTest::addRow("%s: frame polls its location", view) << shared << u"self"_s << false << 5;
        QTest::addRow("%s: frame sets its child's source", view) << shared << u"child"_s << false << 5;
        QTest::addRow("%s: frame follows a link it focused", view) << shared << u"focus"_s << false << 1;
        QTest::addRow("%s: frame follows a link it focused, pointer passing a link", view)
            << shared << u"focus"_s << true << 1;
    }
}

void TestFrameNavigation::frameScriptAfterAClickElsewhere()
{
    QFETCH(bool, shared);
    QFETCH(QString, hostile);
    QFETCH(bool, passing);
    QFETCH(int, loads);

    ShownView shown;
    showPage(shown, shared, hostile);
    if (QTest::currentTestFailed())
        return;
    if (passing) {
        const QUrl away(elsewhere(u"/_f/clicked-main"_s));
        test::restOnLink(shown.view, QPoint(15, 70), away);
        const auto leaving = [&] {
            test::mouseAt(shown.view, plainText, false);
            return test::hoveredLink(shown.view) != away;
        };
        QTRY_VERIFY_WITH_TIMEOUT(leaving(), pageTimeout);
    }
    test::RecordingUrlOpener opener;
    ConsoleCapture console;
    const int before = ticks(shown);
    test::clickLinkAt(shown.view, plainText, QUrl());
    // The frame's navigations are made, and load in it, in the moment the click would lend.
    QTRY_VERIFY_WITH_TIMEOUT(ticks(shown) >= before + loads || !opener.opened.isEmpty(), pageTimeout);
    if (passing)
        QEXPECT_FAIL("", "the engine reports the focused link as if under the pointer once it leaves a link", Abort);
    QCOMPARE(opener.opened, QList<QUrl>());
    QVERIFY(console.lines().filter(u"refused"_s).isEmpty());
}

void TestFrameNavigation::userLinkAmongPollingFrames_data()
{
    QTest::addColumn<bool>("shared");
    QTest::addColumn<QString>("how");    // "main": a link of the page, "frame": a link of a frame, "key": Enter
    QTest::addColumn<QString>("opened"); // its target

    for (const bool shared : {true, false}) {
        const char *view = shared ? "shared view" : "settings view";
        QTest::addRow("%s: link of the page", view) << shared << u"main"_s << elsewhere(u"/_f/clicked-main"_s);
        QTest::addRow("%s: link of a frame", view) << shared << u"frame"_s << elsewhere(u"/_f/clicked-frame"_s);
        QTest::addRow("%s: Enter on a link of the page", view)
            << shared << u"key"_s << elsewhere(u"/_f/clicked-main"_s);
    }
}

void TestFrameNavigation::userLinkAmongPollingFrames()
{
    QFETCH(bool, shared);
    QFETCH(QString, how);
    QFETCH(QString, opened);

    ShownView shown;
    showPage(shown, shared, u"self"_s);
    if (QTest::currentTestFailed())
        return;
    test::RecordingUrlOpener opener;
    ConsoleCapture console;
    if (how == u"main") {
        test::clickElement(shown.view, u"away"_s);
    } else if (how == u"frame") {
        test::clickLinkAt(shown.view, QPoint(320, 15), QUrl(opened));
    } else {
        QWidget *window = shown.view->window();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
        // The first stop of the keyboard in the page is its first link.
        const auto focused = [&] { return test::hoveredLink(shown.view) == QUrl(opened); };
        QTest::keyClick(shown.view->focusProxy(), Qt::Key_Tab);
        QTRY_VERIFY_WITH_TIMEOUT(focused(), pageTimeout);
        QTest::keyClick(shown.view->focusProxy(), Qt::Key_Return);
    }
    QTRY_COMPARE_WITH_TIMEOUT(opener.opened, QList<QUrl>{QUrl(opened)}, pageTimeout);
    // The polling frame keeps on within the moment, and gets nothing of it.
    const int before = ticks(shown);
    QTRY_VERIFY_WITH_TIMEOUT(ticks(shown) >= before + 5, pageTimeout);
    QCOMPARE(opener.opened, QList<QUrl>{QUrl(opened)});
    QVERIFY(console.lines().filter(u"refused"_s).isEmpty());
}

void TestFrameNavigation::heldRedirectOfAFrame_data()
{
    QTest::addColumn<bool>("shared");
    QTest::addColumn<int>("top");        // which link of the other frame the user clicks
    QTest::addColumn<QString>("opened"); // empty: nothing

    for (const bool shared : {true, false}) {
        const char *view = shared ? "shared view" : "settings view";
        QTest::addRow("%s: link to another site", view) << shared << 15 << elsewhere(u"/_f/clicked-frame"_s);
        QTest::addRow("%s: link to the service", view) << shared << 55 << QString();
    }
}

void TestFrameNavigation::heldRedirectOfAFrame()
{
    QFETCH(bool, shared);
    QFETCH(int, top);
    QFETCH(QString, opened);

    const int heldBefore = m_held->requestCount();
    ShownView shown;
    showPage(shown, shared, u"held"_s);
    if (QTest::currentTestFailed())
        return;
    QTRY_COMPARE_WITH_TIMEOUT(m_held->requestCount(), heldBefore + 1, pageTimeout);
    test::RecordingUrlOpener opener;
    ConsoleCapture console;
    const QUrl link =
        top < 40 ? QUrl(elsewhere(u"/_f/clicked-frame"_s)) : QUrl(m_env->service().webBaseUrl() + u"_f/inner"_s);
    test::clickLinkAt(shown.view, QPoint(320, top), link);
    if (!opened.isEmpty())
        QTRY_COMPARE_WITH_TIMEOUT(opener.opened, QList<QUrl>{QUrl(opened)}, pageTimeout);
    m_held->release();
    // The redirect's target loads in its frame, and goes nowhere else.
    QTRY_COMPARE_WITH_TIMEOUT(shown.view->title(), u"Arrivé"_s, pageTimeout);
    QCOMPARE(opener.opened, opened.isEmpty() ? QList<QUrl>() : QList<QUrl>{QUrl(opened)});
    QVERIFY(console.lines().filter(u"refused"_s).isEmpty());
}

void TestFrameNavigation::redirectOfTheUsersLink_data()
{
    QTest::addColumn<bool>("shared");
    QTest::addColumn<QString>("link");
    QTest::addColumn<int>("boundMs");
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("opened");

    const int bound = int(ServiceOriginPage::defaultRedirectBound.count());
    for (const bool shared : {true, false}) {
        const char *view = shared ? "shared view" : "settings view";
        QTest::addRow("%s: redirect in time", view)
            << shared << u"redirect"_s << bound << elsewhere(u"/_f/redirected"_s) << true;
        QTest::addRow("%s: redirect too late", view)
            << shared << u"redirect"_s << 0 << elsewhere(u"/_f/redirected"_s) << false;
        QTest::addRow("%s: page that leaves at once", view)
            << shared << u"leaving"_s << bound << elsewhere(u"/_f/left"_s) << false;
    }
}

void TestFrameNavigation::redirectOfTheUsersLink()
{
    QFETCH(bool, shared);
    QFETCH(QString, link);
    QFETCH(int, boundMs);
    QFETCH(QString, target);
    QFETCH(bool, opened);

    ShownView shown;
    showPage(shown, shared, QString());
    if (QTest::currentTestFailed())
        return;
    ServiceOriginPage::setRedirectBound(std::chrono::milliseconds(boundMs));
    test::RecordingUrlOpener opener;
    ConsoleCapture console;
    test::clickElement(shown.view, link);
    if (opened) {
        QTRY_COMPARE_WITH_TIMEOUT(opener.opened, QList<QUrl>{QUrl(target)}, pageTimeout);
        QVERIFY(console.lines().filter(u"refused"_s).isEmpty());
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(console.lines().filter(u"refused"_s),
                                  QStringList{u"Navigation not started by the user refused: "_s + elsewhere(QString())},
                                  pageTimeout);
        QCOMPARE(opener.opened, QList<QUrl>());
    }
}

int main(int argc, char *argv[])
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    TestFrameNavigation test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_framenavigation.moc"
