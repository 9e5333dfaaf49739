/*
 * Checks the iCalendar value readers in ICPropertyValues against tables of accepted and refused
 * text: dates and date-times with their zones, zone ids, durations, integers, attendees and
 * extension properties. Each data-driven slot has a matching _data slot that fills rows, and QTest
 * runs the test body once per row, taking each column with QFETCH. Multi-line inputs go through
 * splitContentLines first, and the resulting lines are handed to the property readers. Optional
 * results are flattened to strings, with "-" or "none" standing for an absent value, so that one
 * QCOMPARE covers both presence and content.
 */
#include "ICPropertyValues.h"

#include <QTest>
#include <QTimeZone>

using namespace Qt::StringLiterals;

namespace {

// Parameters of other kinds as sorted "name=value" pieces, or "-" when there were none.
QString renderMap(const std::optional<QMap<QString, QString>> &map)
{
    if (!map)
        return u"-"_s;
    QStringList pieces;
    for (auto it = map->cbegin(); it != map->cend(); ++it)
        pieces.append(it.key() + u'=' + it.value());
    // Sorting the whole pieces, not relying on the map's key order, fixes the output: key "X-FOO"
    // comes before "X-FOO;LANG=fr" in the map, but the piece "X-FOO;LANG=fr=2" sorts before
    // "X-FOO=4" because ';' is below '='. The sort is case-sensitive, so "x-bar=3" comes after
    // both.
    pieces.sort();
    return pieces.join(u';');
}

} // namespace

// Qt Test class whose private slots are run in declaration order. A slot named with a _data suffix
// feeds the rows of the slot with the same name.
class TestPropertyValues : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void readsDates_data();
    void readsDates();
    void datesAgreeWithAndWithoutZoneCache();
    void knowsOnlyZoneIds_data();
    void knowsOnlyZoneIds();
    void readsDurations_data();
    void readsDurations();
    void readsIntegers_data();
    void readsIntegers();
    void integerPropertyReadsTheFirstLine();
    void readsAttendees_data();
    void readsAttendees();
    void collectsExtensionProperties();
};

void TestPropertyValues::readsDates_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("type");      // "none" when no value is read
    QTest::addColumn<QString>("wallClock"); // expected instant as a wall-clock time in `zone`
    QTest::addColumn<QString>("zone");      // "UTC", an IANA id, or "local" for the current zone
    QTest::addColumn<QString>("tzId");      // "-" for none

    const QString none = u"none"_s;
    // A trailing Z marks UTC, so the wall clock is the instant itself and no TZID is kept.
    QTest::newRow("UTC") << u"DTSTART"_s << u"20240115T100000Z"_s << u"dateTime"_s << u"2024-01-15T10:00:00"_s
                         << u"UTC"_s << u"-"_s;
    QTest::newRow("IANA zone") << u"DTSTART;TZID=Europe/Paris"_s << u"20240115T100000"_s << u"dateTime"_s
                               << u"2024-01-15T10:00:00"_s << u"Europe/Paris"_s << u"Europe/Paris"_s;
    // The link name is read as the zone it points to. tzId keeps the text as written rather than
    // the canonical id.
    QTest::newRow("IANA link") << u"DTSTART;TZID=Asia/Calcutta"_s << u"20240115T100000"_s << u"dateTime"_s
                               << u"2024-01-15T10:00:00"_s << u"Asia/Kolkata"_s << u"Asia/Calcutta"_s;
    // New York is at UTC-4 in July, so 12:00 there is expected as 16:00 UTC.
    QTest::newRow("summer time") << u"DTEND;TZID=America/New_York"_s << u"20240704T120000"_s << u"dateTime"_s
                                 << u"2024-07-04T16:00:00"_s << u"UTC"_s << u"America/New_York"_s;
    // A name that is not a zone id falls back to the current zone, while tzId still records the
    // text.
    QTest::newRow("Windows zone name") << u"DTSTART;TZID=W. Europe Standard Time"_s << u"20240115T100000"_s
                                       << u"dateTime"_s << u"2024-01-15T10:00:00"_s << u"local"_s
                                       << u"W. Europe Standard Time"_s;
    // Surrounding quotes are stripped from the TZID before it is looked up and stored.
    QTest::newRow("quoted zone name") << u"DTSTART;TZID=\"America/Chicago\""_s << u"20240115T100000"_s << u"dateTime"_s
                                      << u"2024-01-15T10:00:00"_s << u"America/Chicago"_s << u"America/Chicago"_s;
    QTest::newRow("names in lower case") << u"dtstart;tzid=America/Chicago"_s << u"20240115T100000"_s << u"dateTime"_s
                                         << u"2024-01-15T10:00:00"_s << u"America/Chicago"_s << u"America/Chicago"_s;
    QTest::newRow("floating time in the current zone")
        << u"DTSTART"_s << u"20240115T100000"_s << u"dateTime"_s << u"2024-01-15T10:00:00"_s << u"local"_s << u"-"_s;
    // A TZID shaped like a file path is not taken as a zone, so the value is read in the current
    // zone and the raw text is kept as tzId.
    QTest::newRow("path as zone name") << u"DTSTART;TZID=../../../../etc/passwd"_s << u"20240115T100000"_s
                                       << u"dateTime"_s << u"2024-01-15T10:00:00"_s << u"local"_s
                                       << u"../../../../etc/passwd"_s;
    QTest::newRow("date") << u"DTSTART;VALUE=DATE"_s << u"20240115"_s << u"date"_s << u"2024-01-15T00:00:00"_s
                          << u"local"_s << u"-"_s;
    // For a date value the TZID is neither applied nor kept, so tzId is "-".
    QTest::newRow("date ignores its zone") << u"DTSTART;VALUE=DATE;TZID=Asia/Tokyo"_s << u"20240115"_s << u"date"_s
                                           << u"2024-01-15T00:00:00"_s << u"local"_s << u"-"_s;
    QTest::newRow("date in an unknown zone") << u"DTSTART;VALUE=DATE;TZID=Romance"_s << u"20240115"_s << u"date"_s
                                             << u"2024-01-15T00:00:00"_s << u"local"_s << u"-"_s;
    // Paris clocks jump from 02:00 to 03:00 on this day. The missing 02:30 is read as 03:30 CEST
    // (UTC+2), which is 01:30 UTC.
    QTest::newRow("gap moves forward") << u"DTSTART;TZID=Europe/Paris"_s << u"20240331T023000"_s << u"dateTime"_s
                                       << u"2024-03-31T01:30:00"_s << u"UTC"_s << u"Europe/Paris"_s;
    // Paris passes 02:30 twice on this day. The first pass is still CEST (UTC+2), giving 00:30 UTC
    // rather than 01:30 UTC.
    QTest::newRow("repeated hour takes the first")
        << u"DTSTART;TZID=Europe/Paris"_s << u"20241027T023000"_s << u"dateTime"_s << u"2024-10-27T00:30:00"_s
        << u"UTC"_s << u"Europe/Paris"_s;
    // Forms that calendar programs write and read: the value's form decides, blanks after it do not count.
    QTest::newRow("date without VALUE") << u"DTSTART"_s << u"20240115"_s << u"date"_s << u"2024-01-15T00:00:00"_s
                                        << u"local"_s << u"-"_s;
    // The value's own form wins over VALUE=DATE: a time part makes it a date-time.
    QTest::newRow("date-time as date") << u"DTSTART;VALUE=DATE"_s << u"20240115T100000"_s << u"dateTime"_s
                                       << u"2024-01-15T10:00:00"_s << u"local"_s << u"-"_s;
    QTest::newRow("date-time as date in a zone")
        << u"DTSTART;VALUE=DATE;TZID=America/New_York"_s << u"20240115T100000"_s << u"dateTime"_s
        << u"2024-01-15T10:00:00"_s << u"America/New_York"_s << u"America/New_York"_s;
    // Trailing spaces and tabs after the value are ignored.
    QTest::newRow("trailing blank") << u"DTSTART"_s << u"20240115T100000Z \t"_s << u"dateTime"_s
                                    << u"2024-01-15T10:00:00"_s << u"UTC"_s << u"-"_s;
    QTest::newRow("leap day") << u"DTSTART"_s << u"20240229T235959Z"_s << u"dateTime"_s << u"2024-02-29T23:59:59"_s
                              << u"UTC"_s << u"-"_s;
    // Days counted from the epoch across leap rules and to the ends of the four-digit years.
    const struct
    {
        const char *tag;
        QString value;
        QString wallClock;
    } days[] = {
        {"leap day of a fourth century", u"20000229T120000Z"_s, u"2000-02-29T12:00:00"_s},
        {"day after a leap day", u"20240301T000000Z"_s, u"2024-03-01T00:00:00"_s},
        {"before the epoch", u"19691231T235959Z"_s, u"1969-12-31T23:59:59"_s},
        {"first day of year 1", u"00010101T000000Z"_s, u"0001-01-01T00:00:00"_s},
        {"last day of year 9999", u"99991231T235959Z"_s, u"9999-12-31T23:59:59"_s},
    };
    // Each day row is a UTC date-time without a TZID.
    for (const auto &row : days)
        QTest::newRow(row.tag) << u"DTSTART"_s << row.value << u"dateTime"_s << row.wallClock << u"UTC"_s << u"-"_s;

    const struct
    {
        const char *tag;
        QString name;
        QString value;
    } refused[] = {
        {"Z in a zone", u"DTSTART;TZID=Europe/Paris"_s, u"20240115T100000Z"_s},
        {"month 13", u"DTSTART"_s, u"20241315T100000Z"_s},
        {"day 32", u"DTSTART"_s, u"20240132T100000Z"_s},
        {"30 February", u"DTSTART;VALUE=DATE"_s, u"20240230"_s},
        {"29 February of a century", u"DTSTART;VALUE=DATE"_s, u"19000229"_s},
        {"hour 24", u"DTSTART"_s, u"20240115T240000Z"_s},
        {"minute 60", u"DTSTART"_s, u"20240115T106000Z"_s},
        {"second 60", u"DTSTART"_s, u"20240115T100060Z"_s},
        {"year 0", u"DTSTART;VALUE=DATE"_s, u"00000115"_s},
        {"lower-case z", u"DTSTART"_s, u"20240115T100000z"_s},
        {"lower-case t", u"DTSTART"_s, u"20240115t100000Z"_s},
        {"signed year", u"DTSTART;VALUE=DATE"_s, u"+2024011"_s},
        {"other digits", u"DTSTART;VALUE=DATE"_s, u"٢٠٢٤٠١١٥"_s},
        {"separators", u"DTSTART"_s, u"2024-01-15T10:00:00Z"_s},
        {"empty", u"DTSTART"_s, QString()},
    };
    // For refused rows the other columns stay empty, because readsDates returns before it reads
    // them.
    for (const auto &row : refused)
        QTest::newRow(row.tag) << row.name << row.value << none << QString() << QString() << QString();
}

void TestPropertyValues::readsDates()
{
    QFETCH(QString, name);
    QFETCH(QString, value);
    QFETCH(QString, type);
    QFETCH(QString, wallClock);
    QFETCH(QString, zone);
    QFETCH(QString, tzId);

    const std::optional<ICDateTime> read = parseDateTime(name, value);
    // A row of type "none" only checks that the reader refuses the input.
    if (type == u"none") {
        QVERIFY(!read);
        return;
    }
    QVERIFY(read);
    // Qt::ISODate parsing gives a wall clock with no zone. The branches below reinterpret those
    // same fields in the row's zone instead of converting them.
    QDateTime expected = QDateTime::fromString(wallClock, Qt::ISODate);
    if (zone == u"UTC")
        expected.setTimeSpec(Qt::UTC);
    else if (zone == u"local")
        expected.setTimeSpec(Qt::LocalTime);
    else
        expected.setTimeZone(QTimeZone(zone.toLatin1()));
    // Comparing in UTC checks only the instant, so a row may state its wall clock in UTC while the
    // value was written in another zone.
    QCOMPARE(read->date.toUTC(), expected.toUTC());
    QCOMPARE(caseName(read->type), type);
    // An absent tzId is mapped to "-" to match the table's marker.
    QCOMPARE(read->tzId.value_or(u"-"_s), tzId);
}

void TestPropertyValues::knowsOnlyZoneIds_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<bool>("known");
    QTest::newRow("zone") << u"Europe/Paris"_s << true;
    QTest::newRow("link") << u"Asia/Calcutta"_s << true;
    QTest::newRow("UTC") << u"UTC"_s << true;
    QTest::newRow("fixed offset") << u"Etc/GMT+12"_s << true;
    // Files of the zoneinfo folders that are no zones of the database.
    QTest::newRow("leap-second copy") << u"right/Europe/Paris"_s << false;
    QTest::newRow("POSIX copy") << u"posix/America/New_York"_s << false;
    QTest::newRow("default rules") << u"posixrules"_s << false;
    QTest::newRow("local time") << u"localtime"_s << false;
    QTest::newRow("table") << u"zone1970.tab"_s << false;
    QTest::newRow("folder") << u"Europe"_s << false;
    QTest::newRow("case differs") << u"europe/paris"_s << false;
}

void TestPropertyValues::knowsOnlyZoneIds()
{
    QFETCH(QString, id);
    QFETCH(bool, known);
    // timeZoneFromId only accepts real zone ids of the database. Copies, rule files, tables,
    // folders and ids with different case give no value.
    QCOMPARE(timeZoneFromId(id).has_value(), known);
    // A value in a zone that is not one is read in the current zone.
    const std::optional<ICDateTime> read = parseDateTime(u"DTSTART;TZID="_s + id, u"20241215T100000"_s);
    QVERIFY(read);
    // Here the full QDateTime is compared, zone included, not just the instant.
    const QTimeZone zone = known ? QTimeZone(id.toLatin1()) : QTimeZone::systemTimeZone();
    QCOMPARE(read->date, QDateTime(QDate(2024, 12, 15), QTime(10, 0), zone));
}

void TestPropertyValues::datesAgreeWithAndWithoutZoneCache()
{
    // The cache is kept across both rounds and every call below, so later lookups of the same
    // names can be answered from it.
    ICZoneCache zones;
    const QString names[] = {u"DTSTART;TZID=Europe/Paris"_s, u"DTSTART;TZID=Unknown"_s, u"DTSTART;VALUE=DATE"_s,
                             u"DTSTART"_s};
    // The mix includes refused pairs, such as a Z value under a TZID. That is why presence is
    // compared before the values.
    const QString values[] = {u"20240115T100000"_s, u"20240115"_s, u"20240115T100000Z"_s};
    // Twice over, so the second round reads from the cache.
    for (int round = 0; round < 2; ++round) {
        for (const QString &name : names) {
            for (const QString &value : values) {
                const std::optional<ICDateTime> plain = parseDateTime(name, value);
                const std::optional<ICDateTime> cached = parseDateTime(name, value, zones);
                // The cached reader must accept and refuse exactly the inputs the plain reader
                // does.
                QCOMPARE(cached.has_value(), plain.has_value());
                if (plain)
                    QVERIFY(*cached == *plain);
            }
        }
    }
}

void TestPropertyValues::readsDurations_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("duration"); // "days exact-ms", or "none"
    // 1 hour 30 minutes is 5400 seconds, so 5400000 ms with no days.
    QTest::newRow("hours and minutes") << u"PT1H30M"_s << u"0 5400000"_s;
    // Days are kept apart from the exact part: 2h3m4s is 7200+180+4 = 7384 seconds.
    QTest::newRow("every part") << u"P1DT2H3M4S"_s << u"1 7384000"_s;
    // Weeks are counted as days, 2W giving 14 days.
    QTest::newRow("weeks") << u"P2W"_s << u"14 0"_s;
    // A leading minus negates the result, here -15 minutes as -900000 ms.
    QTest::newRow("signs") << u"-PT15M"_s << u"0 -900000"_s;
    QTest::newRow("plus") << u"+P1D"_s << u"1 0"_s;
    QTest::newRow("seconds only") << u"PT0S"_s << u"0 0"_s;
    QTest::newRow("nothing after P") << u"P"_s << u"none"_s;
    QTest::newRow("nothing after T") << u"P1DT"_s << u"none"_s;
    QTest::newRow("weeks and days") << u"P1W2D"_s << u"none"_s;
    QTest::newRow("parts out of order") << u"PT1M1H"_s << u"none"_s;
    QTest::newRow("years") << u"P1Y"_s << u"none"_s;
    QTest::newRow("no P") << u"1H"_s << u"none"_s;
    // A day count this large is refused rather than wrapped.
    QTest::newRow("huge") << u"P99999999999D"_s << u"none"_s;
}

void TestPropertyValues::readsDurations()
{
    QFETCH(QString, text);
    QFETCH(QString, duration);
    const std::optional<ICDuration> read = parseDuration(text);
    QCOMPARE(read ? u"%1 %2"_s.arg(read->days).arg(read->exactMs) : u"none"_s, duration);
}

void TestPropertyValues::readsIntegers_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<qint64>("value");

    QTest::newRow("plus") << u"+5"_s << true << qint64(5);
    QTest::newRow("minus") << u"-1"_s << true << qint64(-1);
    QTest::newRow("leading zeros") << u"007"_s << true << qint64(7);
    QTest::newRow("zero") << u"0"_s << true << qint64(0);
    // Both ends of the qint64 range are accepted, and one step past either end is refused.
    QTest::newRow("largest") << u"9223372036854775807"_s << true << std::numeric_limits<qint64>::max();
    QTest::newRow("smallest") << u"-9223372036854775808"_s << true << std::numeric_limits<qint64>::min();
    QTest::newRow("past largest") << u"9223372036854775808"_s << false << qint64(0);
    QTest::newRow("past smallest") << u"-9223372036854775809"_s << false << qint64(0);
    QTest::newRow("far too long") << u"123456789012345678901234567890"_s << false << qint64(0);
    // Nothing but an optional sign and digits is accepted, so a surrounding blank makes the text
    // invalid.
    QTest::newRow("leading blank") << u" 1"_s << false << qint64(0);
    QTest::newRow("trailing blank") << u"1 "_s << false << qint64(0);
    QTest::newRow("decimal point") << u"1.0"_s << false << qint64(0);
    QTest::newRow("trailing letter") << u"5x"_s << false << qint64(0);
    QTest::newRow("sign alone") << u"-"_s << false << qint64(0);
    QTest::newRow("two signs") << u"+-1"_s << false << qint64(0);
    QTest::newRow("other digits") << u"١٢"_s << false << qint64(0);
    QTest::newRow("empty") << QString() << false << qint64(0);
}

void TestPropertyValues::readsIntegers()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(qint64, value);
    const std::optional<qint64> read = parseInteger(text);
    QCOMPARE(read.has_value(), valid);
    if (valid)
        QCOMPARE(*read, value);
}

void TestPropertyValues::integerPropertyReadsTheFirstLine()
{
    // The first PRIORITY line has a non-integer value, and a later valid PRIORITY line follows it.
    const QString text = u"PRIORITY;X=1:x\r\nPRIORITY:1\r\nSEQUENCE:+3\r\n"_s;
    const ICLineList list = splitContentLines(text);
    // No value is expected even though a later PRIORITY line holds 1, so only the first line with
    // the name is read.
    QVERIFY(!integerProperty(u"PRIORITY", list.lines));
    // The leading plus is accepted, giving 3.
    QCOMPARE(integerProperty(u"SEQUENCE", list.lines), std::optional<qint64>(3));
    QVERIFY(!integerProperty(u"STATUS", list.lines));
}

void TestPropertyValues::readsAttendees_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("cname"); // "-" for none
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("status"); // case name, "-" for none
    QTest::addColumn<QString>("others");

    // CN and PARTSTAT go into their own fields and are not kept among the other parameters. ROLE
    // stays there.
    QTest::newRow("full") << u"ATTENDEE;CN=Jane;PARTSTAT=ACCEPTED;ROLE=CHAIR:mailto:jane@example.com"_s << u"Jane"_s
                          << u"jane@example.com"_s << u"accepted"_s << u"ROLE=CHAIR"_s;
    QTest::newRow("bare") << u"ATTENDEE:mailto:x@example.com"_s << u"-"_s << u"x@example.com"_s << u"-"_s << u"-"_s;
    QTest::newRow("needs action") << u"ATTENDEE;PARTSTAT=NEEDS-ACTION:a"_s << u"-"_s << u"a"_s << u"needsAction"_s
                                  << u"-"_s;
    QTest::newRow("declined") << u"ATTENDEE;PARTSTAT=DECLINED:a"_s << u"-"_s << u"a"_s << u"declined"_s << u"-"_s;
    QTest::newRow("tentative") << u"ATTENDEE;PARTSTAT=TENTATIVE:a"_s << u"-"_s << u"a"_s << u"tenative"_s << u"-"_s;
    QTest::newRow("lower-case status") << u"ATTENDEE;PARTSTAT=accepted:a"_s << u"-"_s << u"a"_s << u"accepted"_s
                                       << u"-"_s;
    QTest::newRow("unknown status") << u"ATTENDEE;PARTSTAT=DELEGATED:a"_s << u"-"_s << u"a"_s << u"-"_s << u"-"_s;
    // An unknown PARTSTAT after a known one leaves no status, so a later parameter replaces an
    // earlier one even when it cannot be read.
    QTest::newRow("later status clears") << u"ATTENDEE;PARTSTAT=ACCEPTED;PARTSTAT=MAYBE:a"_s << u"-"_s << u"a"_s
                                         << u"-"_s << u"-"_s;
    QTest::newRow("second CN wins") << u"ATTENDEE;CN=A;CN=B:a"_s << u"B"_s << u"a"_s << u"-"_s << u"-"_s;
    // Unlike TZID, the CN value keeps its quotes.
    QTest::newRow("quotes kept") << u"ATTENDEE;CN=\"Doe, Jane\":a"_s << u"\"Doe, Jane\""_s << u"a"_s << u"-"_s
                                 << u"-"_s;
    // A repeated parameter keeps only its last value in the map.
    QTest::newRow("later parameter wins")
        << u"ATTENDEE;RSVP=TRUE;ROLE=CHAIR;RSVP=FALSE:a"_s << u"-"_s << u"a"_s << u"-"_s << u"ROLE=CHAIR;RSVP=FALSE"_s;
    // Every "mailto:" prefix is removed from the value, not just the first one.
    QTest::newRow("every mailto: removed") << u"ATTENDEE:mailto:a,mailto:b"_s << u"-"_s << u"a,b"_s << u"-"_s << u"-"_s;
    // The prefix is matched case-sensitively, so "MAILTO:" stays in the email.
    QTest::newRow("MAILTO: kept") << u"ATTENDEE:MAILTO:a"_s << u"-"_s << u"MAILTO:a"_s << u"-"_s << u"-"_s;
}

void TestPropertyValues::readsAttendees()
{
    QFETCH(QString, line);
    QFETCH(QString, cname);
    QFETCH(QString, email);
    QFETCH(QString, status);
    QFETCH(QString, others);
    const ICLineList list = splitContentLines(line);
    // The line must split into exactly one content line, so parseAttendees sees a single property.
    QCOMPARE(list.lines.size(), 1);
    const QList<ICAttendee> attendees = parseAttendees(list.lines);
    QCOMPARE(attendees.size(), 1);
    const ICAttendee &attendee = attendees.first();
    QCOMPARE(attendee.cname.value_or(u"-"_s), cname);
    QCOMPARE(attendee.email.value_or(u"-"_s), email);
    QCOMPARE(attendee.participationStatus ? caseName(*attendee.participationStatus) : u"-"_s, status);
    // An attendee without other parameters yields no map, rendered as "-".
    QCOMPARE(renderMap(attendee.nonStandardProperties), others);
}

void TestPropertyValues::collectsExtensionProperties()
{
    // Names are taken as extensions case-insensitively by their X- prefix, so x-bar counts. The
    // key includes any parameters. The later plain X-FOO:4 replaces X-FOO:1, and SUMMARY is left
    // out.
    const QString text = u"X-FOO:1\r\nX-FOO;LANG=fr:2\r\nx-bar:3\r\nSUMMARY:s\r\nX-FOO:4\r\n"_s;
    const ICLineList list = splitContentLines(text);
    QCOMPARE(renderMap(collectExtensionProperties(list.lines)), u"X-FOO;LANG=fr=2;X-FOO=4;x-bar=3"_s);
    const QString plainText = u"SUMMARY:s\r\nXBAR:3\r\n"_s;
    const ICLineList plain = splitContentLines(plainText);
    // Without any X- name the result is absent rather than an empty map. XBAR lacks the hyphen and
    // does not count.
    QVERIFY(!collectExtensionProperties(plain.lines));
    // An empty line list gives no attendees.
    QVERIFY(parseAttendees({}).isEmpty());
}

// The test body never creates a QApplication object, as none of these readers need one.
QTEST_APPLESS_MAIN(TestPropertyValues)
#include "tst_icpropertyvalues.moc"
