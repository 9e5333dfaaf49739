/*
 * Tests the local calendar service over real HTTP. QtTest runs init before each test function, so
 * each one starts from a fresh service on loopback, seeded with one user key for sub-calendar 5
 * and four events, and cleanup drops it. The call helper addresses the API base URL plus a
 * calendar key and path, sets the three headers the service checks, blocks until the reply
 * finishes and returns its status and JSON body. The tests cover refusals, date-range and
 * sub-calendar filtering, versioned create, update and delete, and scripted or silent replies.
 */
#include "CalendarService.h"

#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTest>

using namespace kovela;

namespace {

// Status stays 0 when the reply has no HTTP status, and body stays empty when the reply is not a
// JSON object.
struct Answer
{
    int status = 0;
    QJsonObject body;
};

} // namespace

class TestCalendarService : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void refusals_data();
    void refusals();
    void rangeAndSubcalendarFilter_data();
    void rangeAndSubcalendarFilter();
    void createUpdateDeleteWithVersions();
    void subcalendarsKeysAndScriptedReplies();

private:
    // A null key means the service's shared calendar key, while an empty non-null key is sent as
    // is, which the empty-key row relies on. wrongHeader names the one header whose value becomes
    // text/plain, so each header check can fail on its own.
    Answer call(const QByteArray &method, const QString &pathAfterKey, const QJsonObject &body = {},
                const QString &key = {}, const QByteArray &wrongHeader = {})
    {
        QNetworkRequest request(QUrl(m_service->apiBaseUrl() + (key.isNull() ? m_service->sharedCalendarKey() : key) +
                                     QLatin1Char('/') + pathAfterKey));
        const QList<QPair<QByteArray, QByteArray>> headers{{"Kovela-Token", m_service->apiKey().toUtf8()},
                                                           {"Content-type", "application/json"},
                                                           {"Kovela-Password", m_service->calendarPassword().toUtf8()}};
        for (const auto &[name, value] : headers)
            request.setRawHeader(name, name == wrongHeader ? QByteArray("text/plain") : value);
        // An empty body sends no payload at all; any other body is sent as serialized JSON.
        QNetworkReply *reply = body.isEmpty()
                                   ? m_network.sendCustomRequest(request, method)
                                   : m_network.sendCustomRequest(request, method, QJsonDocument(body).toJson());
        QSignalSpy finished(reply, &QNetworkReply::finished);
        // Waits at most five seconds; qFatal ends the whole run instead of letting one test hang.
        if (!finished.wait(5000))
            qFatal("no answer from the local calendar service");
        // deleteLater only takes effect once control returns to an event loop, so the reply can
        // still be read below.
        reply->deleteLater();
        return {reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
                QJsonDocument::fromJson(reply->readAll()).object()};
    }

    // A body without an events array gives an empty list; titles keep the order the service
    // returned them in.
    static QStringList titlesOf(const Answer &answer)
    {
        QStringList found;
        for (const QJsonValue &event : answer.body.value(QStringLiteral("events")).toArray())
            found.append(event.toObject().value(QStringLiteral("title")).toString());
        return found;
    }

    std::unique_ptr<CalendarService> m_service;
    QNetworkAccessManager m_network;
};

// Each test function gets a new service, so requests and events cannot carry over from another
// function.
void TestCalendarService::init()
{
    m_service = std::make_unique<CalendarService>();
    QVERIFY(m_service->listen());
    m_service->addUserKey(QStringLiteral("ks1111222233334444"), 5);
    const auto event = [](const char *title, const char *start, const char *end, qint64 subcalendar) {
        return QJsonObject{{QStringLiteral("title"), QLatin1String(title)},
                           {QStringLiteral("start_dt"), QLatin1String(start)},
                           {QStringLiteral("end_dt"), QLatin1String(end)},
                           {QStringLiteral("subcalendar_ids"), QJsonArray{subcalendar}}};
    };
    // Offsets mix the +01:00, +0100 and Z forms, and the first event runs from Sunday 22:00 into
    // Monday 01:00.
    m_service->addEvent(event("sunday night", "2024-03-03T22:00:00+01:00", "2024-03-04T01:00:00+01:00", 5));
    m_service->addEvent(event("monday", "2024-03-04T09:00:00+0100", "2024-03-04T10:00:00+0100", 5));
    m_service->addEvent(event("sunday", "2024-03-10T23:00:00Z", "2024-03-10T23:30:00Z", 6));
    m_service->addEvent(event("next monday", "2024-03-11T09:00:00+01:00", "2024-03-11T10:00:00+01:00", 5));
}

void TestCalendarService::cleanup()
{
    m_service.reset();
}

// Each row sends one request carrying at most one fault and names the status expected for it.
void TestCalendarService::refusals_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QByteArray>("wrongHeader"); // empty: all three headers right
    QTest::addColumn<int>("status");

    QTest::newRow("wrong token") << QByteArray("GET") << "keys" << QString() << QByteArray("Kovela-Token") << 401;
    QTest::newRow("wrong password") << QByteArray("GET") << "keys" << QString() << QByteArray("Kovela-Password") << 401;
    QTest::newRow("wrong content type") << QByteArray("GET") << "keys" << QString() << QByteArray("Content-type")
                                        << 415;
    // Both a key the service does not know and an empty key give 404, not an authentication error.
    QTest::newRow("unknown key") << QByteArray("GET") << "keys"
                                 << "ks9999999999999999" << QByteArray() << 404;
    QTest::newRow("empty key") << QByteArray("GET") << "keys"
                               << "" << QByteArray() << 404;
    QTest::newRow("unknown resource") << QByteArray("GET") << "calendars" << QString() << QByteArray() << 404;
    QTest::newRow("unknown event") << QByteArray("DELETE") << "events/9?version=1" << QString() << QByteArray() << 404;
    QTest::newRow("bad date") << QByteArray("GET") << "events?startDate=2024-13-01" << QString() << QByteArray() << 400;
    // The user key added in init is accepted for keys just like the shared key, which makes this
    // the one 200 row.
    QTest::newRow("user key") << QByteArray("GET") << "keys"
                              << "ks1111222233334444" << QByteArray() << 200;
}

void TestCalendarService::refusals()
{
    QFETCH(QByteArray, method);
    QFETCH(QString, path);
    QFETCH(QString, key);
    QFETCH(QByteArray, wrongHeader);
    QFETCH(int, status);
    // The body is left empty, so no payload is sent whatever the method.
    const Answer answer = call(method, path, {}, key, wrongHeader);
    QCOMPARE(answer.status, status);
    // Error answers must carry an error object and successful ones must not, so this check follows
    // the expected status.
    QCOMPARE(answer.body.value(QStringLiteral("error")).isObject(), status >= 400);
    // The service's own request log has to agree with the status the client saw.
    QCOMPARE(m_service->requests().last().status, status);
}

// The 2024-03-10T23:00Z event counts as 2024-03-11: it is absent from the week ending 03-10 even
// when sub-calendar 6 is asked for, and present in the one-day range 03-11. The Sunday-night event
// is in the week from 03-04 because it ends on 03-04 at 01:00.
void TestCalendarService::rangeAndSubcalendarFilter_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("titles");

    QTest::newRow("week, one sub-calendar")
        << "startDate=2024-03-04&endDate=2024-03-10&subcalendarId[]=5" << QStringList{"sunday night", "monday"};
    // Same week with the brackets percent-encoded and two ids, so subcalendarId[] has to be
    // decoded in either form.
    QTest::newRow("week, two sub-calendars")
        << "startDate=2024-03-04&endDate=2024-03-10&subcalendarId%5B%5D=5&subcalendarId%5B%5D=6"
        << QStringList{"sunday night", "monday"};
    QTest::newRow("end day included") << "startDate=2024-03-11&endDate=2024-03-11"
                                      << QStringList{"sunday", "next monday"};
    QTest::newRow("no filter") << "" << QStringList{"sunday night", "monday", "sunday", "next monday"};
}

// Compares the whole list, so both order and extra events make the test fail.
void TestCalendarService::rangeAndSubcalendarFilter()
{
    QFETCH(QString, query);
    QFETCH(QStringList, titles);
    QCOMPARE(titlesOf(call("GET", QStringLiteral("events?") + query)), titles);
}

// Takes one event through a create, a duplicate create, a stale update, a good update and deletes
// with no, an old and the current version.
void TestCalendarService::createUpdateDeleteWithVersions()
{
    const QString userKey = QStringLiteral("ks1111222233334444");
    // remote_id is what makes the second identical POST fail with 400.
    QJsonObject body{{QStringLiteral("subcalendar_ids"), QJsonArray{5}},
                     {QStringLiteral("remote_id"), QStringLiteral("uid-9")},
                     {QStringLiteral("start_dt"), QStringLiteral("2024-03-05T14:30:00+0100")},
                     {QStringLiteral("end_dt"), QStringLiteral("2024-03-05T15:30:00+0100")},
                     {QStringLiteral("all_day"), false},
                     {QStringLiteral("title"), QStringLiteral("Atlas")}};
    const Answer created = call("POST", QStringLiteral("events"), body, userKey);
    QCOMPARE(created.status, 201);
    const QJsonObject event = created.body.value(QStringLiteral("event")).toObject();
    const QString id = event.value(QStringLiteral("id")).toString();
    const QString version = event.value(QStringLiteral("version")).toString();
    QVERIFY(!id.isEmpty() && !version.isEmpty());
    // The answer rewrites the +0100 offset as +01:00 and adds an empty custom object.
    QCOMPARE(event.value(QStringLiteral("start_dt")).toString(), QStringLiteral("2024-03-05T14:30:00+01:00"));
    QCOMPARE(event.value(QStringLiteral("custom")), QJsonValue(QJsonObject()));
    // The request log keeps the key each request was sent with, here the user key instead of the
    // shared one.
    QCOMPARE(m_service->requests().last().key, userKey);

    QCOMPARE(call("POST", QStringLiteral("events"), body, userKey).status, 400); // remote_id taken

    // A version that does not match gives 409; once it is removed the next PUT succeeds, so an
    // update without a version is accepted.
    body.insert(QStringLiteral("version"), QStringLiteral("stale"));
    QCOMPARE(call("PUT", QStringLiteral("events/") + id, body, userKey).status, 409);
    body.remove(QStringLiteral("version"));
    body.insert(QStringLiteral("title"), QStringLiteral("Atlas 2"));
    const Answer updated = call("PUT", QStringLiteral("events/") + id, body, userKey);
    QCOMPARE(updated.status, 200);
    const QString newVersion =
        updated.body.value(QStringLiteral("event")).toObject().value(QStringLiteral("version")).toString();
    // Each successful update yields a new version, and the deletes below depend on telling the two
    // apart.
    QVERIFY(newVersion != version);

    // DELETE needs the version in the query: without it 400, with the pre-update version 409, with
    // the current one 200.
    QCOMPARE(call("DELETE", QStringLiteral("events/") + id, {}, userKey).status, 400);
    QCOMPARE(call("DELETE", QStringLiteral("events/%1?version=%2").arg(id, version), {}, userKey).status, 409);
    const Answer deleted = call("DELETE", QStringLiteral("events/%1?version=%2").arg(id, newVersion), {}, userKey);
    QCOMPARE(deleted.status, 200);
    QVERIFY(!deleted.body.contains(QStringLiteral("error")));
    // Checks the store itself, not only the answer, to confirm that the event is gone.
    QVERIFY(!m_service->eventById(id));
}

// Covers keys set directly, sub-calendar creation, one queued scripted reply and a service that
// never answers.
void TestCalendarService::subcalendarsKeysAndScriptedReplies()
{
    // setKeys sets what GET keys lists; one key object gives one entry.
    m_service->setKeys({QJsonObject{{QStringLiteral("name"), QStringLiteral("Alice")}}});
    QCOMPARE(call("GET", QStringLiteral("keys")).body.value(QStringLiteral("keys")).toArray().size(), 1);

    const Answer created = call(
        "POST", QStringLiteral("subcalendars"),
        {{QStringLiteral("name"), QStringLiteral("Projets > Atlas")}, {QStringLiteral("color"), QStringLiteral("33")}});
    QCOMPARE(created.status, 201);
    QCOMPARE(m_service->subcalendars().size(), 1);
    // The listed sub-calendars must equal the service's own array exactly.
    QCOMPARE(call("GET", QStringLiteral("subcalendars")).body.value(QStringLiteral("subcalendars")).toArray(),
             m_service->subcalendars());

    // A queued reply serves only the next request: the first GET gets 503 and the following one
    // the normal 200.
    m_service->queueReply(503, "{\"error\": {\"id\": \"maintenance\"}}");
    QCOMPARE(call("GET", QStringLiteral("keys")).status, 503);
    QCOMPARE(call("GET", QStringLiteral("keys")).status, 200);

    QSignalSpy received(m_service.get(), &CalendarService::requestReceived);
    // A silent service still logs the request and emits requestReceived but sends nothing, so the
    // reply stays unfinished.
    m_service->setSilent(true);
    QNetworkRequest request(QUrl(m_service->apiBaseUrl() + m_service->sharedCalendarKey() + QStringLiteral("/keys")));
    std::unique_ptr<QNetworkReply> reply(m_network.get(request));
    QVERIFY(received.wait(5000));
    // The signal carries the request's index in requests(), and a status of 0 marks a request that
    // got no answer.
    QCOMPARE(received.first().first().toInt(), m_service->requests().size() - 1);
    QCOMPARE(m_service->requests().last().status, 0);
    QVERIFY(!reply->isFinished());
}

QTEST_GUILESS_MAIN(TestCalendarService)
#include "tst_calendarservice.moc"
