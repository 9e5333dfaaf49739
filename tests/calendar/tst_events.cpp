/*
 * Unit and end-to-end tests for the calendar event layer: JSON-to-Event decoding, the events and
 * write-reply parsers, date text in both directions, and the fetch, create, update and delete
 * calls as a local test service records them. Table-driven slots feed rows through `QFETCH`.
 * Parsers are checked by what they pass to their callback and by what `ConsoleCapture` collects.
 * The network slots build a fresh `TestEnvironment`, usually call `signIn()`, then read the
 * service's recorded requests and stored events. Zone-dependent rows run only when the `TZ`
 * variable names their zone, so the suite is meant to be run once per zone.
 */
#include "ConsoleCapture.h"
#include "Defaults.h"
#include "KovelaApi.h"
#include "TestEnvironment.h"

#include <QJsonDocument>
#include <QTest>

using namespace kovela;

namespace {

// A missing value prints as "∅", while a present empty string prints as nothing, so a row can tell
// absent from empty.
QString optionalText(const std::optional<QString> &value)
{
    return value ? *value : QStringLiteral("∅");
}

// One line per event, absent fields as "∅", so a table row states every field at once.
QString describe(const Event &event)
{
    // Subcalendar ids join with commas, so [3, 4] becomes "3,4" and an empty list leaves an empty
    // field between two bars.
    QStringList ids;
    for (qint64 id : event.subcalendar_ids)
        ids.append(QString::number(id));
    // The field order here fixes the column order of every expected string in
    // `eventFromJSON_data`, so both must change together.
    return QStringList{event.id,
                       optionalText(event.remote_id),
                       event.series_id ? QString::number(*event.series_id) : QStringLiteral("∅"),
                       ids.join(QLatin1Char(',')),
                       event.start_dt,
                       event.end_dt,
                       event.all_day ? QStringLiteral("all day") : QStringLiteral("timed"),
                       event.title,
                       optionalText(event.rrule),
                       event.version,
                       optionalText(event.activite),
                       optionalText(event.numero),
                       optionalText(event.entite)}
        .join(QLatin1Char('|'));
}

// Text that is not a JSON object gives an empty object; the callers pass only object literals.
QJsonObject jsonObject(const char *text)
{
    return QJsonDocument::fromJson(text).object();
}

// An exact string match against `TZ`: when it is unset or names another zone, every zone-specific
// check is skipped rather than failed.
bool runsIn(const QString &zone)
{
    return qEnvironmentVariable("TZ") == zone;
}

} // namespace

// Each `_data` slot is paired with the slot of the same name, which reads its rows with `QFETCH`.
class TestEvents : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void eventFromJSON_data();
    void eventFromJSON();
    void parseEvents_data();
    void parseEvents();
    void parseWriteReply_data();
    void parseWriteReply();
    void serviceDates_data();
    void serviceDates();
    void apiDate_data();
    void apiDate();

    // These slots talk to the local test service, so each waits with `QTRY_*` until its callback
    // has fired.
    void fetchWithoutUserIdSendsNothing();
    void fetchAsTheServiceReceivesIt();
    void createAsTheServiceReceivesIt();
    void createOfATakenRemoteIdFails();
    void updateAsTheServiceReceivesIt();
    void deleteAsTheServiceReceivesIt_data();
    void deleteAsTheServiceReceivesIt();
    void writesWithoutUserUrlSendNothing();
};

void TestEvents::eventFromJSON_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("expected"); // empty: no event

    // Only the first `entite` element is kept ("A" of ["A","B"]), and the plural key `activites`
    // fills the `activite` field.
    QTest::newRow("every field") << QByteArray(R"({"id": "77", "remote_id": "uid-1", "series_id": 9,
        "subcalendar_ids": [3, 4], "start_dt": "2024-03-05T14:30:00+01:00", "end_dt": "2024-03-05T16:00:00+01:00",
        "all_day": false, "title": "Atlas", "rrule": "FREQ=DAILY", "version": "5f2a",
        "custom": {"activites": "Conception", "numero": "QMX2400001", "entite": ["A", "B"]}})")
                                 << "77|uid-1|9|3,4|2024-03-05T14:30:00+01:00|2024-03-05T16:00:00+01:00|timed|Atlas|"
                                    "FREQ=DAILY|5f2a|Conception|QMX2400001|A";
    // `all_day` must be false or 0; every other field falls back to empty or ∅.
    QTest::newRow("all_day 0, defaults") << QByteArray(R"({"all_day": 0})") << "|∅|∅||||timed||∅||∅|∅|∅";
    // An event is dropped unless `all_day` is present and equals false or the number 0, as the
    // next four rows show.
    QTest::newRow("all_day true dropped") << QByteArray(R"({"all_day": true, "id": "1"})") << "";
    QTest::newRow("all_day 1 dropped") << QByteArray(R"({"all_day": 1, "id": "1"})") << "";
    QTest::newRow("all_day missing dropped") << QByteArray(R"({"id": "1"})") << "";
    QTest::newRow("all_day as text dropped") << QByteArray(R"({"all_day": "0", "id": "1"})") << "";
    // Wrongly typed fields are defaulted rather than converted: a numeric id gives an empty id,
    // and one text element in `subcalendar_ids` empties the whole list.
    QTest::newRow("null remote_id, wrong types") << QByteArray(R"({"all_day": false, "remote_id": null, "id": 12,
        "title": 5, "series_id": "9", "subcalendar_ids": [1, "2"], "version": 3})")
                                                 << "|∅|∅||||timed||∅||∅|∅|∅";
    // The value -(2^53 - 1) is the widest integer a JSON double holds exactly, so it is kept.
    QTest::newRow("series_id 2^53 - 1 kept") << QByteArray(R"({"all_day": false, "series_id": -9007199254740991})")
                                             << "|∅|-9007199254740991||||timed||∅||∅|∅|∅";
    // One past that range becomes ∅ whether it is written as an integer or with an exponent.
    QTest::newRow("series_id 2^53 + 1 out of range")
        << QByteArray(R"({"all_day": false, "series_id": 9007199254740993})") << "|∅|∅||||timed||∅||∅|∅|∅";
    QTest::newRow("series_id 2^53 + 1 with an exponent")
        << QByteArray(R"({"all_day": false, "series_id": 9.007199254740993e15})") << "|∅|∅||||timed||∅||∅|∅|∅";
    QTest::newRow("empty entite array") << QByteArray(R"({"all_day": false, "custom": {"entite": []}})")
                                        << "|∅|∅||||timed||∅||∅|∅|∅";
    // A text `entite` is ignored, but the other custom fields such as `numero` are still read.
    QTest::newRow("entite as text") << QByteArray(R"({"all_day": false, "custom": {"entite": "QMX", "numero": "N"}})")
                                    << "|∅|∅||||timed||∅||∅|N|∅";
    QTest::newRow("entite with a number")
        << QByteArray(R"({"all_day": false, "custom": {"entite": ["QMX", 2]}})") << "|∅|∅||||timed||∅||∅|∅|∅";
    // Only the plural key is read, so a lone `activite` leaves the field ∅.
    QTest::newRow("singular activite key ignored")
        << QByteArray(R"({"all_day": false, "custom": {"activite": "X"}})") << "|∅|∅||||timed||∅||∅|∅|∅";
    QTest::newRow("custom not an object")
        << QByteArray(R"({"all_day": false, "custom": ["activites"]})") << "|∅|∅||||timed||∅||∅|∅|∅";
}

void TestEvents::eventFromJSON()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, expected);
    const QJsonDocument document = QJsonDocument::fromJson(json);
    QVERIFY(document.isObject());
    const std::optional<Event> event = kovela::eventFromJSON(document.object());
    // No event compares as the empty string, which is how the rows marked "dropped" are written.
    QCOMPARE(event ? describe(*event) : QString(), expected);
    // Each kept event comes out neither all-day nor carrying `sinceDay`, whatever the JSON held.
    if (event)
        QVERIFY(!event->sinceDay && !event->all_day);
}

void TestEvents::parseEvents_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QStringList>("titles"); // of the events called back; unused without a callback
    QTest::addColumn<bool>("callsBack");
    QTest::addColumn<QString>("consoleStart"); // empty: nothing printed

    // All-day entries are left out of the list without any console output; the callback still runs
    // with the rest, in their order.
    QTest::newRow("two events, all-day one dropped")
        << QByteArray(R"({"events": [{"all_day": false, "title": "A"}, {"all_day": true, "title": "B"},
                                      {"all_day": 0, "title": "C"}]})")
        << QStringList{"A", "C"} << true << "";
    QTest::newRow("empty list") << QByteArray(R"({"events": []})") << QStringList() << true << "";
    // A body that is JSON but does not have an `events` array of objects prints one fixed line and
    // never calls back.
    QTest::newRow("no events member") << QByteArray("{}") << QStringList() << false << "Failed to parse events data.";
    QTest::newRow("events not an array") << QByteArray(R"({"events": {}})") << QStringList() << false
                                         << "Failed to parse events data.";
    QTest::newRow("an element not an object") << QByteArray(R"({"events": [{"all_day": false}, 3]})") << QStringList()
                                              << false << "Failed to parse events data.";
    QTest::newRow("top level array") << QByteArray("[]") << QStringList() << false << "Failed to parse events data.";
    // A body that fails to parse as JSON prints a prefix followed by the parser's reason, so only
    // the start is fixed.
    QTest::newRow("not JSON") << QByteArray("<html>") << QStringList() << false << "Error parsing events data: ";
    QTest::newRow("empty body") << QByteArray() << QStringList() << false << "Error parsing events data: ";
}

// `received` stays empty unless the callback ran, which separates "called with nothing" from "not
// called".
void TestEvents::parseEvents()
{
    QFETCH(QByteArray, body);
    QFETCH(QStringList, titles);
    QFETCH(bool, callsBack);
    QFETCH(QString, consoleStart);

    ConsoleCapture console;
    std::optional<QStringList> received;
    kovela::parseEvents(body, [&received](const QList<Event> &events) {
        QStringList names;
        for (const Event &event : events)
            names.append(event.title);
        received = names;
    });
    // The callback runs at most once: it overwrites `received`, and the rows expect either one
    // call or none.
    QCOMPARE(received.has_value(), callsBack);
    if (callsBack)
        QCOMPARE(*received, titles);
    if (consoleStart.isEmpty()) {
        QCOMPARE(console.lines(), QStringList());
    } else {
        QCOMPARE(console.lines().size(), 1);
        QVERIFY2(console.lines().first().startsWith(consoleStart), qPrintable(console.lines().first()));
        // The reason follows the fixed text.
        if (consoleStart.endsWith(QLatin1Char(' ')))
            QVERIFY(console.lines().first().size() > consoleStart.size());
        else
            QCOMPARE(console.lines().first(), consoleStart);
    }
}

// The console line is "JSON", the compact reply and then whether an `error` key is present; the
// callback gets the opposite of that flag.
void TestEvents::parseWriteReply_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("success");
    QTest::addColumn<QString>("console"); // "*": one line, text not fixed

    // Success means an object without an `error` key, so an empty object also succeeds.
    QTest::newRow("event object") << QByteArray(R"({"event": {"id": "1"}})") << true
                                  << R"(JSON {"event":{"id":"1"}} false)";
    QTest::newRow("error object") << QByteArray(R"({"error": {"id": "x"}})") << false
                                  << R"(JSON {"error":{"id":"x"}} true)";
    // Only the key's presence matters, so a null error still fails.
    QTest::newRow("null error counts") << QByteArray(R"({"error": null})") << false << R"(JSON {"error":null} true)";
    QTest::newRow("empty object") << QByteArray("{}") << true << "JSON {} false";
    QTest::newRow("empty body") << QByteArray() << false << "*";
    QTest::newRow("not JSON") << QByteArray("Internal Server Error") << false << "*";
    // JSON that is not an object prints without a trailing flag and always fails.
    QTest::newRow("bare string") << QByteArray(R"("ok")") << false << "JSON ok";
    QTest::newRow("array") << QByteArray("[1]") << false << "JSON [1]";
}

// Every row expects exactly one callback and exactly one console line, including the unparseable
// ones.
void TestEvents::parseWriteReply()
{
    QFETCH(QByteArray, body);
    QFETCH(bool, success);
    QFETCH(QString, console);

    ConsoleCapture capture;
    QList<bool> flags;
    kovela::parseWriteReply(body, [&flags](bool flag) { flags.append(flag); });
    QCOMPARE(flags, QList<bool>{success});
    // For unreadable bodies the line's wording is not fixed, only that it is not the "JSON" form.
    QCOMPARE(capture.lines().size(), 1);
    if (console == QLatin1String("*"))
        QVERIFY(!capture.lines().first().isEmpty() && !capture.lines().first().startsWith(QLatin1String("JSON")));
    else
        QCOMPARE(capture.lines().first(), console);
}

// Each row applies only in its zone; `serviceDates` skips the others.
void TestEvents::serviceDates_data()
{
    QTest::addColumn<QString>("zone"); // the TZ this row is for; the test runs in two zones
    QTest::addColumn<qint64>("utcSeconds");
    QTest::addColumn<QString>("expected");

    // 2024-03-05T13:30:00Z and 2024-07-01T08:00:00Z
    QTest::newRow("Paris winter") << "Europe/Paris" << qint64(1709645400) << "2024-03-05T14:30:00+0100";
    // The same city has two offsets: 08:00 UTC plus two summer hours gives 10:00 +0200.
    QTest::newRow("Paris summer") << "Europe/Paris" << qint64(1719820800) << "2024-07-01T10:00:00+0200";
    // A half-hour offset: 13:30 UTC plus 5:30 gives 19:00 +0530.
    QTest::newRow("Kolkata") << "Asia/Kolkata" << qint64(1709645400) << "2024-03-05T19:00:00+0530";
    // A negative offset: 13:30 UTC minus five hours gives 08:30 -0500.
    QTest::newRow("New York") << "America/New_York" << qint64(1709645400) << "2024-03-05T08:30:00-0500";
}

// Checks both directions: the instant formats to the compact-offset text, and that text parses
// back to the same instant.
void TestEvents::serviceDates()
{
    QFETCH(QString, zone);
    QFETCH(qint64, utcSeconds);
    QFETCH(QString, expected);
    if (!runsIn(zone))
        QSKIP("for another time zone");
    // The instant is built in UTC, so the expected text depends only on the process's local zone.
    const QDateTime instant = QDateTime::fromSecsSinceEpoch(utcSeconds, Qt::UTC);
    QCOMPARE(serviceDateText(instant), expected);
    QCOMPARE(kovela::apiDate(expected), instant);
}

// Parsing is zone independent; only the weekday and hour columns depend on where the test runs.
void TestEvents::apiDate_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("utcSeconds"); // -1: unreadable
    QTest::addColumn<QString>("inParis");   // weekday and start hour in each zone the test runs in
    QTest::addColumn<QString>("inKolkata");

    // Both `+01:00` and `+0100` must be accepted, since the service writes one form and reads the
    // other.
    QTest::newRow("colon offset") << "2024-03-05T14:30:00+01:00" << qint64(1709645400) << "mardi 14:30"
                                  << "mardi 19:00";
    QTest::newRow("compact offset") << "2024-03-05T14:30:00+0100" << qint64(1709645400) << "mardi 14:30"
                                    << "mardi 19:00";
    // 08:30 at -05:00 is 13:30 UTC, the same instant as the two rows above, so all three share
    // their seconds and their local columns.
    QTest::newRow("negative offset") << "2024-03-05T08:30:00-05:00" << qint64(1709645400) << "mardi 14:30"
                                     << "mardi 19:00";
    QTest::newRow("Z") << "2024-03-05T13:30:00Z" << qint64(1709645400) << "mardi 14:30"
                       << "mardi 19:00";
    // 02:30 does not exist on Paris's wall clocks that night; the texts still name real instants.
    QTest::newRow("Paris gap wall time, Z") << "2024-03-31T02:30:00Z" << qint64(1711852200) << "dimanche 04:30"
                                            << "dimanche 08:00";
    // At +01:00 the text means 01:30 UTC, which is 03:30 on the Paris summer clock and 07:00 in
    // Kolkata.
    QTest::newRow("Paris gap wall time, +01:00")
        << "2024-03-31T02:30:00+01:00" << qint64(1711848600) << "dimanche 03:30"
        << "dimanche 07:00";
    // Without an explicit offset or `Z` the text is rejected rather than read as local time.
    QTest::newRow("no offset") << "2024-03-05T14:30:00" << qint64(-1) << ""
                               << "";
    QTest::newRow("date only") << "2024-03-05" << qint64(-1) << ""
                               << "";
    // Out-of-range dates and hours are rejected, not rolled over into the next day or hour.
    QTest::newRow("impossible day") << "2024-02-30T14:30:00+01:00" << qint64(-1) << ""
                                    << "";
    QTest::newRow("impossible hour") << "2024-03-05T24:30:00+01:00" << qint64(-1) << ""
                                     << "";
    // The separator must be `T`; a space makes the text unreadable.
    QTest::newRow("blank inside") << "2024-03-05 14:30:00+01:00" << qint64(-1) << ""
                                  << "";
}

void TestEvents::apiDate()
{
    QFETCH(QString, text);
    QFETCH(qint64, utcSeconds);
    QFETCH(QString, inParis);
    QFETCH(QString, inKolkata);
    const QDateTime date = kovela::apiDate(text);
    // -1 in the seconds column stands for an invalid result, so validity and the seconds are
    // checked together.
    QCOMPARE(date.isValid(), utcSeconds >= 0);
    if (utcSeconds >= 0)
        QCOMPARE(date.toSecsSinceEpoch(), utcSeconds);

    Event event;
    event.start_dt = text;
    // An unreadable `start_dt` gives an empty weekday name; readable ones are compared only in the
    // two zones that have columns.
    if (utcSeconds < 0)
        QCOMPARE(event.weekdayName(), QString());
    else if (runsIn(QStringLiteral("Europe/Paris")))
        QCOMPARE(event.weekdayName() + QLatin1Char(' ') + event.startHour(), inParis);
    else if (runsIn(QStringLiteral("Asia/Kolkata")))
        QCOMPARE(event.weekdayName() + QLatin1Char(' ') + event.startHour(), inKolkata);
}

// Fetching before a user id is set must log one line and neither send nor call back.
void TestEvents::fetchWithoutUserIdSendsNothing()
{
    TestEnvironment env;
    ConsoleCapture console;
    bool called = false;
    fetchEvents(QStringLiteral("2024-03-04"), QStringLiteral("2024-03-10"),
                [&called](const QList<Event> &) { called = true; });
    QCOMPARE(console.lines(), QStringList{QStringLiteral("User ID is missing.")});
    // A later request is the first the service sees.
    bool done = false;
    // The fetch sends nothing, so if the service has recorded one request once this one finishes,
    // it can only be this one; waiting on it also gives a late fetch callback time to show up.
    sendRequest(QStringLiteral("keys"), RequestMethod::get, std::nullopt, true,
                [&done](const QByteArray &) { done = true; });
    QTRY_VERIFY(done);
    QCOMPARE(env.service().requests().size(), 1);
    QVERIFY(!called);
}

// Three stored events give the filters something to exclude: another subcalendar and a week
// outside the range.
void TestEvents::fetchAsTheServiceReceivesIt()
{
    TestEnvironment env;
    env.signIn();
    const auto add = [&env](const char *start, const char *end, qint64 subcalendar, const char *title) {
        env.service().addEvent(QJsonObject{{QStringLiteral("subcalendar_ids"), QJsonArray{subcalendar}},
                                           {QStringLiteral("start_dt"), QLatin1String(start)},
                                           {QStringLiteral("end_dt"), QLatin1String(end)},
                                           {QStringLiteral("title"), QLatin1String(title)}});
    };
    // The service stores the compact offset; the fetched copy comes back with a colon, as checked
    // at the end.
    add("2024-03-05T14:30:00+0100", "2024-03-05T16:00:00+0100", TestEnvironment::userSubcalendarId, "mine");
    add("2024-03-05T09:00:00+0100", "2024-03-05T10:00:00+0100", 7, "someone else's");
    add("2024-03-12T09:00:00+0100", "2024-03-12T10:00:00+0100", TestEnvironment::userSubcalendarId, "next week");

    QList<Event> received;
    int calls = 0;
    fetchEvents(QStringLiteral("2024-03-04"), QStringLiteral("2024-03-10"), [&](const QList<Event> &events) {
        received = events;
        ++calls;
    });
    QTRY_COMPARE(calls, 1);
    const RecordedRequest request = env.service().requests().first();
    QCOMPARE(request.method, QStringLiteral("GET"));
    // Reads are sent with the shared calendar key, while the write tests expect the user key.
    QCOMPARE(request.key, env.service().sharedCalendarKey());
    QCOMPARE(request.resource(), QStringLiteral("events"));
    // The subcalendar filter is written here as the literal "42", so it has to match the id the
    // environment signs in with; the query order is fixed.
    const QList<QPair<QString, QString>> query{{QStringLiteral("startDate"), QStringLiteral("2024-03-04")},
                                               {QStringLiteral("endDate"), QStringLiteral("2024-03-10")},
                                               {QStringLiteral("subcalendarId[]"), QStringLiteral("42")}};
    QCOMPARE(request.query, query);
    QCOMPARE(received.size(), 1);
    QCOMPARE(received.first().title, QStringLiteral("mine"));
    // The service answers with a colon in the offset, in its own zone.
    QCOMPARE(received.first().start_dt.at(22), QLatin1Char(':'));
    // The text differs from what was stored, but both parse to the same instant.
    QCOMPARE(kovela::apiDate(received.first().start_dt), kovela::apiDate(QStringLiteral("2024-03-05T14:30:00+0100")));
}

void TestEvents::createAsTheServiceReceivesIt()
{
    TestEnvironment env;
    env.signIn();
    QList<bool> flags;
    // Built in local time, so the date text in the body varies by zone and is taken from
    // `serviceDateText` rather than written out.
    const QDateTime start = QDateTime::fromSecsSinceEpoch(1709645400);
    // The two optional arguments left empty come out as empty `location` and `notes`, and `rrule`
    // and `who` are always sent as empty strings.
    createEvent({42, 7}, QStringLiteral("uid-1@example"), start, start.addSecs(5400), QStringLiteral("∆∆∆ Atlas"),
                std::nullopt, std::nullopt, [&flags](bool success) { flags.append(success); });
    QTRY_COMPARE(flags, QList<bool>{true});

    const RecordedRequest request = env.service().requests().first();
    QCOMPARE(request.method, QStringLiteral("POST"));
    QCOMPARE(request.key, TestEnvironment::userKey());
    QCOMPARE(request.resource(), QStringLiteral("events"));
    // The date texts themselves are checked in serviceDates, zone by zone.
    QJsonObject expected = jsonObject(R"({"subcalendar_ids": [42, 7], "remote_id": "uid-1@example",
        "all_day": false, "rrule": "", "title": "∆∆∆ Atlas", "who": "", "location": "", "notes": ""})");
    // `start_dt` and `end_dt` are the only fields added after the literal; the literal holds
    // everything that does not vary.
    expected.insert(QStringLiteral("start_dt"), serviceDateText(start));
    expected.insert(QStringLiteral("end_dt"), serviceDateText(start.addSecs(5400)));
    // The whole body is compared as an object, so any extra or missing key fails the test.
    QCOMPARE(QJsonDocument::fromJson(request.body).object(), expected);
    QCOMPARE(env.service().events().size(), 1);
}

// A remote id that is already stored makes the service refuse the create.
void TestEvents::createOfATakenRemoteIdFails()
{
    TestEnvironment env;
    env.signIn();
    env.service().addEvent(QJsonObject{{QStringLiteral("remote_id"), QStringLiteral("uid-1")},
                                       {QStringLiteral("subcalendar_ids"), QJsonArray{42}},
                                       {QStringLiteral("start_dt"), QStringLiteral("2024-03-05T14:30:00+01:00")},
                                       {QStringLiteral("end_dt"), QStringLiteral("2024-03-05T15:30:00+01:00")}});
    ConsoleCapture console;
    QList<bool> flags;
    const QDateTime start(QDate(2024, 3, 5), QTime(14, 30));
    createEvent({42}, QStringLiteral("uid-1"), start, start.addSecs(3600), QStringLiteral("Atlas"), std::nullopt,
                std::nullopt, [&flags](bool success) { flags.append(success); });
    QTRY_COMPARE(flags, QList<bool>{false});
    // The service answers 400; the callback gets false and the reply is logged in the same "JSON
    // ... true" form `parseWriteReply` uses.
    QCOMPARE(env.service().requests().first().status, 400);
    QCOMPARE(console.lines().size(), 1);
    QVERIFY(console.lines().first().startsWith(QLatin1String("JSON {\"error\":")));
    QVERIFY(console.lines().first().endsWith(QLatin1String(" true")));
}

void TestEvents::updateAsTheServiceReceivesIt()
{
    TestEnvironment env;
    env.signIn();
    const QJsonObject stored =
        env.service().addEvent(QJsonObject{{QStringLiteral("subcalendar_ids"), QJsonArray{42}},
                                           {QStringLiteral("start_dt"), QStringLiteral("2024-03-05T14:30:00+01:00")},
                                           {QStringLiteral("end_dt"), QStringLiteral("2024-03-05T15:30:00+01:00")},
                                           {QStringLiteral("title"), QStringLiteral("old")}});
    // Starts from the stored JSON so the update carries the id the service gave the event.
    const std::optional<Event> event = kovela::eventFromJSON(stored);
    QVERIFY(event);

    QList<bool> flags;
    // The two texts given here come back as `location` and `notes` in the body.
    const QDateTime start = QDateTime::fromSecsSinceEpoch(1709712000);
    updateEvent(*event, QStringLiteral("uid-2"), start, start.addSecs(3600), QStringLiteral("new"),
                QStringLiteral("Salle 2"), QStringLiteral("Ordre du jour"),
                [&flags](bool success) { flags.append(success); });
    QTRY_COMPARE(flags, QList<bool>{true});

    const RecordedRequest request = env.service().requests().first();
    QCOMPARE(request.method, QStringLiteral("PUT"));
    QCOMPARE(request.key, TestEnvironment::userKey());
    // The event id is a path segment after "events" and is also repeated inside the body.
    QCOMPARE(request.segments, (QStringList{QStringLiteral("events"), event->id}));
    QJsonObject expected = jsonObject(R"({"subcalendar_ids": [42], "remote_id": "uid-2", "all_day": false,
        "rrule": "", "title": "new", "who": "", "location": "Salle 2", "notes": "Ordre du jour"})");
    expected.insert(QStringLiteral("id"), event->id);
    expected.insert(QStringLiteral("start_dt"), serviceDateText(start));
    expected.insert(QStringLiteral("end_dt"), serviceDateText(start.addSecs(3600)));
    QCOMPARE(QJsonDocument::fromJson(request.body).object(), expected);
    // The service's stored copy must show the new title, so the write is checked on both sides.
    QCOMPARE(env.service().eventById(event->id)->value(QStringLiteral("title")).toString(), QStringLiteral("new"));
}

// Only "plain" matches the stored event's id and version; the other rows must reach the service
// unchanged and fail there.
void TestEvents::deleteAsTheServiceReceivesIt_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("expectedPath"); // after the key
    QTest::addColumn<bool>("success");

    QTest::newRow("plain") << "123"
                           << "5f2a"
                           << "/events/123" << true;
    // Slashes in the id are percent-encoded so the whole id stays one segment and the path cannot
    // reach another resource.
    QTest::newRow("id that would climb out") << "12/../keys"
                                             << "1?x=y"
                                             << "/events/12%2F..%2Fkeys" << false;
    // The version is sent as one query value, "&" included, so it does not add a second `version`
    // parameter and does not match.
    QTest::newRow("version with a query") << "123"
                                          << "5f2a&version=0"
                                          << "/events/123" << false;
}

// Each row seeds one event with id "123" and version "5f2a", then deletes with the row's own id
// and version.
void TestEvents::deleteAsTheServiceReceivesIt()
{
    QFETCH(QString, id);
    QFETCH(QString, version);
    QFETCH(QString, expectedPath);
    QFETCH(bool, success);

    TestEnvironment env;
    env.signIn();
    env.service().addEvent(QJsonObject{{QStringLiteral("id"), QStringLiteral("123")},
                                       {QStringLiteral("version"), QStringLiteral("5f2a")},
                                       {QStringLiteral("subcalendar_ids"), QJsonArray{42}},
                                       {QStringLiteral("start_dt"), QStringLiteral("2024-03-05T14:30:00+01:00")},
                                       {QStringLiteral("end_dt"), QStringLiteral("2024-03-05T15:30:00+01:00")}});
    Event event;
    event.id = id;
    event.version = version;
    QList<bool> flags;
    deleteEvent(event, [&flags](bool flag) { flags.append(flag); });
    QTRY_COMPARE(flags, QList<bool>{success});

    const RecordedRequest request = env.service().requests().first();
    QCOMPARE(request.method, QStringLiteral("DELETE"));
    QCOMPARE(request.key, TestEnvironment::userKey());
    // The raw path is compared to show the encoding, while the decoded segments and query must
    // give back the id and version exactly.
    QCOMPARE(request.path, QStringLiteral("/api/") + TestEnvironment::userKey() + expectedPath);
    QCOMPARE(request.segments, (QStringList{QStringLiteral("events"), id}));
    QCOMPARE(request.query, (QList<QPair<QString, QString>>{{QStringLiteral("version"), version}}));
    QVERIFY(request.body.isEmpty());
    // The store ends up empty only when the delete succeeds; failed rows leave the seeded event in
    // place.
    QCOMPARE(env.service().events().isEmpty(), success);
}

// With only a user id set and no sign-in, writes must neither send, call back nor log, while a
// fetch still goes through.
void TestEvents::writesWithoutUserUrlSendNothing()
{
    TestEnvironment env;
    setUserId(TestEnvironment::userSubcalendarId);
    ConsoleCapture console;
    int calls = 0;
    const auto count = [&calls](bool) { ++calls; };
    const QDateTime start(QDate(2024, 3, 5), QTime(14, 30));
    Event event;
    event.id = QStringLiteral("1");
    // All three writes share one counter, so any single callback makes the test fail.
    createEvent({42}, QString(), start, start, QString(), std::nullopt, std::nullopt, count);
    updateEvent(event, QString(), start, start, QString(), std::nullopt, std::nullopt, count);
    deleteEvent(event, count);
    bool fetched = false;
    fetchEvents(QStringLiteral("2024-03-04"), QStringLiteral("2024-03-10"),
                [&fetched](const QList<Event> &) { fetched = true; });
    // The fetch finishing gives any write callbacks time to fire before the counts are checked.
    QTRY_VERIFY(fetched);
    // The one recorded request is the fetch, so no write reached the service.
    QCOMPARE(env.service().requests().size(), 1);
    QCOMPARE(calls, 0);
    QVERIFY(console.lines().isEmpty());
}

QTEST_GUILESS_MAIN(TestEvents)
#include "tst_events.moc"
