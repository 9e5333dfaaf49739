/*
 * Tests sendRequest, which builds a request to the configured service from a resource path, a
 * method and an optional JSON body. A flag picks the shared calendar key (true) or the key taken
 * from the user's stored URL (false), and the reply body is later handed to a callback. Each test
 * gets a fresh TestEnvironment whose local calendar service records every request, and checks
 * those records, the callback's bodies and console output. Requests must be dropped without a user
 * URL, without configuration, or with dot segments. Redirects are followed only on the service
 * origin, and oversized, refused, silent and unending replies never reach the callback. A callback
 * must never run before sendRequest has returned, which Received records.
 */
#include "ConsoleCapture.h"
#include "Defaults.h"
#include "FaultyHttpServer.h"
#include "KovelaApi.h"
#include "TestEnvironment.h"

#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>

using namespace kovela;
using kovela::test::FaultyHttpServer;

namespace {

// Collects what callbacks receive; a callback that runs inside sendRequest is caught by `returned`.
struct Received
{
    QList<QByteArray> bodies;
    // Once any call sees returned still false this stays true, so one early call among several is
    // not lost.
    bool calledTooEarly = false;
    // Each test sets this right after its sendRequest calls and before anything runs the event
    // loop. A callback that finds it false was therefore run synchronously.
    bool returned = false;

    // The lambda captures this, so the Received object must outlive every request still pending
    // with its callback.
    DataCallback callback()
    {
        return [this](const QByteArray &body) {
            calledTooEarly = calledTooEarly || !returned;
            bodies.append(body);
        };
    }
};

// Keeps order and duplicates as recorded, so tests can check the order of headers and how many
// times each appears.
QList<QByteArray> headerNames(const RecordedRequest &request)
{
    QList<QByteArray> names;
    for (const auto &[name, value] : request.headers)
        names.append(name);
    return names;
}

} // namespace

class TestRequestCore : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Every test starts from a fresh environment, and cleanup destroys it before the next test, so
    // no queued replies or recorded requests carry over.
    void init() { m_env = std::make_unique<TestEnvironment>(); }
    void cleanup() { m_env.reset(); }

    void withoutUserUrlNothingIsSent();
    void withoutConfigurationNothingIsSent();
    void userKeyFromStoredUrl_data();
    void userKeyFromStoredUrl();
    void dotSegmentsAreNotSent_data();
    void dotSegmentsAreNotSent();
    void methodsHeadersAndBody_data();
    void methodsHeadersAndBody();
    void httpErrorStatusReachesCallback();
    void everyStatusWithABodyReachesCallback_data();
    void everyStatusWithABodyReachesCallback();
    void redirectsStayOnTheServiceOrigin_data();
    void redirectsStayOnTheServiceOrigin();
    void oversizedReplyIsDropped_data();
    void oversizedReplyIsDropped();
    void refusedConnectionNeverCallsBack();
    void silentServiceTimesOut();
    void unendingReplyEnds_data();
    void unendingReplyEnds();
    void tricklingRepliesDoNotHoldBackLaterRequests();
    void twoRequestsCompleteIndependently();

private:
    // Sends a shared-key request and waits for it: what was sent before has then reached the service.
    void sendMarker()
    {
        bool done = false;
        sendRequest(QStringLiteral("keys"), RequestMethod::get, std::nullopt, true,
                    [&done](const QByteArray &) { done = true; });
        QTRY_VERIFY(done);
    }

    // Sends the requests to another server, on its API path.
    void useServer(const QUrl &server)
    {
        ServiceConfig config = m_env->config();
        config.apiBaseUrl = server.toString() + QStringLiteral("/api/");
        setServiceConfigForTesting(config);
    }

    std::unique_ptr<TestEnvironment> m_env;
};

// A fresh environment has no user URL, so a request on the user's key is dropped with no callback
// and no console line. The marker is the only request the service sees.
void TestRequestCore::withoutUserUrlNothingIsSent()
{
    ConsoleCapture console;
    Received received;
    sendRequest(QStringLiteral("events"), RequestMethod::post, QJsonObject{{QStringLiteral("a"), 1}}, false,
                received.callback());
    received.returned = true;
    sendMarker();
    QCOMPARE(m_env->service().requests().size(), 1);
    QCOMPARE(m_env->service().requests().first().resource(), QStringLiteral("keys"));
    QVERIFY(received.bodies.isEmpty());
    QVERIFY(console.lines().isEmpty());
}

// With an empty configuration both a shared-key and a user-key request are dropped. After the
// configuration is restored, only the marker arrives, so the dropped requests were not kept and
// sent later.
void TestRequestCore::withoutConfigurationNothingIsSent()
{
    m_env->signIn();
    setServiceConfigForTesting(ServiceConfig{});
    QVERIFY(!serviceConfig());
    Received received;
    sendRequest(QStringLiteral("keys"), RequestMethod::get, std::nullopt, true, received.callback());
    sendRequest(QStringLiteral("events"), RequestMethod::get, std::nullopt, false, received.callback());
    received.returned = true;
    setServiceConfigForTesting(m_env->config());
    sendMarker();
    QCOMPARE(m_env->service().requests().size(), 1);
    QVERIFY(received.bodies.isEmpty());
}

void TestRequestCore::userKeyFromStoredUrl_data()
{
    QTest::addColumn<QString>("storedUrl"); // "{base}" stands for the web base URL
    QTest::addColumn<QString>("expectedKey");
    QTest::addColumn<QString>("expectedPath");

    // The key is whatever follows the first as many characters as the web base URL has.
    QTest::newRow("web base URL and key") << "{base}ks0123456789abcdef"
                                          << "ks0123456789abcdef"
                                          << "/api/ks0123456789abcdef/events";
    // A stored URL shorter than the base gives an empty key, which leaves an empty segment in the
    // path.
    QTest::newRow("shorter than the base: empty key") << "http://a/"
                                                      << ""
                                                      << "/api//events";
    // The slash in the key is percent-encoded, so "ab/../keys" stays one segment and cannot step
    // up to /api/keys.
    QTest::newRow("key with a slash stays one segment") << "{base}ab/../keys"
                                                        << "ab/../keys"
                                                        << "/api/ab%2F..%2Fkeys/events";
    // A different prefix of the same length still gives the key: the key is cut by length, not
    // matched against the base.
    QTest::newRow("other base of the same length") << "{other}ks0123456789abcdef"
                                                   << "ks0123456789abcdef"
                                                   << "/api/ks0123456789abcdef/events";
}

void TestRequestCore::userKeyFromStoredUrl()
{
    QFETCH(QString, storedUrl);
    QFETCH(QString, expectedKey);
    QFETCH(QString, expectedPath);
    const QString base = m_env->service().webBaseUrl();
    storedUrl.replace(QStringLiteral("{base}"), base);
    // Replaces the placeholder with as many 'x' characters as the base URL has.
    storedUrl.replace(QStringLiteral("{other}"), QString(base.size(), QLatin1Char('x')));
    setUserUrl(storedUrl);

    Received received;
    sendRequest(QStringLiteral("events"), RequestMethod::get, std::nullopt, false, received.callback());
    received.returned = true;
    // QTRY_COMPARE runs the event loop until the service has answered and the callback has run.
    QTRY_COMPARE(received.bodies.size(), 1);
    const RecordedRequest request = m_env->service().requests().first();
    QCOMPARE(request.key, expectedKey);
    QCOMPARE(request.path, expectedPath);
    QCOMPARE(userKey(), std::optional<QString>(expectedKey));
}

void TestRequestCore::dotSegmentsAreNotSent_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("path");

    // A key of "..", or a path holding a "." or ".." segment, must be refused before sending. The
    // refusal logs "Invalid request URL: " followed by the path and never calls back.
    QTest::newRow("key of two dots") << ".."
                                     << "events";
    QTest::newRow("two dots in the path") << "ks0123456789abcdef"
                                          << "events/..?version=1";
    QTest::newRow("one dot in the path") << "ks0123456789abcdef"
                                         << "events/./keys";
}

void TestRequestCore::dotSegmentsAreNotSent()
{
    QFETCH(QString, key);
    QFETCH(QString, path);
    setUserUrl(m_env->service().webBaseUrl() + key);
    ConsoleCapture console;
    Received received;
    sendRequest(path, RequestMethod::remove, std::nullopt, false, received.callback());
    received.returned = true;
    sendMarker();
    QCOMPARE(m_env->service().requests().size(), 1);
    QVERIFY(received.bodies.isEmpty());
    QCOMPARE(console.lines(), QStringList{QStringLiteral("Invalid request URL: ") + path});
}

void TestRequestCore::methodsHeadersAndBody_data()
{
    QTest::addColumn<int>("method");
    QTest::addColumn<bool>("withBody");
    QTest::addColumn<QString>("expectedMethod");

    QTest::newRow("GET") << int(RequestMethod::get) << false << "GET";
    QTest::newRow("PUT") << int(RequestMethod::put) << true << "PUT";
    QTest::newRow("POST") << int(RequestMethod::post) << true << "POST";
    QTest::newRow("DELETE") << int(RequestMethod::remove) << false << "DELETE";
}

// The token header must come before the content type, which must come before the password. Exactly
// one content-type header may be sent, in any letter case. The body goes out as indented JSON only
// for PUT and POST.
void TestRequestCore::methodsHeadersAndBody()
{
    QFETCH(int, method);
    QFETCH(bool, withBody);
    QFETCH(QString, expectedMethod);

    const QJsonObject body{{QStringLiteral("title"), QStringLiteral("Réunion")},
                           {QStringLiteral("all_day"), false},
                           {QStringLiteral("subcalendar_ids"), QJsonArray{3, 4}}};
    Received received;
    sendRequest(QStringLiteral("events"), RequestMethod(method), withBody ? std::optional(body) : std::nullopt, true,
                received.callback());
    received.returned = true;
    QTRY_COMPARE(received.bodies.size(), 1);
    QVERIFY(!received.calledTooEarly);

    const RecordedRequest request = m_env->service().requests().first();
    QCOMPARE(request.method, expectedMethod);
    QCOMPARE(request.key, m_env->service().sharedCalendarKey());
    const QList<QByteArray> names = headerNames(request);
    const qsizetype token = names.indexOf("Kovela-Token");
    const qsizetype type = names.indexOf("Content-type");
    const qsizetype password = names.indexOf("Kovela-Password");
    QVERIFY2(token >= 0 && token < type && type < password, names.join(", ").constData());
    // Compared without regard to case, so a second content-type header added under other capitals
    // would be counted.
    const auto contentTypes = std::count_if(names.cbegin(), names.cend(), [](const QByteArray &name) {
        return name.compare("content-type", Qt::CaseInsensitive) == 0;
    });
    QCOMPARE(contentTypes, 1);
    QCOMPARE(request.header("Kovela-Token"), m_env->service().apiKey().toUtf8());
    QCOMPARE(request.header("Content-type"), QByteArray("application/json"));
    QCOMPARE(request.header("Kovela-Password"), m_env->service().calendarPassword().toUtf8());
    if (withBody) {
        QCOMPARE(QJsonDocument::fromJson(request.body).object(), body);
        // Beyond equal JSON objects, the bytes must match the indented serialization exactly.
        QCOMPARE(request.body, QJsonDocument(body).toJson(QJsonDocument::Indented));
    } else {
        QVERIFY(request.body.isEmpty());
    }
}

// A wrong password gets a 401 whose error body still reaches the callback. After the configuration
// is restored, a queued 500 body is passed on byte for byte.
void TestRequestCore::httpErrorStatusReachesCallback()
{
    ServiceConfig wrongPassword = m_env->config();
    wrongPassword.calendarPassword = QStringLiteral("mauvais");
    setServiceConfigForTesting(wrongPassword);
    Received received;
    sendRequest(QStringLiteral("keys"), RequestMethod::get, std::nullopt, true, received.callback());
    received.returned = true;
    QTRY_COMPARE(received.bodies.size(), 1);
    QCOMPARE(m_env->service().requests().first().status, 401);
    QVERIFY(QJsonDocument::fromJson(received.bodies.first()).object().contains(QStringLiteral("error")));

    setServiceConfigForTesting(m_env->config());
    m_env->service().queueReply(500, "{\"error\": {\"id\": \"boom\"}}");
    sendRequest(QStringLiteral("keys"), RequestMethod::get, std::nullopt, true, received.callback());
    QTRY_COMPARE(received.bodies.size(), 2);
    QCOMPARE(received.bodies.last(), QByteArray("{\"error\": {\"id\": \"boom\"}}"));
}

void TestRequestCore::everyStatusWithABodyReachesCallback_data()
{
    QTest::addColumn<int>("status");

    // Success, client and gateway error statuses alike must each hand their body to the callback
    // exactly once.
    for (const int status : {201, 400, 403, 404, 407, 409, 418, 502})
        QTest::addRow("%d", status) << status;
}

void TestRequestCore::everyStatusWithABodyReachesCallback()
{
    QFETCH(int, status);
    const QByteArray answer = "{\"error\": {\"id\": \"x\"}}";
    m_env->service().queueReply(status, answer);
    Received received;
    sendRequest(QStringLiteral("keys"), RequestMethod::get, std::nullopt, true, received.callback());
    received.returned = true;
    QTRY_COMPARE(received.bodies, QList<QByteArray>{answer});
}

void TestRequestCore::redirectsStayOnTheServiceOrigin_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("method");
    QTest::addColumn<QString>("target"); // "{home}" and "{elsewhere}" stand for the two services' API base URLs
    QTest::addColumn<bool>("followed");

    const std::pair<RequestMethod, const char *> methods[] = {{RequestMethod::get, "GET"},
                                                              {RequestMethod::put, "PUT"},
                                                              {RequestMethod::post, "POST"},
                                                              {RequestMethod::remove, "DELETE"}};
    // Five statuses, four methods and two targets give 40 rows, plus the host-name row below.
    for (const int status : {301, 302, 303, 307, 308}) {
        for (const auto &[method, name] : methods) {
            QTest::addRow("%d %s to another port", status, name) << status << int(method) << "{elsewhere}" << false;
            QTest::addRow("%d %s on the same origin", status, name) << status << int(method) << "{home}" << true;
        }
    }
    // Uses the home port under the name localhost. Being refused, it shows that the origin
    // compared is the host name as written, not only the port.
    QTest::newRow("307 POST to another host name") << 307 << int(RequestMethod::post) << "{other name}" << false;
}

void TestRequestCore::redirectsStayOnTheServiceOrigin()
{
    QFETCH(int, status);
    QFETCH(int, method);
    QFETCH(QString, target);
    QFETCH(bool, followed);
    CalendarService &home = m_env->service();
    CalendarService elsewhere;
    QVERIFY(elsewhere.listen());
    target.replace(QStringLiteral("{home}"), home.apiBaseUrl())
        .replace(QStringLiteral("{elsewhere}"), elsewhere.apiBaseUrl())
        .replace(QStringLiteral("{other name}"), QStringLiteral("http://localhost:%1/api/").arg(home.port()));
    // The target adds the shared key and "/moved", so a followed redirect is recorded on the home
    // service with the resource "moved".
    home.queueRedirect(status, target + home.sharedCalendarKey() + QStringLiteral("/moved"));
    home.queueReply(200, "{\"from\": \"after the redirect\"}");
    elsewhere.queueReply(200, "{\"from\": \"elsewhere\"}");

    // The manager emits finished once per request, after any redirect has been followed, so one
    // signal means the exchange is over.
    QSignalSpy finished(&sharedNetworkManager(), &QNetworkAccessManager::finished);
    Received received;
    sendRequest(QStringLiteral("events"), RequestMethod(method), QJsonObject{{QStringLiteral("title"), 1}}, true,
                received.callback());
    received.returned = true;
    QTRY_COMPARE(finished.size(), 1);
    QVERIFY(elsewhere.requests().isEmpty());
    if (followed) {
        QCOMPARE(received.bodies, QList<QByteArray>{"{\"from\": \"after the redirect\"}"});
        QCOMPARE(home.requests().size(), 2);
        QCOMPARE(home.requests().last().resource(), QStringLiteral("moved"));
        // The followed request must still carry the token header.
        QCOMPARE(home.requests().last().header("Kovela-Token"), home.apiKey().toUtf8());
    } else {
        QVERIFY(received.bodies.isEmpty());
        QCOMPARE(home.requests().size(), 1);
    }
}

void TestRequestCore::oversizedReplyIsDropped_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<bool>("delivered");

    // A body of exactly maxReplySize bytes is delivered. One more byte drops it, and the console
    // names the resource as it was passed, query included.
    QTest::newRow("at the limit") << maxReplySize << true;
    QTest::newRow("one byte over") << maxReplySize + 1 << false;
    QTest::newRow("far over") << 3 * maxReplySize << false;
}

void TestRequestCore::oversizedReplyIsDropped()
{
    QFETCH(qint64, size);
    QFETCH(bool, delivered);
    m_env->service().queueReply(200, QByteArray(size, ' '));
    ConsoleCapture console;
    QSignalSpy finished(&sharedNetworkManager(), &QNetworkAccessManager::finished);
    Received received;
    sendRequest(QStringLiteral("events?startDate=2024-03-04"), RequestMethod::get, std::nullopt, true,
                received.callback());
    received.returned = true;
    QTRY_COMPARE(finished.size(), 1);
    if (delivered) {
        QCOMPARE(received.bodies.size(), 1);
        QCOMPARE(received.bodies.first().size(), size);
        QVERIFY(console.lines().isEmpty());
    } else {
        QVERIFY(received.bodies.isEmpty());
        QCOMPARE(console.lines(), QStringList{QStringLiteral("Reply too large: events?startDate=2024-03-04")});
    }
}

void TestRequestCore::refusedConnectionNeverCallsBack()
{
    // Listening and then closing frees a port that nothing listens on, so the connection is
    // refused.
    QTcpServer closed;
    QVERIFY(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();
    useServer(QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port)));

    QSignalSpy finished(&sharedNetworkManager(), &QNetworkAccessManager::finished);
    Received received;
    sendRequest(QStringLiteral("keys"), RequestMethod::get, std::nullopt, true, received.callback());
    received.returned = true;
    QTRY_COMPARE(finished.size(), 1);
    QVERIFY(received.bodies.isEmpty());
}

void TestRequestCore::silentServiceTimesOut()
{
    // The silent service records the request but never answers, so the 300 ms timeout ends it
    // without a callback.
    setRequestTimeout(std::chrono::milliseconds(300));
    m_env->service().setSilent(true);
    QSignalSpy finished(&sharedNetworkManager(), &QNetworkAccessManager::finished);
    Received received;
    sendRequest(QStringLiteral("keys"), RequestMethod::get, std::nullopt, true, received.callback());
    received.returned = true;
    QTRY_COMPARE(finished.size(), 1);
    QCOMPARE(m_env->service().requests().size(), 1);
    QVERIFY(received.bodies.isEmpty());
}

void TestRequestCore::unendingReplyEnds_data()
{
    QTest::addColumn<int>("method");
    QTest::addColumn<int>("body");
    QTest::addColumn<QByteArray>("headers");
    QTest::addColumn<bool>("tooLarge");

    // A request with a body is read through another path of the network stack than one without.
    const std::pair<RequestMethod, const char *> methods[] = {{RequestMethod::get, "GET"}, {RequestMethod::put, "PUT"}};
    // There are two methods times the number of unending answers the server offers.
    for (const auto &[method, methodName] : methods) {
        for (const auto &answer : FaultyHttpServer::unendingAnswers())
            QTest::addRow("%s, %s", methodName, answer.name)
                << int(method) << int(answer.body) << answer.headers << answer.endsBySize;
    }
}

void TestRequestCore::unendingReplyEnds()
{
    QFETCH(int, method);
    QFETCH(int, body);
    QFETCH(QByteArray, headers);
    QFETCH(bool, tooLarge);

    if (!tooLarge) // every byte is progress: only the limit on the whole exchange ends it
        setRequestTimeout(std::chrono::milliseconds(300));
    // In a thread of its own the server sends faster than we read, as a real one does.
    FaultyHttpServer server(FaultyHttpServer::Body(body),
                            "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n" + headers + "\r\n");
    QVERIFY(server.isListening());
    useServer(server.url());
    ConsoleCapture console;
    QSignalSpy finished(&sharedNetworkManager(), &QNetworkAccessManager::finished);
    Received received;
    // Only PUT carries a body, which takes the other read path in the network stack.
    const bool withBody = RequestMethod(method) == RequestMethod::put;
    sendRequest(QStringLiteral("events?startDate=2024-03-04"), RequestMethod(method),
                withBody ? std::optional(QJsonObject{{QStringLiteral("title"), 1}}) : std::nullopt, true,
                received.callback());
    received.returned = true;
    // Five seconds leaves room for the 300 ms timeout or the size cap to end the reply.
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 5000);
    QVERIFY(received.bodies.isEmpty());
    QCOMPARE(console.lines(),
             tooLarge ? QStringList{QStringLiteral("Reply too large: events?startDate=2024-03-04")} : QStringList());
    // Read as it came: the sender was held back near the cap (what the kernel buffers comes on top).
    QVERIFY2(server.bodyBytesSent() < maxReplySize + 12 * 1024 * 1024,
             qPrintable(QString::number(server.bodyBytesSent())));
}

void TestRequestCore::tricklingRepliesDoNotHoldBackLaterRequests()
{
    // Six requests fill the connections Qt opens to one host; the seventh goes out once one of them ends.
    setRequestTimeout(std::chrono::milliseconds(300));
    FaultyHttpServer server(FaultyHttpServer::Body::trickle, "HTTP/1.1 200 OK\r\nContent-Length: 500\r\n\r\n");
    QVERIFY(server.isListening());
    useServer(server.url());
    QSignalSpy finished(&sharedNetworkManager(), &QNetworkAccessManager::finished);
    Received received;
    // The 300 ms timeout ends trickling replies, which frees a connection for the seventh request.
    // The server's count of 7 shows it was sent, and no body is delivered because the 500
    // announced bytes never all arrive in time.
    for (int i = 0; i < 7; ++i)
        sendRequest(QStringLiteral("keys"), RequestMethod::get, std::nullopt, true, received.callback());
    received.returned = true;
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 7, 5000);
    QCOMPARE(server.requestCount(), 7);
    QVERIFY(received.bodies.isEmpty());
}

// Both requests are outstanding at once, and each callback must get only its own reply.
void TestRequestCore::twoRequestsCompleteIndependently()
{
    m_env->service().setKeys({QJsonObject{{QStringLiteral("name"), QStringLiteral("Alice")}}});
    m_env->service().setSubcalendars({QJsonObject{{QStringLiteral("name"), QStringLiteral("Projets > Atlas")}}});
    Received keys;
    Received subcalendars;
    sendRequest(QStringLiteral("keys"), RequestMethod::get, std::nullopt, true, keys.callback());
    sendRequest(QStringLiteral("subcalendars"), RequestMethod::get, std::nullopt, true, subcalendars.callback());
    keys.returned = subcalendars.returned = true;
    QTRY_VERIFY(keys.bodies.size() == 1 && subcalendars.bodies.size() == 1);
    QVERIFY(QJsonDocument::fromJson(keys.bodies.first()).object().contains(QStringLiteral("keys")));
    QVERIFY(QJsonDocument::fromJson(subcalendars.bodies.first()).object().contains(QStringLiteral("subcalendars")));
    QVERIFY(!keys.calledTooEarly && !subcalendars.calledTooEarly);
}

QTEST_GUILESS_MAIN(TestRequestCore)
#include "tst_requestcore.moc"
