/*
 * Unit tests for ICParser, covering whole-calendar parsing from a fixture and from small calendars
 * built in code, the per-component builders, time zone resolution, bounds on time and nesting, and
 * concurrent use. ics, vevent and zoneBlock assemble calendars with CR LF line ends. render
 * flattens each parsed event into one line of its present fields, so the data-driven rows compare
 * expected and found events as plain strings. Many expectations assume the system zone is
 * Paris-like: floating and all-day values are read in the current zone at UTC+1 in winter and
 * UTC+2 in summer.
 */
#include "ICParser.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTest>
#include <QTimeZone>

#include <thread>

using namespace Qt::StringLiterals;

namespace {

QString readFixture(const QString &name)
{
    QFile file(QStringLiteral(KOVELA_TEST_DATA "/icalendar/") + name);
    // Returns an empty string on failure, so the caller's isEmpty check catches a missing fixture.
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

// A calendar around the given lines, every line ended by CR LF.
QString ics(const QStringList &body, const QString &prodId = u"PRODID:-//Test//EN"_s)
{
    // VERSION is always written. PRODID is written only when not empty, so passing an empty
    // QString gives a calendar without one.
    QStringList lines{u"BEGIN:VCALENDAR"_s, u"VERSION:2.0"_s};
    if (!prodId.isEmpty())
        lines.append(prodId);
    lines += body;
    lines.append(u"END:VCALENDAR"_s);
    // The last line also gets its CR LF.
    return lines.join(u"\r\n"_s) + u"\r\n"_s;
}

QString renderDateTime(const std::optional<ICDateTime> &value)
{
    if (!value)
        return u"-"_s;
    // For example, "2024-01-15T09:00:00Z dateTime Europe/Paris": the UTC instant, then the type's
    // case name, then the tzId when present.
    return value->date.toUTC().toString(Qt::ISODate) + u' ' + caseName(value->type) +
           (value->tzId ? u' ' + *value->tzId : QString());
}

// The fields of an event other than dtStamp, present ones only, in declaration order.
QString render(const ICEvent &event)
{
    QStringList out;
    // Each helper appends name=value only when the optional is set, so absent fields leave no
    // trace in the line.
    const auto text = [&](const char *name, const std::optional<QString> &value) {
        if (value)
            out.append(QLatin1StringView(name) + u'=' + *value);
    };
    const auto number = [&](const char *name, std::optional<qint64> value) {
        if (value)
            out.append(QLatin1StringView(name) + u'=' + QString::number(*value));
    };
    const auto instant = [&](const char *name, const std::optional<QDateTime> &value) {
        if (value)
            out.append(QLatin1StringView(name) + u'=' + value->toUTC().toString(Qt::ISODate));
    };
    const auto dateTime = [&](const char *name, const std::optional<ICDateTime> &value) {
        if (value)
            out.append(QLatin1StringView(name) + u'=' + renderDateTime(value));
    };
    // Only the attendee count is shown, and an empty list is omitted just like an absent one.
    if (event.attendees && !event.attendees->isEmpty())
        out.append(u"attendees="_s + QString::number(event.attendees->size()));
    text("classification", event.classification);
    text("description", event.description);
    instant("dtCreated", event.dtCreated);
    dateTime("dtEnd", event.dtEnd);
    dateTime("dtStart", event.dtStart);
    if (event.nonStandardProperties) {
        // Only the keys are shown, sorted, and they keep their case and parameters as written, for
        // example "X-A;P=1".
        QStringList keys = event.nonStandardProperties->keys();
        keys.sort();
        out.append(u"nonStandardProperties="_s + keys.join(u','));
    }
    instant("lastModified", event.lastModified);
    text("location", event.location);
    text("organizer", event.organizer);
    number("priority", event.priority);
    dateTime("recurrenceId", event.recurrenceId);
    // Only the rule's frequency and UNTIL are shown.
    if (event.recurrenceRule)
        out.append(
            u"recurrenceRule="_s + caseName(event.recurrenceRule->frequency()) +
            (event.recurrenceRule->until() ? u" until "_s + renderDateTime(event.recurrenceRule->until()) : QString()));
    number("sequence", event.sequence);
    text("status", event.status);
    text("summary", event.summary);
    text("timeTransparency", event.timeTransparency);
    // uid is always printed, even when empty, because it is a plain string.
    out.append(u"uid="_s + event.uid);
    if (event.url)
        out.append(u"url="_s + event.url->toString());
    return out.join(u" | "_s);
}

// A zone as Exchange and Outlook define it in the file: winter and summer offsets with yearly rules.
QStringList zoneBlock(const QString &tzId, const QString &standard, const QString &daylight,
                      const QString &winterRule = u"FREQ=YEARLY;BYDAY=-1SU;BYMONTH=10"_s,
                      const QString &summerRule = u"FREQ=YEARLY;BYDAY=-1SU;BYMONTH=3"_s,
                      const QString &winterStart = u"16010101T030000"_s)
{
    // Both parts start in 1601, so the yearly rules cover every date tested. Each part's
    // TZOFFSETFROM is the other part's offset. The defaults put winter on the last Sunday of
    // October at 03:00 and summer on the last Sunday of March at 02:00.
    return {u"BEGIN:VTIMEZONE"_s,         u"TZID:"_s + tzId,        u"BEGIN:STANDARD"_s,
            u"DTSTART:"_s + winterStart,  u"RRULE:"_s + winterRule, u"TZOFFSETFROM:"_s + daylight,
            u"TZOFFSETTO:"_s + standard,  u"END:STANDARD"_s,        u"BEGIN:DAYLIGHT"_s,
            u"DTSTART:16010101T020000"_s, u"RRULE:"_s + summerRule, u"TZOFFSETFROM:"_s + standard,
            u"TZOFFSETTO:"_s + daylight,  u"END:DAYLIGHT"_s,        u"END:VTIMEZONE"_s};
}

QStringList vevent(const QString &uid, const QStringList &lines)
{
    // UID comes first, then the given lines in their order.
    return QStringList{u"BEGIN:VEVENT"_s, u"UID:"_s + uid} + lines + QStringList{u"END:VEVENT"_s};
}

} // namespace

class TestParser : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void readsTheWorkedExample();
    void findsCalendars_data();
    void findsCalendars();
    void buildsEvents_data();
    void buildsEvents();
    void readsWhatOtherProgramsWrite_data();
    void readsWhatOtherProgramsWrite();
    void refusesDeepNesting();
    void fileZonesAgreeWithTheDatabase_data();
    void fileZonesAgreeWithTheDatabase();
    void boundsTheWorkOfFileZones();
    void defaultsTheStampToNow();
    void buildsTimeZones();
    void readsCalendarPropertiesAnywhere();
    void parsesOnManyThreadsAtOnce();
};

void TestParser::readsTheWorkedExample()
{
    const QString text = readFixture(u"worked-example.ics"_s);
    // A missing fixture shows up here, because readFixture turns it into empty text.
    QVERIFY(!text.isEmpty());
    const std::optional<ICalendar> calendar = ICParser::parseCalendar(text);
    QVERIFY(calendar);
    QCOMPARE(calendar->productId.raw, u"-//Demo//Agenda//EN"_s);
    QCOMPARE(calendar->productId.productIdentifierSegments(), (QStringList{u"Demo"_s, u"Agenda"_s, u"EN"_s}));
    QCOMPARE(calendar->method, std::optional(u"REQUEST"_s));
    QVERIFY(!calendar->calendarScale);
    QCOMPARE(calendar->version, u"2.0"_s);

    QCOMPARE(calendar->timeZones.size(), 1);
    const ICTimeZone &zone = calendar->timeZones.first();
    QCOMPARE(zone.timeZoneId, u"Europe/Paris"_s);
    QVERIFY(!zone.standard); // its DTSTART is a local time
    QVERIFY(!zone.daylight);
    QVERIFY(!zone.nonStandardProperties);
    QVERIFY(!zone.timeZoneUrl);

    QCOMPARE(calendar->events.size(), 1);
    const ICEvent &event = calendar->events.first();
    QCOMPARE(event.type, ICComponentType::event);
    QCOMPARE(event.uid, u"abc-123"_s);
    QCOMPARE(event.dtStamp, QDateTime(QDate(2024, 1, 10), QTime(8, 0), Qt::UTC));
    QVERIFY(event.dtStart);
    // The start is compared as a UTC instant and the end as a Paris time. QDateTime equality
    // compares instants, so 09:00 UTC is 10:00 in Paris.
    QCOMPARE(event.dtStart->date, QDateTime(QDate(2024, 1, 15), QTime(9, 0), Qt::UTC));
    QCOMPARE(event.dtStart->type, DateTimeType::dateTime);
    QCOMPARE(event.dtStart->tzId, std::optional(u"Europe/Paris"_s));
    QVERIFY(event.dtEnd);
    QCOMPARE(event.dtEnd->date, QDateTime(QDate(2024, 1, 15), QTime(11, 0), QTimeZone("Europe/Paris")));
    QCOMPARE(event.dtEnd->type, DateTimeType::dateTime);
    QCOMPARE(event.dtEnd->tzId, std::optional(u"Europe/Paris"_s));
    QCOMPARE(event.summary, std::optional(u"Project review"_s));
    QCOMPARE(event.location, std::optional(u"Room 4"_s));

    QVERIFY(event.recurrenceRule);
    const ICRRule &rule = *event.recurrenceRule;
    QCOMPARE(rule.frequency(), ICRRule::Frequency::weekly);
    QCOMPARE(rule.count(), std::optional<qint64>(4));
    QCOMPARE(rule.byDay(), std::optional(QList<ICRRule::Day>{ICRRule::Day::every(ICRRule::DayOfWeek::monday)}));
    QVERIFY(!rule.byDayOfMonth() && !rule.byDayOfYear() && !rule.byHour() && !rule.byMinute() && !rule.byMonth() &&
            !rule.bySecond() && !rule.bySetPos() && !rule.byWeekOfYear() && !rule.interval() &&
            !rule.startOfWorkweek() && !rule.until());

    QVERIFY(event.attendees);
    QCOMPARE(event.attendees->size(), 1);
    const ICAttendee &ann = event.attendees->first();
    QCOMPARE(ann.cname, std::optional(u"Ann"_s));
    QCOMPARE(ann.email, std::optional(u"ann"_s));
    QCOMPARE(ann.participationStatus, std::optional(ParticipationStatus::accepted));
    QVERIFY(!ann.nonStandardProperties);

    // Every other field is absent; the alarm's lines are not the event's.
    QVERIFY(!event.classification && !event.description && !event.dtCreated && !event.nonStandardProperties &&
            !event.lastModified && !event.organizer && !event.priority && !event.recurrenceId && !event.sequence &&
            !event.status && !event.timeTransparency && !event.url);
    // Parsing the same text twice gives equal calendars.
    QCOMPARE(*calendar, *ICParser::parseCalendar(text));
}

void TestParser::findsCalendars_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("calendar");

    // The same calendar, with every CR LF turned into a bare LF.
    QTest::newRow("bare line feeds") << ics({}).replace(u"\r\n"_s, u"\n"_s) << true;
    QTest::newRow("no PRODID") << ics({}, QString()) << true;
    // Blocks without a VCALENDAR around them are not a calendar.
    QTest::newRow("no calendar") << u"SUMMARY:x\r\nBEGIN:VTODO\r\nEND:VTODO\r\n"_s << false;
    // A PRODID made only of hyphens or slashes refuses the whole calendar, whereas an absent
    // PRODID or a single segment is accepted.
    QTest::newRow("hyphen only") << ics({}, u"PRODID:-"_s) << false;
    QTest::newRow("slashes only") << ics({}, u"PRODID:////"_s) << false;
    QTest::newRow("one segment") << ics({}, u"PRODID:x"_s) << true;
    // Parameters on PRODID do not stop it from being read.
    QTest::newRow("with parameters") << ics({}, u"PRODID;X=1://a"_s) << true;
    QTest::newRow("empty text") << QString() << false;
}

void TestParser::findsCalendars()
{
    QFETCH(QString, text);
    QFETCH(bool, calendar);
    const std::optional<ICalendar> parsed = ICParser::parseCalendar(text);
    QCOMPARE(parsed.has_value(), calendar);
    // None of these rows contains an event.
    if (parsed)
        QVERIFY(parsed->events.isEmpty());
}

void TestParser::buildsEvents_data()
{
    QTest::addColumn<QStringList>("body");
    QTest::addColumn<QStringList>("events");

    // When a property is repeated, its first line is kept.
    QTest::newRow("first line wins") << QStringList{u"BEGIN:VEVENT"_s, u"UID:1"_s, u"SUMMARY:first"_s,
                                                    u"SUMMARY:second"_s, u"END:VEVENT"_s}
                                     << QStringList{u"summary=first | uid=1"_s};
    QTest::newRow("the alarm's lines are not the event's")
        << QStringList{u"BEGIN:VEVENT"_s,  u"UID:1"_s,      u"BEGIN:VALARM"_s,
                       u"SUMMARY:alarm"_s, u"END:VALARM"_s, u"END:VEVENT"_s}
        << QStringList{u"uid=1"_s};
    // A missing UID still renders as "uid=", with an empty value.
    QTest::newRow("no UID") << QStringList{u"BEGIN:VEVENT"_s, u"SUMMARY:s"_s, u"END:VEVENT"_s}
                            << QStringList{u"summary=s | uid="_s};
    // Values keep their leading and trailing blanks. UID and STATUS also keep their backslashes,
    // unlike the SUMMARY, LOCATION and DESCRIPTION of the escaped-texts row. ORGANIZER drops its
    // CN parameter.
    QTest::newRow("other texts as written")
        << QStringList{u"BEGIN:VEVENT"_s,       u"UID:a\\,b"_s,    u"ORGANIZER;CN=Bob:mailto:bob@example.com"_s,
                       u"LOCATION: Salle 2 "_s, u"STATUS:x\\;y"_s, u"END:VEVENT"_s}
        << QStringList{u"location= Salle 2  | organizer=mailto:bob@example.com | status=x\\;y | uid=a\\,b"_s};
    // A floating CREATED is dropped rather than read in the current zone.
    QTest::newRow("stamps and creation stay UTC")
        << QStringList{u"BEGIN:VEVENT"_s, u"UID:1"_s, u"CREATED:20240110T080000"_s, u"END:VEVENT"_s}
        << QStringList{u"uid=1"_s};
    // DTSTART as a DATE is local midnight on 15 January, which is 23:00 UTC on the 14th at UTC+1.
    // RECURRENCE-ID at 10:00 in Paris is 09:00 UTC. PRIORITY:+1 reads as 1, and the X- keys sort
    // with X-A;P=1 before X-B.
    QTest::newRow("every field")
        << QStringList{u"BEGIN:VEVENT"_s,
                       u"UID:u"_s,
                       u"CLASS:PRIVATE"_s,
                       u"CREATED:20230101T000000Z"_s,
                       u"LAST-MODIFIED:20230102T000000Z"_s,
                       u"DTSTART;VALUE=DATE:20240115"_s,
                       u"DTEND;VALUE=DATE:20240116"_s,
                       u"RECURRENCE-ID;TZID=Europe/Paris:20240115T100000"_s,
                       u"RRULE:FREQ=DAILY;COUNT=2"_s,
                       u"PRIORITY:+1"_s,
                       u"SEQUENCE:2"_s,
                       u"STATUS:CANCELLED"_s,
                       u"TRANSP:OPAQUE"_s,
                       u"URL:https://example.com/a?b=c"_s,
                       u"X-B:1"_s,
                       u"X-A;P=1:2"_s,
                       u"ATTENDEE:mailto:a"_s,
                       u"ATTENDEE:mailto:b"_s,
                       u"END:VEVENT"_s}
        << QStringList{u"attendees=2 | classification=PRIVATE | dtCreated=2023-01-01T00:00:00Z | "
                       u"dtEnd=2024-01-15T23:00:00Z date | dtStart=2024-01-14T23:00:00Z date | "
                       u"nonStandardProperties=X-A;P=1,X-B | lastModified=2023-01-02T00:00:00Z | priority=1 | "
                       u"recurrenceId=2024-01-15T09:00:00Z dateTime Europe/Paris | recurrenceRule=daily | "
                       u"sequence=2 | status=CANCELLED | timeTransparency=OPAQUE | uid=u | "
                       u"url=https://example.com/a?b=c"_s};
    // Each unreadable value leaves its field absent without losing the event. The readable second
    // PRIORITY is ignored too, because only the first line of a name counts. A Z time that carries
    // a TZID is also refused.
    QTest::newRow("unreadable values absent") << QStringList{u"BEGIN:VEVENT"_s,
                                                             u"UID:1"_s,
                                                             u"PRIORITY:high"_s,
                                                             u"PRIORITY:1"_s,
                                                             u"SEQUENCE:1.0"_s,
                                                             u"CREATED:yesterday"_s,
                                                             u"RRULE:FREQ=SOMETIMES"_s,
                                                             u"URL:http://x/%zz"_s,
                                                             u"DTSTART;TZID=Europe/Paris:20240115T100000Z"_s,
                                                             u"END:VEVENT"_s}
                                              << QStringList{u"uid=1"_s};
    // An unknown TZID reads the time in the system zone (10:00 at UTC+1 is 09:00 UTC) and keeps
    // the name. With no DTEND or DURATION, dtEnd equals dtStart.
    QTest::newRow("unknown zone read in the current zone")
        << QStringList{u"BEGIN:VEVENT"_s, u"UID:1"_s, u"DTSTART;TZID=Romance Standard Time:20240115T100000"_s,
                       u"END:VEVENT"_s}
        << QStringList{
               u"dtEnd=2024-01-15T09:00:00Z dateTime Romance Standard Time | dtStart=2024-01-15T09:00:00Z dateTime Romance Standard Time | uid=1"_s};
    // An event without its END is dropped, while the complete one before it is kept.
    QTest::newRow("unclosed event missing")
        << QStringList{u"BEGIN:VEVENT"_s, u"UID:1"_s, u"END:VEVENT"_s, u"BEGIN:VEVENT"_s, u"UID:2"_s}
        << QStringList{u"uid=1"_s};
    // Only VEVENT blocks become events, in file order, and the VTODO between them is skipped.
    QTest::newRow("events in file order")
        << QStringList{u"BEGIN:VEVENT"_s, u"UID:b"_s,        u"END:VEVENT"_s, u"BEGIN:VTODO"_s, u"UID:t"_s,
                       u"END:VTODO"_s,    u"BEGIN:VEVENT"_s, u"UID:a"_s,      u"END:VEVENT"_s}
        << QStringList{u"uid=b"_s, u"uid=a"_s};
}

void TestParser::buildsEvents()
{
    QFETCH(QStringList, body);
    QFETCH(QStringList, events);
    const std::optional<ICalendar> calendar = ICParser::parseCalendar(ics(body));
    QVERIFY(calendar);
    QStringList found;
    for (const ICEvent &event : calendar->events)
        found.append(render(event));
    QCOMPARE(found, events);
}

void TestParser::readsWhatOtherProgramsWrite_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("events");

    // Line ends as git and many generators leave them.
    QTest::newRow("line feeds only")
        << u"BEGIN:VCALENDAR\nPRODID:-//Gen//EN\nBEGIN:VEVENT\nUID:1\nDTSTART:20240115T100000Z\nSUMMARY:Git\n"
           u"END:VEVENT\nEND:VCALENDAR\n"_s
        << QStringList{
               u"dtEnd=2024-01-15T10:00:00Z dateTime | dtStart=2024-01-15T10:00:00Z dateTime | summary=Git | uid=1"_s};
    // A fold is CR LF followed by a space or a tab, and only that one character is removed, so "\t
    // 4" leaves " 4".
    QTest::newRow("folds with a tab")
        << ics(vevent(u"0400000082\r\n\t00E0"_s,
                      {u"LOCATION:Salle\r\n\t 4"_s, u"ORGANIZER:mailto:bob@exa\r\n\tmple.com"_s}))
        << QStringList{u"location=Salle 4 | organizer=mailto:bob@example.com | uid=040000008200E0"_s};
    const QString exchange = u"(UTC-05:00) Eastern Time (US & Canada)"_s;
    // The quoted TZID contains a colon and parentheses, and the CN contains a semicolon; neither
    // may split the line. With summer from the second Sunday of March to the first of November,
    // 10:00 on 15 January is at -0500, which is 15:00 UTC.
    QTest::newRow("quoted parameters with colons and semicolons")
        << ics(zoneBlock(exchange, u"-0500"_s, u"-0400"_s, u"FREQ=YEARLY;BYDAY=1SU;BYMONTH=11"_s,
                         u"FREQ=YEARLY;BYDAY=2SU;BYMONTH=3"_s) +
               vevent(u"1"_s,
                      {u"DTSTART;TZID=\""_s + exchange + u"\":20240115T100000"_s,
                       u"ATTENDEE;CN=\"Doe; John\";DELEGATED-FROM=\"mailto:a@b.c\":mailto:j@d.e"_s, u"SUMMARY:Call"_s}))
        << QStringList{u"attendees=1 | dtEnd=2024-01-15T15:00:00Z dateTime "_s + exchange +
                       u" | dtStart=2024-01-15T15:00:00Z dateTime "_s + exchange + u" | summary=Call | uid=1"_s};
    // The quotes are removed from the TZID. 10:00 in New York in January is 15:00 UTC.
    QTest::newRow("quoted zone id")
        << ics(vevent(u"1"_s, {u"DTSTART;TZID=\"America/New_York\":20240115T100000"_s}))
        << QStringList{
               u"dtEnd=2024-01-15T15:00:00Z dateTime America/New_York | dtStart=2024-01-15T15:00:00Z dateTime America/New_York | uid=1"_s};
    // Summer before the zone is defined, winter after: both in the file's zone.
    QTest::newRow("zone defined by the file")
        << ics(vevent(u"summer"_s, {u"DTSTART;TZID=Office:20240701T100000"_s, u"DTEND;TZID=Office:20240701T110000"_s}) +
               zoneBlock(u"Office"_s, u"+0100"_s, u"+0200"_s) +
               vevent(u"winter"_s, {u"DTSTART;TZID=Office:20240115T100000"_s}))
        << QStringList{
               u"dtEnd=2024-07-01T09:00:00Z dateTime Office | dtStart=2024-07-01T08:00:00Z dateTime Office | "
               u"uid=summer"_s,
               u"dtEnd=2024-01-15T09:00:00Z dateTime Office | dtStart=2024-01-15T09:00:00Z dateTime Office | uid=winter"_s};
    // Without an RRULE, each part applies from its DTSTART and RDATEs. 10:00 in July at +0200 is
    // 08:00 UTC. After the RDATE of 27 October, 10:00 on 1 December at +0100 is 09:00 UTC.
    QTest::newRow("zone defined by dates")
        << ics(QStringList{u"BEGIN:VTIMEZONE"_s, u"TZID:Island"_s, u"BEGIN:STANDARD"_s, u"DTSTART:20231029T030000"_s,
                           u"RDATE:20241027T030000"_s, u"TZOFFSETFROM:+0200"_s, u"TZOFFSETTO:+0100"_s,
                           u"END:STANDARD"_s, u"BEGIN:DAYLIGHT"_s, u"DTSTART:20240331T020000"_s,
                           u"TZOFFSETFROM:+0100"_s, u"TZOFFSETTO:+0200"_s, u"END:DAYLIGHT"_s, u"END:VTIMEZONE"_s} +
               vevent(u"summer"_s, {u"DTSTART;TZID=Island:20240701T100000"_s}) +
               vevent(u"winter"_s, {u"DTSTART;TZID=Island:20241201T100000"_s}))
        << QStringList{
               u"dtEnd=2024-07-01T08:00:00Z dateTime Island | dtStart=2024-07-01T08:00:00Z dateTime Island | uid=summer"_s,
               u"dtEnd=2024-12-01T09:00:00Z dateTime Island | dtStart=2024-12-01T09:00:00Z dateTime Island | uid=winter"_s};
    // A block of the file does not override the zone database or the Windows names.
    QTest::newRow("database and Windows names first")
        << ics(zoneBlock(u"Europe/Paris"_s, u"+0500"_s, u"+0500"_s) +
               zoneBlock(u"Romance Standard Time"_s, u"+0500"_s, u"+0500"_s) +
               vevent(u"1"_s, {u"DTSTART;TZID=Europe/Paris:20240115T100000"_s}) +
               vevent(u"2"_s, {u"DTSTART;TZID=Romance Standard Time:20240115T100000"_s}))
        << QStringList{
               u"dtEnd=2024-01-15T09:00:00Z dateTime Europe/Paris | dtStart=2024-01-15T09:00:00Z dateTime Europe/Paris | uid=1"_s,
               u"dtEnd=2024-01-15T09:00:00Z dateTime Romance Standard Time | dtStart=2024-01-15T09:00:00Z dateTime Romance Standard Time | uid=2"_s};
    // The TZID is ignored for a DATE: the date reads as local midnight, and tzId is not kept. With
    // no end given, the end is the next local midnight.
    QTest::newRow("date with a zone")
        << ics(vevent(u"1"_s, {u"DTSTART;VALUE=DATE;TZID=America/New_York:20240115"_s}))
        << QStringList{u"dtEnd=2024-01-15T23:00:00Z date | dtStart=2024-01-14T23:00:00Z date | uid=1"_s};
    QTest::newRow("escaped texts")
        << ics(vevent(u"1"_s, {u"SUMMARY:Budget\\, planning\\; risques"_s, u"LOCATION:Salle 2\\, étage 1"_s,
                               u"DESCRIPTION:Ligne 1\\nLigne 2\\NFin \\\\ ok\\:x\\"_s}))
        << QStringList{u"description=Ligne 1\nLigne 2\nFin \\ ok\\:x\\ | location=Salle 2, étage 1 | "
                       u"summary=Budget, planning; risques | uid=1"_s};
    // Escapes fall at every position of an eight-character block and across block boundaries, with
    // the same rules as the row above; \q stays as written.
    QTest::newRow("escapes at every place of a block of eight")
        << ics(vevent(u"1"_s,
                      {u"DESCRIPTION:Seven c\\nEight ch\\,Nine char\\\\\\\\ends 12345678\\q 123456789abcdefg\\"_s}))
        << QStringList{u"description=Seven c\nEight ch,Nine char\\\\ends 12345678\\q 123456789abcdefg\\ | uid=1"_s};
    // A VALARM placed before the event's own lines does not hide them, and the alarm's DESCRIPTION
    // stays out of the event.
    QTest::newRow("alarm before the properties")
        << ics({u"BEGIN:VEVENT"_s, u"BEGIN:VALARM"_s, u"TRIGGER:-PT15M"_s, u"DESCRIPTION:Reminder"_s, u"END:VALARM"_s,
                u"UID:1"_s, u"DTSTART:20240115T100000Z"_s, u"SUMMARY:Late"_s, u"END:VEVENT"_s})
        << QStringList{
               u"dtEnd=2024-01-15T10:00:00Z dateTime | dtStart=2024-01-15T10:00:00Z dateTime | summary=Late | uid=1"_s};
    // DURATION sets the end when DTEND is absent. PT1H30M gives 11:30 UTC, and P1D on a date gives
    // the next local midnight. P1W from 10:00 in Paris on 25 March ends at 10:00 on 1 April, which
    // is 08:00 UTC after the clock change, so weeks count in wall-clock days. DTEND wins over
    // DURATION. A negative or unreadable duration leaves no end at all, unlike an absent duration,
    // where the end equals the start.
    QTest::newRow("duration instead of an end")
        << ics(vevent(u"exact"_s, {u"DTSTART:20240115T100000Z"_s, u"DURATION:PT1H30M"_s}) +
               vevent(u"day"_s, {u"DTSTART;VALUE=DATE:20240115"_s, u"DURATION:P1D"_s}) +
               vevent(u"week"_s, {u"DTSTART;TZID=Europe/Paris:20240325T100000"_s, u"DURATION:P1W"_s}) +
               vevent(u"end first"_s,
                      {u"DTSTART:20240115T100000Z"_s, u"DTEND:20240115T120000Z"_s, u"DURATION:PT1H"_s}) +
               vevent(u"negative"_s, {u"DTSTART:20240115T100000Z"_s, u"DURATION:-PT1H"_s}) +
               vevent(u"unreadable"_s, {u"DTSTART:20240115T100000Z"_s, u"DURATION:1H"_s}))
        << QStringList{u"dtEnd=2024-01-15T11:30:00Z dateTime | dtStart=2024-01-15T10:00:00Z dateTime | uid=exact"_s,
                       u"dtEnd=2024-01-15T23:00:00Z date | dtStart=2024-01-14T23:00:00Z date | uid=day"_s,
                       u"dtEnd=2024-04-01T08:00:00Z dateTime Europe/Paris | dtStart=2024-03-25T09:00:00Z dateTime "
                       u"Europe/Paris | uid=week"_s,
                       u"dtEnd=2024-01-15T12:00:00Z dateTime | dtStart=2024-01-15T10:00:00Z dateTime | uid=end first"_s,
                       u"dtStart=2024-01-15T10:00:00Z dateTime | uid=negative"_s,
                       u"dtStart=2024-01-15T10:00:00Z dateTime | uid=unreadable"_s};
    // Each floating time takes the offset of its own date: UTC+1 in January and UTC+2 in July.
    QTest::newRow("floating times in the current zone")
        << ics(vevent(u"1"_s, {u"DTSTART:20240115T100000"_s, u"DTEND:20240715T110000"_s}))
        << QStringList{u"dtEnd=2024-07-15T09:00:00Z dateTime | dtStart=2024-01-15T09:00:00Z dateTime | uid=1"_s};
    // A date UNTIL is local midnight, which is 22:00 UTC on 29 June at UTC+2. A local UNTIL
    // without a zoned start is read in the system zone.
    QTest::newRow("until as a date or a local time")
        << ics(vevent(u"date"_s, {u"RRULE:FREQ=WEEKLY;UNTIL=20240630"_s}) +
               vevent(u"local"_s, {u"RRULE:FREQ=DAILY;UNTIL=20240630T100000"_s}))
        << QStringList{u"recurrenceRule=weekly until 2024-06-29T22:00:00Z date | uid=date"_s,
                       u"recurrenceRule=daily until 2024-06-30T08:00:00Z dateTime | uid=local"_s};
    // In a zone of the database, and in one the file defines after the event.
    QTest::newRow("local until in the start's zone")
        << ics(vevent(u"database"_s, {u"DTSTART;TZID=America/New_York:20240115T100000"_s,
                                      u"RRULE:FREQ=DAILY;UNTIL=20240630T100000"_s}) +
               vevent(u"file"_s,
                      {u"DTSTART;TZID=Office:20240115T100000"_s, u"RRULE:FREQ=DAILY;UNTIL=20240630T100000"_s}) +
               zoneBlock(u"Office"_s, u"+0500"_s, u"+0600"_s))
        << QStringList{
               u"dtEnd=2024-01-15T15:00:00Z dateTime America/New_York | dtStart=2024-01-15T15:00:00Z dateTime "
               u"America/New_York | recurrenceRule=daily until 2024-06-30T14:00:00Z dateTime America/New_York | "
               u"uid=database"_s,
               u"dtEnd=2024-01-15T05:00:00Z dateTime Office | dtStart=2024-01-15T05:00:00Z dateTime Office | "
               u"recurrenceRule=daily until 2024-06-30T04:00:00Z dateTime Office | uid=file"_s};
    // Parses the same as with a PRODID.
    QTest::newRow("no PRODID")
        << u"BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VEVENT\r\nUID:1\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n"_s
        << QStringList{u"uid=1"_s};
    // Names and parameter names match in any case, but the X- key is kept exactly as written.
    QTest::newRow("names in any case")
        << ics({u"begin:vevent"_s, u"Uid:1"_s, u"dtStart;tzid=Europe/Paris:20240115T100000"_s, u"summary:x"_s,
                u"x-Kind:y"_s, u"end:VEvent"_s},
               u"pRoDiD:-//x//EN"_s)
        << QStringList{u"dtEnd=2024-01-15T09:00:00Z dateTime Europe/Paris | dtStart=2024-01-15T09:00:00Z dateTime "
                       u"Europe/Paris | nonStandardProperties=x-Kind | "
                       u"summary=x | uid=1"_s};
}

void TestParser::readsWhatOtherProgramsWrite()
{
    QFETCH(QString, text);
    QFETCH(QStringList, events);
    const std::optional<ICalendar> calendar = ICParser::parseCalendar(text);
    QVERIFY(calendar);
    QStringList found;
    for (const ICEvent &event : calendar->events)
        found.append(render(event));
    QCOMPARE(found, events);
}

void TestParser::refusesDeepNesting()
{
    // Blocks nested a million deep: no calendar, at once, and so the import's unreadable-file alert.
    QString text = u"BEGIN:VCALENDAR\r\nPRODID:-//x//EN\r\nBEGIN:VEVENT\r\nUID:1\r\nEND:VEVENT\r\n"_s;
    // Each "BEGIN:X\r\n" line is nine characters.
    text.reserve(text.size() + 1'000'000 * 9);
    for (int i = 0; i < 1'000'000; ++i)
        text += u"BEGIN:X\r\n"_s;
    QElapsedTimer timer;
    timer.start();
    // None of these blocks is ever closed.
    QVERIFY(!ICParser::parseCalendar(text));
    QVERIFY2(timer.elapsed() < 5000, qPrintable(u"took %1 ms"_s.arg(timer.elapsed())));
    // Calendars as deep as real ones nest still read.
    QStringList body = vevent(u"1"_s, {});
    // Eight nested X- blocks are inserted before END:VEVENT and then closed innermost first; they
    // must not hide the event.
    for (int i = 0; i < 8; ++i)
        body.insert(body.size() - 1, u"BEGIN:X-%1"_s.arg(i));
    for (int i = 7; i >= 0; --i)
        body.insert(body.size() - 1, u"END:X-%1"_s.arg(i));
    QCOMPARE(ICParser::parseCalendar(ics(body))->events.size(), 1);
}

void TestParser::fileZonesAgreeWithTheDatabase_data()
{
    QTest::addColumn<QString>("databaseId");
    QTest::addColumn<QStringList>("block");
    QTest::addColumn<int>("firstYear");
    // zoneBlock's default rules and offsets match Paris.
    QTest::newRow("Paris") << u"Europe/Paris"_s << zoneBlock(u"Copy"_s, u"+0100"_s, u"+0200"_s) << 2024;
    // Summer runs from the second Sunday of March to the first Sunday of November, with the winter
    // change at 02:00.
    QTest::newRow("New York") << u"America/New_York"_s
                              << zoneBlock(u"Copy"_s, u"-0500"_s, u"-0400"_s, u"FREQ=YEARLY;BYDAY=1SU;BYMONTH=11"_s,
                                           u"FREQ=YEARLY;BYDAY=2SU;BYMONTH=3"_s, u"16010101T020000"_s)
                              << 2024;
    // Rules that ended, followed by new ones, as zones that changed their rules are written.
    QTest::newRow("New York in 2006 and 2007")
        << u"America/New_York"_s
        << QStringList{u"BEGIN:VTIMEZONE"_s,
                       u"TZID:Copy"_s,
                       u"BEGIN:DAYLIGHT"_s,
                       u"DTSTART:19870405T020000"_s,
                       u"RRULE:FREQ=YEARLY;BYMONTH=4;BYDAY=1SU;UNTIL=20060402T070000Z"_s,
                       u"TZOFFSETFROM:-0500"_s,
                       u"TZOFFSETTO:-0400"_s,
                       u"END:DAYLIGHT"_s,
                       u"BEGIN:STANDARD"_s,
                       u"DTSTART:19671029T020000"_s,
                       u"RRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU;UNTIL=20061029T060000Z"_s,
                       u"TZOFFSETFROM:-0400"_s,
                       u"TZOFFSETTO:-0500"_s,
                       u"END:STANDARD"_s,
                       u"BEGIN:DAYLIGHT"_s,
                       u"DTSTART:20070311T020000"_s,
                       u"RRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=2SU"_s,
                       u"TZOFFSETFROM:-0500"_s,
                       u"TZOFFSETTO:-0400"_s,
                       u"END:DAYLIGHT"_s,
                       u"BEGIN:STANDARD"_s,
                       u"DTSTART:20071104T020000"_s,
                       u"RRULE:FREQ=YEARLY;BYMONTH=11;BYDAY=1SU"_s,
                       u"TZOFFSETFROM:-0400"_s,
                       u"TZOFFSETTO:-0500"_s,
                       u"END:STANDARD"_s,
                       u"END:VTIMEZONE"_s}
        << 2006;
}

void TestParser::fileZonesAgreeWithTheDatabase()
{
    // Every day of two years at night, in the small hours (through both changes) and at noon.
    QFETCH(QString, databaseId);
    QFETCH(QStringList, block);
    QFETCH(int, firstYear);
    QStringList body = block;
    const QDate first(firstYear, 1, 1);
    const QDate last = first.addYears(2);
    // Two years of days, four times each. On a spring change day 02:30 does not exist, and on an
    // autumn day 01:30 (New York) or 02:30 (Paris) happens twice, so both readings must resolve
    // gaps and overlaps the same way.
    for (QDate day = first; day < last; day = day.addDays(1)) {
        for (const char *time : {"T003000", "T013000", "T023000", "T120000"}) {
            const QString local = day.toString(u"yyyyMMdd"_s) + QLatin1StringView(time);
            // Each event starts in the file zone "Copy" and ends at the same wall-clock time in
            // the database zone, so an equal start and end means the two zones agree. The local
            // time text doubles as the UID.
            body += vevent(local, {u"DTSTART;TZID=Copy:"_s + local, u"DTEND;TZID="_s + databaseId + u':' + local});
        }
    }
    const std::optional<ICalendar> calendar = ICParser::parseCalendar(ics(body));
    QVERIFY(calendar);
    // 2024 and 2025 give 731 days because 2024 is a leap year, and 2006 and 2007 give 730. Either
    // count is multiplied by four.
    QCOMPARE(calendar->events.size(), first.daysTo(last) * 4);
    for (const ICEvent &event : calendar->events)
        QCOMPARE(event.dtStart->date, event.dtEnd->date);
}

void TestParser::boundsTheWorkOfFileZones()
{
    // A zone of many parts whose rules change the offset every month, or every day, and many RDATEs,
    // with events on thousands of different days: read in bounded time.
    QStringList body{u"BEGIN:VTIMEZONE"_s, u"TZID:Busy"_s};
    // 64 parts with 1000 RDATEs each, spaced 64 days apart and shifted by the part index, so
    // together they mark each of 64000 days from 1990 on. Odd parts add monthly nth-Sunday rules,
    // and even parts add a rule on every weekday.
    for (int part = 0; part < 64; ++part) {
        QStringList dates;
        for (int i = 0; i < 1000; ++i)
            dates.append(QDate(1990, 1, 1).addDays(part + 64 * i).toString(u"yyyyMMdd"_s) + u"T020000"_s);
        body += {u"BEGIN:STANDARD"_s,
                 u"DTSTART:19700101T020000"_s,
                 part % 2 ? u"RRULE:FREQ=YEARLY;BYMONTH=1,2,3,4,5,6,7,8,9,10,11,12;BYDAY=%1SU"_s.arg(1 + part % 4)
                          : u"RRULE:FREQ=YEARLY;BYDAY=MO,TU,WE,TH,FR,SA,SU"_s,
                 u"RDATE:"_s + dates.join(u','),
                 u"TZOFFSETFROM:+0000"_s,
                 u"TZOFFSETTO:+0%1"_s.arg(part % 10) + u"00"_s,
                 u"END:STANDARD"_s};
    }
    body.append(u"END:VTIMEZONE"_s);
    // 20000 consecutive days from 1980 span about 55 years, reaching well into the RDATE period.
    for (int i = 0; i < 20000; ++i) {
        const QString local = QDate(1980, 1, 1).addDays(i).toString(u"yyyyMMdd"_s) + u"T120000"_s;
        body += vevent(QString::number(i), {u"DTSTART;TZID=Busy:"_s + local});
    }
    const QString text = ics(body);
    QElapsedTimer timer;
    timer.start();
    const std::optional<ICalendar> calendar = ICParser::parseCalendar(text);
    // The whole parse must finish within eight seconds.
    QVERIFY2(timer.elapsed() < 8000, qPrintable(u"took %1 ms"_s.arg(timer.elapsed())));
    QVERIFY(calendar);
    QCOMPARE(calendar->events.size(), 20000);
    // Read in the zone: in January 1980 the last change was to an offset of one to nine hours.
    const QTime start = calendar->events.first().dtStart->date.toUTC().time();
    // 12:00 local time minus one to nine hours gives 03:00 to 11:00 UTC.
    QVERIFY(start >= QTime(3, 0) && start <= QTime(11, 0));
}

void TestParser::defaultsTheStampToNow()
{
    const QDateTime before = QDateTime::currentDateTimeUtc();
    const std::optional<ICalendar> calendar =
        ICParser::parseCalendar(ics({u"BEGIN:VEVENT"_s, u"UID:1"_s, u"END:VEVENT"_s, u"BEGIN:VEVENT"_s, u"UID:2"_s,
                                     u"DTSTAMP:20240110T080000"_s, u"END:VEVENT"_s}));
    const QDateTime after = QDateTime::currentDateTimeUtc();
    QVERIFY(calendar);
    QCOMPARE(calendar->events.size(), 2);
    // Both the event without a DTSTAMP and the event with a floating DTSTAMP get the parse time,
    // which before and after bracket.
    for (const ICEvent &event : calendar->events)
        QVERIFY(event.dtStamp >= before && event.dtStamp <= after);
}

void TestParser::buildsTimeZones()
{
    const std::optional<ICalendar> calendar = ICParser::parseCalendar(ics({
        u"BEGIN:VTIMEZONE"_s,
        u"TZID:Custom"_s,
        u"X-LIC-LOCATION:Nowhere"_s,
        u"TZURL:http://example.com/tz"_s,
        u"BEGIN:STANDARD"_s,
        u"DTSTART;VALUE=DATE-TIME:19701025T010000Z"_s,
        u"TZOFFSETFROM:+0200"_s,
        u"TZOFFSETTO:+0100"_s,
        u"TZNAME:CET"_s,
        u"RRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU"_s,
        u"END:STANDARD"_s,
        u"BEGIN:STANDARD"_s,
        u"DTSTART:19800101T000000Z"_s,
        u"TZOFFSETFROM:+0000"_s,
        u"TZOFFSETTO:+0000"_s,
        u"END:STANDARD"_s,
        u"BEGIN:DAYLIGHT"_s,
        u"DTSTART:19700329T010000Z"_s,
        u"TZOFFSETTO:+0200"_s,
        u"END:DAYLIGHT"_s,
        u"END:VTIMEZONE"_s,
        u"BEGIN:VTIMEZONE"_s,
        u"X-NOTE:no id"_s,
        u"END:VTIMEZONE"_s,
        u"BEGIN:VTIMEZONE"_s,
        u"BEGIN:STANDARD"_s,
        u"END:STANDARD"_s,
        u"TZID:too late"_s,
        u"END:VTIMEZONE"_s,
        u"BEGIN:VTIMEZONE"_s,
        u"TZID:Europe/Paris"_s,
        u"END:VTIMEZONE"_s,
    }));
    QVERIFY(calendar);
    // Three zones remain. The block with no TZID is dropped, while the one whose TZID follows its
    // part and the empty block with a database id are kept.
    QCOMPARE(calendar->timeZones.size(), 3);
    const ICTimeZone &custom = calendar->timeZones[0];
    QCOMPARE(custom.timeZoneId, u"Custom"_s);
    // X- lines are kept as non-standard properties of the zone.
    QCOMPARE(custom.nonStandardProperties, std::optional(QMap<QString, QString>{{u"X-LIC-LOCATION"_s, u"Nowhere"_s}}));
    QVERIFY(!custom.timeZoneUrl);
    QVERIFY(!custom.daylight); // no TZOFFSETFROM
    // standard holds the first STANDARD part, the one starting in 1970.
    QVERIFY(custom.standard);
    // An explicit VALUE=DATE-TIME with a Z reads as UTC.
    QCOMPARE(custom.standard->dtStart, QDateTime(QDate(1970, 10, 25), QTime(1, 0), Qt::UTC));
    QCOMPARE(custom.standard->timeZoneOffsetFrom, u"+0200"_s);
    QCOMPARE(custom.standard->timeZoneOffsetTo, u"+0100"_s);
    QCOMPARE(custom.standard->timeZoneName, std::optional(u"CET"_s));
    QVERIFY(custom.standard->recurrenceRule);
    QCOMPARE(custom.standard->recurrenceRule->byMonth(), std::optional(QList<qint64>{10}));
    QCOMPARE(calendar->timeZones[1].timeZoneId, u"too late"_s); // own lines after the parts count too
    QCOMPARE(calendar->timeZones[2].timeZoneId, u"Europe/Paris"_s);

    // The builders on cut components agree with the whole parse.
    const QString zoneText = u"BEGIN:VTIMEZONE\r\nTZID:Z\r\nBEGIN:DAYLIGHT\r\nDTSTART:19700329T010000Z\r\n"
                             u"TZOFFSETFROM:+0100\r\nTZOFFSETTO:+0200\r\nEND:DAYLIGHT\r\nEND:VTIMEZONE\r\n"_s;
    // The steps the whole parse goes through: splitContentLines unfolds the text into lines,
    // extractComponents gathers the named blocks, and the builders run on them.
    const ICLineList list = splitContentLines(zoneText);
    const QList<ICComponent> components = extractComponents(u"VTIMEZONE", list.lines);
    QCOMPARE(components.size(), 1);
    const std::optional<ICTimeZone> built = ICParser::buildTimeZone(components.first());
    QVERIFY(built && built->daylight && !built->standard);
    QCOMPARE(built->daylight->timeZoneOffsetTo, u"+0200"_s);
    // Without TZNAME, the name is absent.
    QVERIFY(!built->daylight->timeZoneName);
    QCOMPARE(ICParser::buildTimeZones(components).size(), 1);
    // Given the VTIMEZONE's own properties rather than a part's, buildSubTimeZone builds nothing.
    QVERIFY(!ICParser::buildSubTimeZone(components.first().properties()));
}

void TestParser::readsCalendarPropertiesAnywhere()
{
    // The calendar's own properties are looked up over every line, inside blocks too.
    const std::optional<ICalendar> calendar =
        ICParser::parseCalendar(ics({u"BEGIN:VEVENT"_s, u"UID:1"_s, u"METHOD:PUBLISH"_s, u"END:VEVENT"_s,
                                     u"CALSCALE:GREGORIAN"_s, u"METHOD:REQUEST"_s}));
    QVERIFY(calendar);
    // The first line still wins, even inside a VEVENT: the event's PUBLISH beats the later
    // top-level REQUEST.
    QCOMPARE(calendar->method, std::optional(u"PUBLISH"_s));
    QCOMPARE(calendar->calendarScale, std::optional(u"GREGORIAN"_s));
    const QString text = ics({u"BEGIN:VEVENT"_s, u"UID:1"_s, u"END:VEVENT"_s});
    const ICLineList list = splitContentLines(text);
    const QList<ICEvent> events = ICParser::buildEvents(extractComponents(u"VEVENT", list.lines));
    QCOMPARE(events.size(), 1);
    // buildEvents over all the blocks agrees with buildEvent on the first one.
    QCOMPARE(events.first().uid, ICParser::buildEvent(extractComponents(u"VEVENT", list.lines).first()).uid);
}

void TestParser::parsesOnManyThreadsAtOnce()
{
    QStringList body;
    for (int i = 0; i < 200; ++i) {
        // Starts alternate between two database zones, so many events look up the same zones
        // during each parse.
        body += {u"BEGIN:VEVENT"_s, u"UID:%1"_s.arg(i),
                 u"DTSTART;TZID=%1:20240115T100000"_s.arg(i % 2 ? u"Europe/Paris"_s : u"Asia/Calcutta"_s),
                 u"DTEND;VALUE=DATE:20240116"_s, u"END:VEVENT"_s};
    }
    const QString text = ics(body);
    // A single-threaded parse serves as the reference.
    const std::optional<ICalendar> expected = ICParser::parseCalendar(text);
    QVERIFY(expected);
    std::atomic<int> mismatches = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        // Eight threads each parse the same text ten times, and every differing result is counted.
        threads.emplace_back([&] {
            for (int round = 0; round < 10; ++round) {
                const std::optional<ICalendar> parsed = ICParser::parseCalendar(text);
                // Besides calendar equality, the last event's start is compared directly.
                if (!parsed || !(*parsed == *expected) ||
                    parsed->events.last().dtStart != expected->events.last().dtStart)
                    ++mismatches;
            }
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    QCOMPARE(mismatches.load(), 0);
}

// Runs the tests without creating any application object.
QTEST_APPLESS_MAIN(TestParser)
#include "tst_icparser.moc"
