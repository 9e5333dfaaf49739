#include "ICParser.h"

#include <QFile>
#include <QTest>
#include <QTimeZone>

#include <thread>

using namespace Qt::StringLiterals;

namespace {

QString readFixture(const QString &name)
{
    QFile file(QStringLiteral(KOVELA_TEST_DATA "/icalendar/") + name);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

// A calendar around the given lines, every line ended by CR LF.
QString ics(const QStringList &body, const QString &prodId = u"PRODID:-//Test//EN"_s)
{
    QStringList lines{u"BEGIN:VCALENDAR"_s, u"VERSION:2.0"_s};
    if (!prodId.isEmpty())
        lines.append(prodId);
    lines += body;
    lines.append(u"END:VCALENDAR"_s);
    return lines.join(u"\r\n"_s) + u"\r\n"_s;
}

QString renderDateTime(const std::optional<ICDateTime> &value)
{
    if (!value)
        return u"-"_s;
    return value->date.toUTC().toString(Qt::ISODate) + u' ' + caseName(value->type) +
           (value->tzId ? u' ' + *value->tzId : QString());
}

// The fields of an event other than dtStamp, present ones only, in declaration order.
QString render(const ICEvent &event)
{
    QStringList out;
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
    if (event.attendees && !event.attendees->isEmpty())
        out.append(u"attendees="_s + QString::number(event.attendees->size()));
    text("classification", event.classification);
    text("description", event.description);
    instant("dtCreated", event.dtCreated);
    dateTime("dtEnd", event.dtEnd);
    dateTime("dtStart", event.dtStart);
    if (event.nonStandardProperties) {
        QStringList keys = event.nonStandardProperties->keys();
        keys.sort();
        out.append(u"nonStandardProperties="_s + keys.join(u','));
    }
    instant("lastModified", event.lastModified);
    text("location", event.location);
    text("organizer", event.organizer);
    number("priority", event.priority);
    dateTime("recurrenceId", event.recurrenceId);
    if (event.recurrenceRule)
        out.append(u"recurrenceRule="_s + caseName(event.recurrenceRule->frequency()));
    number("sequence", event.sequence);
    text("status", event.status);
    text("summary", event.summary);
    text("timeTransparency", event.timeTransparency);
    out.append(u"uid="_s + event.uid);
    if (event.url)
        out.append(u"url="_s + event.url->toString());
    return out.join(u" | "_s);
}

} // namespace

class TestParser : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void readsTheWorkedExample();
    void refusesCalendarsWithoutProductId_data();
    void refusesCalendarsWithoutProductId();
    void buildsEvents_data();
    void buildsEvents();
    void defaultsTheStampToNow();
    void buildsTimeZones();
    void readsCalendarPropertiesAnywhere();
    void parsesOnManyThreadsAtOnce();
};

void TestParser::readsTheWorkedExample()
{
    const QString text = readFixture(u"worked-example.ics"_s);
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
    QCOMPARE(*calendar, *ICParser::parseCalendar(text));
}

void TestParser::refusesCalendarsWithoutProductId_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("calendar");

    const QString example = readFixture(u"worked-example.ics"_s);
    QTest::newRow("bare line feeds") << QString(example).replace(u"\r\n"_s, u"\n"_s) << false;
    QTest::newRow("no PRODID") << ics({}, QString()) << false;
    QTest::newRow("hyphen only") << ics({}, u"PRODID:-"_s) << false;
    QTest::newRow("slashes only") << ics({}, u"PRODID:////"_s) << false;
    QTest::newRow("one segment") << ics({}, u"PRODID:x"_s) << true;
    QTest::newRow("with parameters") << ics({}, u"PRODID;X=1://a"_s) << true;
    QTest::newRow("empty text") << QString() << false;
}

void TestParser::refusesCalendarsWithoutProductId()
{
    QFETCH(QString, text);
    QFETCH(bool, calendar);
    const std::optional<ICalendar> parsed = ICParser::parseCalendar(text);
    QCOMPARE(parsed.has_value(), calendar);
    if (parsed)
        QVERIFY(parsed->events.isEmpty());
}

void TestParser::buildsEvents_data()
{
    QTest::addColumn<QStringList>("body");
    QTest::addColumn<QStringList>("events");

    QTest::newRow("first line wins") << QStringList{u"BEGIN:VEVENT"_s, u"UID:1"_s, u"SUMMARY:first"_s,
                                                    u"SUMMARY:second"_s, u"END:VEVENT"_s}
                                     << QStringList{u"summary=first | uid=1"_s};
    QTest::newRow("summary after the alarm is unseen")
        << QStringList{u"BEGIN:VEVENT"_s, u"UID:1"_s,        u"BEGIN:VALARM"_s, u"TRIGGER:-PT5M"_s,
                       u"END:VALARM"_s,   u"SUMMARY:late"_s, u"END:VEVENT"_s}
        << QStringList{u"uid=1"_s};
    QTest::newRow("no UID") << QStringList{u"BEGIN:VEVENT"_s, u"SUMMARY:s"_s, u"END:VEVENT"_s}
                            << QStringList{u"summary=s | uid="_s};
    QTest::newRow("floating start still an event")
        << QStringList{u"BEGIN:VEVENT"_s, u"UID:1"_s, u"DTSTART:20240115T100000"_s, u"DTEND:20240115T110000Z"_s,
                       u"END:VEVENT"_s}
        << QStringList{u"dtEnd=2024-01-15T11:00:00Z dateTime | uid=1"_s};
    QTest::newRow("texts as written")
        << QStringList{u"BEGIN:VEVENT"_s,
                       u"UID:1"_s,
                       u"DESCRIPTION:a\\, b\\nc\\;d\\\\"_s,
                       u"ORGANIZER;CN=Bob:mailto:bob@example.com"_s,
                       u"LOCATION: Salle 2 "_s,
                       u"END:VEVENT"_s}
        << QStringList{u"description=a\\, b\\nc\\;d\\\\ | location= Salle 2  | organizer=mailto:bob@example.com | "
                       u"uid=1"_s};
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
    QTest::newRow("unknown zone read in the current zone")
        << QStringList{u"BEGIN:VEVENT"_s, u"UID:1"_s, u"DTSTART;TZID=Romance Standard Time:20240115T100000"_s,
                       u"END:VEVENT"_s}
        << QStringList{u"dtStart=2024-01-15T09:00:00Z dateTime Romance Standard Time | uid=1"_s};
    QTest::newRow("unclosed event missing")
        << QStringList{u"BEGIN:VEVENT"_s, u"UID:1"_s, u"END:VEVENT"_s, u"BEGIN:VEVENT"_s, u"UID:2"_s}
        << QStringList{u"uid=1"_s};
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

void TestParser::defaultsTheStampToNow()
{
    const QDateTime before = QDateTime::currentDateTimeUtc();
    const std::optional<ICalendar> calendar =
        ICParser::parseCalendar(ics({u"BEGIN:VEVENT"_s, u"UID:1"_s, u"END:VEVENT"_s, u"BEGIN:VEVENT"_s, u"UID:2"_s,
                                     u"DTSTAMP:20240110T080000"_s, u"END:VEVENT"_s}));
    const QDateTime after = QDateTime::currentDateTimeUtc();
    QVERIFY(calendar);
    QCOMPARE(calendar->events.size(), 2);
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
    QCOMPARE(calendar->timeZones.size(), 2);
    const ICTimeZone &custom = calendar->timeZones[0];
    QCOMPARE(custom.timeZoneId, u"Custom"_s);
    QCOMPARE(custom.nonStandardProperties, std::optional(QMap<QString, QString>{{u"X-LIC-LOCATION"_s, u"Nowhere"_s}}));
    QVERIFY(!custom.timeZoneUrl);
    QVERIFY(!custom.daylight); // no TZOFFSETFROM
    QVERIFY(custom.standard);
    QCOMPARE(custom.standard->dtStart, QDateTime(QDate(1970, 10, 25), QTime(1, 0), Qt::UTC));
    QCOMPARE(custom.standard->timeZoneOffsetFrom, u"+0200"_s);
    QCOMPARE(custom.standard->timeZoneOffsetTo, u"+0100"_s);
    QCOMPARE(custom.standard->timeZoneName, std::optional(u"CET"_s));
    QVERIFY(custom.standard->recurrenceRule);
    QCOMPARE(custom.standard->recurrenceRule->byMonth(), std::optional(QList<qint64>{10}));
    QCOMPARE(calendar->timeZones[1].timeZoneId, u"Europe/Paris"_s);

    // The builders on cut components agree with the whole parse.
    const QString zoneText = u"BEGIN:VTIMEZONE\r\nTZID:Z\r\nBEGIN:DAYLIGHT\r\nDTSTART:19700329T010000Z\r\n"
                             u"TZOFFSETFROM:+0100\r\nTZOFFSETTO:+0200\r\nEND:DAYLIGHT\r\nEND:VTIMEZONE\r\n"_s;
    const ICLineList list = splitContentLines(zoneText);
    const QList<ICComponent> components = extractComponents(u"VTIMEZONE", list.lines);
    QCOMPARE(components.size(), 1);
    const std::optional<ICTimeZone> built = ICParser::buildTimeZone(components.first());
    QVERIFY(built && built->daylight && !built->standard);
    QCOMPARE(built->daylight->timeZoneOffsetTo, u"+0200"_s);
    QVERIFY(!built->daylight->timeZoneName);
    QCOMPARE(ICParser::buildTimeZones(components).size(), 1);
    QVERIFY(!ICParser::buildSubTimeZone(components.first().properties()));
}

void TestParser::readsCalendarPropertiesAnywhere()
{
    // The calendar's own properties are looked up over every line, inside blocks too.
    const std::optional<ICalendar> calendar =
        ICParser::parseCalendar(ics({u"BEGIN:VEVENT"_s, u"UID:1"_s, u"METHOD:PUBLISH"_s, u"END:VEVENT"_s,
                                     u"CALSCALE:GREGORIAN"_s, u"METHOD:REQUEST"_s}));
    QVERIFY(calendar);
    QCOMPARE(calendar->method, std::optional(u"PUBLISH"_s));
    QCOMPARE(calendar->calendarScale, std::optional(u"GREGORIAN"_s));
    const QString text = ics({u"BEGIN:VEVENT"_s, u"UID:1"_s, u"END:VEVENT"_s});
    const ICLineList list = splitContentLines(text);
    const QList<ICEvent> events = ICParser::buildEvents(extractComponents(u"VEVENT", list.lines));
    QCOMPARE(events.size(), 1);
    QCOMPARE(events.first().uid, ICParser::buildEvent(extractComponents(u"VEVENT", list.lines).first()).uid);
}

void TestParser::parsesOnManyThreadsAtOnce()
{
    QStringList body;
    for (int i = 0; i < 200; ++i) {
        body += {u"BEGIN:VEVENT"_s, u"UID:%1"_s.arg(i),
                 u"DTSTART;TZID=%1:20240115T100000"_s.arg(i % 2 ? u"Europe/Paris"_s : u"Asia/Calcutta"_s),
                 u"DTEND;VALUE=DATE:20240116"_s, u"END:VEVENT"_s};
    }
    const QString text = ics(body);
    const std::optional<ICalendar> expected = ICParser::parseCalendar(text);
    QVERIFY(expected);
    std::atomic<int> mismatches = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            for (int round = 0; round < 10; ++round) {
                const std::optional<ICalendar> parsed = ICParser::parseCalendar(text);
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

QTEST_APPLESS_MAIN(TestParser)
#include "tst_icparser.moc"
