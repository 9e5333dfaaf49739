/*
 * Tests the date helpers used by calendar import. eventDates turns an event's start and end into
 * UTC instants plus a French text, searchRange gives the day range to search, and dayString gives
 * the day of an instant. The helpers read the current zone and time from Clock, so each row sets
 * them through the testing overrides and cleanup clears both. Events are built the way a reader
 * would give them: wall-clock values read in some zone, with the TZID kept beside them. The tests
 * then check how eventDates reinterprets those values.
 */
#include "Clock.h"
#include "ImportDates.h"

#include <QTimeZone>
#include <QtTest>

using namespace kovela;
using namespace Qt::StringLiterals;

namespace {

// An event as the reader gives it: wall-clock values read in readZone (or dates at local midnight).
ICEvent eventWith(std::optional<ICDateTime> start, std::optional<ICDateTime> end)
{
    // The constructor takes its arguments by position: end goes fifth, start seventh, the current
    // UTC time sixth and the UID last. Every other argument is empty, so only the dates matter to
    // eventDates.
    return ICEvent(std::nullopt, std::nullopt, std::nullopt, std::nullopt, end, QDateTime::currentDateTimeUtc(), start,
                   std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                   std::nullopt, std::nullopt, std::nullopt, u"uid"_s, std::nullopt);
}

// Rebuilds a value the way the reader would hand it over. An empty tzId becomes no TZID at all,
// not an empty one.
ICDateTime readValue(const QString &wallClock, const QString &tzId, const QTimeZone &readZone)
{
    // Exactly ten characters means a date-only value such as 2024-01-15. It becomes local midnight
    // in Clock's zone and carries no TZID, as for an all-day event.
    if (wallClock.size() == 10)
        return ICDateTime(QDateTime(QDate::fromString(wallClock, Qt::ISODate), QTime(0, 0), Clock::zone()));
    // The text is parsed without an offset and then given readZone with the same date and time, so
    // 10:00 stays 10:00 whatever zone readZone is.
    const QDateTime local = QDateTime::fromString(wallClock, Qt::ISODate);
    return ICDateTime(QDateTime(local.date(), local.time(), readZone),
                      tzId.isEmpty() ? std::nullopt : std::optional<QString>(tzId));
}

QDateTime utc(const QString &text)
{
    // A trailing Z makes the result UTC, which is what the expected values are compared in.
    return QDateTime::fromString(text, Qt::ISODate);
}

} // namespace

class TestImportDates : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup();
    void eventDates_data();
    void eventDates();
    void eventWithoutEndHasNoDates();
    void searchRange_data();
    void searchRange();
    void dayString_data();
    void dayString();
};

// Clears both overrides after each row, so a zone or time set for one row never leaks into the
// next row or into other tests.
void TestImportDates::cleanup()
{
    Clock::setZoneForTesting(std::nullopt);
    Clock::setNowForTesting(std::nullopt);
}

void TestImportDates::eventDates_data()
{
    QTest::addColumn<QString>("zone");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("startTzId");
    QTest::addColumn<QString>("end");
    QTest::addColumn<QString>("endTzId");
    // Where the reader read the wall-clock values: the TZID's zone when it knows it, else the current zone.
    QTest::addColumn<QString>("readZone");
    QTest::addColumn<QString>("expectedStart");
    QTest::addColumn<QString>("expectedEnd");
    QTest::addColumn<QString>("expectedText");

    const QString paris = u"Europe/Paris"_s;
    const QString newYork = u"America/New_York"_s;
    // Paris is UTC+1 in January, so 10:00 and 11:30 read in Paris become 09:00Z and 10:30Z. The
    // text shows the Paris times on one line.
    QTest::newRow("one day") << paris << u"2024-01-15T10:00"_s << paris << u"2024-01-15T11:30"_s << paris << paris
                             << u"2024-01-15T09:00Z"_s << u"2024-01-15T10:30Z"_s
                             << u"le lundi 15 janvier 2024\nde 10:00 à 11:30"_s;
    // An end on the next day switches the text to the from/to form, with a date on each line.
    QTest::newRow("two days") << paris << u"2024-01-15T22:00"_s << paris << u"2024-01-16T01:00"_s << paris << paris
                              << u"2024-01-15T21:00Z"_s << u"2024-01-16T00:00Z"_s
                              << u"du lundi 15 janvier 2024 à 22:00\nau  mardi 16 janvier 2024 à 01:00"_s;
    // All-day dates are local midnights: Paris midnight on the 15th is 23:00Z on the 14th, and the
    // text still shows 00:00.
    QTest::newRow("all day") << paris << u"2024-01-15"_s << QString() << u"2024-01-16"_s << QString() << paris
                             << u"2024-01-14T23:00Z"_s << u"2024-01-15T23:00Z"_s
                             << u"du lundi 15 janvier 2024 à 00:00\nau  mardi 16 janvier 2024 à 00:00"_s;
    // A Windows zone name that maps to the zone the value was already read in changes nothing.
    QTest::newRow("windows zone of the current zone")
        << paris << u"2024-01-15T10:00"_s << u"Romance Standard Time"_s << u"2024-01-15T11:00"_s
        << u"Romance Standard Time"_s << paris << u"2024-01-15T09:00Z"_s << u"2024-01-15T10:00Z"_s
        << u"le lundi 15 janvier 2024\nde 10:00 à 11:00"_s;
    // GMT Standard Time is London's Windows name. The 10:00 read as Paris time is reinterpreted as
    // London's 10:00, which is 10:00Z and 11:00 in Paris.
    QTest::newRow("windows zone corrected")
        << paris << u"2024-01-15T10:00"_s << u"GMT Standard Time"_s << u"2024-01-15T11:00"_s << u"GMT Standard Time"_s
        << paris << u"2024-01-15T10:00Z"_s << u"2024-01-15T11:00Z"_s << u"le lundi 15 janvier 2024\nde 11:00 à 12:00"_s;
    // The lowercase name is expected not to be recognised, so the value keeps its Paris reading.
    QTest::newRow("case mismatch") << paris << u"2024-01-15T10:00"_s << u"gmt standard time"_s << u"2024-01-15T11:00"_s
                                   << QString() << paris << u"2024-01-15T09:00Z"_s << u"2024-01-15T10:00Z"_s
                                   << u"le lundi 15 janvier 2024\nde 10:00 à 11:00"_s;
    // An unrecognised name also leaves the value as it was read.
    QTest::newRow("unknown id") << paris << u"2024-01-15T10:00"_s << u"Nowhere Standard Time"_s << u"2024-01-15T11:00"_s
                                << QString() << paris << u"2024-01-15T09:00Z"_s << u"2024-01-15T10:00Z"_s
                                << u"le lundi 15 janvier 2024\nde 10:00 à 11:00"_s;
    // The end's own TZID names Tokyo, yet the expected end is London's 11:00Z, so the end is
    // reinterpreted with the start's zone.
    QTest::newRow("end corrected with the start's zone")
        << paris << u"2024-01-15T10:00"_s << u"GMT Standard Time"_s << u"2024-01-15T11:00"_s << u"Tokyo Standard Time"_s
        << paris << u"2024-01-15T10:00Z"_s << u"2024-01-15T11:00Z"_s << u"le lundi 15 janvier 2024\nde 11:00 à 12:00"_s;
    // New York moves to summer time on 10 March, Paris on 31 March: the two ends shift differently.
    QTest::newRow("daylight change between start and end")
        << paris << u"2024-03-05T10:00"_s << u"Eastern Standard Time"_s << u"2024-03-12T10:00"_s
        << u"Eastern Standard Time"_s << paris << u"2024-03-05T15:00Z"_s << u"2024-03-12T14:00Z"_s
        << u"du mardi 5 mars 2024 à 16:00\nau  mardi 12 mars 2024 à 15:00"_s;
    // Here the reader already knew the IANA id and read the values in New York. 10:00 EST is
    // 15:00Z, which is shown as 16:00 in Paris.
    QTest::newRow("known zone id") << paris << u"2024-01-15T10:00"_s << newYork << u"2024-01-15T11:00"_s << newYork
                                   << newYork << u"2024-01-15T15:00Z"_s << u"2024-01-15T16:00Z"_s
                                   << u"le lundi 15 janvier 2024\nde 16:00 à 17:00"_s;
    QTest::newRow("new york: one day") << newYork << u"2024-01-15T10:00"_s << newYork << u"2024-01-15T11:30"_s
                                       << newYork << newYork << u"2024-01-15T15:00Z"_s << u"2024-01-15T16:30Z"_s
                                       << u"le lundi 15 janvier 2024\nde 10:00 à 11:30"_s;
    QTest::newRow("new york: all day") << newYork << u"2024-01-15"_s << QString() << u"2024-01-16"_s << QString()
                                       << newYork << u"2024-01-15T05:00Z"_s << u"2024-01-16T05:00Z"_s
                                       << u"du lundi 15 janvier 2024 à 00:00\nau  mardi 16 janvier 2024 à 00:00"_s;
    // With New York as the current zone, Romance Standard Time (Paris) turns 10:00 into 09:00Z,
    // shown as 04:00 in New York.
    QTest::newRow("new york: windows zone corrected")
        << newYork << u"2024-01-15T10:00"_s << u"Romance Standard Time"_s << u"2024-01-15T11:00"_s
        << u"Romance Standard Time"_s << newYork << u"2024-01-15T09:00Z"_s << u"2024-01-15T10:00Z"_s
        << u"le lundi 15 janvier 2024\nde 04:00 à 05:00"_s;
    QTest::newRow("new york: unknown id")
        << newYork << u"2024-01-15T10:00"_s << u"Atlantis"_s << u"2024-01-15T11:00"_s << QString() << newYork
        << u"2024-01-15T15:00Z"_s << u"2024-01-15T16:00Z"_s << u"le lundi 15 janvier 2024\nde 10:00 à 11:00"_s;
    // The values are read in Paris while New York is current. 22:00 Paris is 21:00Z, or 16:00 in
    // New York, and 08:00 the next day is 02:00 in New York, so the text spans two days.
    QTest::newRow("new york: known zone across midnight")
        << newYork << u"2024-01-15T22:00"_s << paris << u"2024-01-16T08:00"_s << paris << paris
        << u"2024-01-15T21:00Z"_s << u"2024-01-16T07:00Z"_s
        << u"du lundi 15 janvier 2024 à 16:00\nau  mardi 16 janvier 2024 à 02:00"_s;
}

void TestImportDates::eventDates()
{
    QFETCH(QString, zone);
    QFETCH(QString, start);
    QFETCH(QString, startTzId);
    QFETCH(QString, end);
    QFETCH(QString, endTzId);
    QFETCH(QString, readZone);
    QFETCH(QString, expectedStart);
    QFETCH(QString, expectedEnd);
    QFETCH(QString, expectedText);
    // The current zone decides the text and the all-day midnights; readZone only decides how the
    // wall-clock values were read.
    Clock::setZoneForTesting(QTimeZone(zone.toUtf8()));
    const QTimeZone read(readZone.toUtf8());

    const auto dates = kovela::eventDates(eventWith(readValue(start, startTzId, read), readValue(end, endTzId, read)));

    // Every row has both a start and an end, so a result is expected before it is dereferenced.
    QVERIFY(dates);
    QCOMPARE(dates->start, utc(expectedStart));
    QCOMPARE(dates->end, utc(expectedEnd));
    QCOMPARE(dates->text, expectedText);
}

void TestImportDates::eventWithoutEndHasNoDates()
{
    const ICDateTime start(QDateTime(QDate(2024, 1, 15), QTime(10, 0), QTimeZone("Europe/Paris")), u"Europe/Paris"_s);
    // A missing end, or a missing start, each gives no result. The same value is used in both
    // calls and only its place changes.
    QVERIFY(!kovela::eventDates(eventWith(start, std::nullopt)));
    QVERIFY(!kovela::eventDates(eventWith(std::nullopt, start)));
}

void TestImportDates::searchRange_data()
{
    QTest::addColumn<QString>("zone");
    QTest::addColumn<QString>("now");
    QTest::addColumn<QString>("date");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    // The rows expect from to be the earlier of today minus five days and the event's day, and to
    // to be the event's day plus 35, all taken in the current zone. Here 1 March minus 5 is 25
    // February, and 12 March plus 35 is 16 April.
    QTest::newRow("paris") << u"Europe/Paris"_s << u"2024-03-01T11:00Z"_s << u"2024-03-12T09:00Z"_s << u"2024-02-25"_s
                           << u"2024-04-16"_s;
    // Just past midnight in Paris is still the day before in New York, for both bounds.
    QTest::newRow("paris after midnight")
        << u"Europe/Paris"_s << u"2024-03-01T01:00Z"_s << u"2024-03-11T23:30Z"_s << u"2024-02-25"_s << u"2024-04-16"_s;
    // Now is 29 February 20:00 in New York, so from is 24 February. The event is 11 March 19:30
    // there, which gives 15 April.
    QTest::newRow("new york") << u"America/New_York"_s << u"2024-03-01T01:00Z"_s << u"2024-03-11T23:30Z"_s
                              << u"2024-02-24"_s << u"2024-04-15"_s;
    // An old invitation: the range starts at its own day, never after its end.
    QTest::newRow("41 days back") << u"Europe/Paris"_s << u"2024-03-01T11:00Z"_s << u"2024-01-20T09:00Z"_s
                                  << u"2024-01-20"_s << u"2024-02-24"_s;
    // Today minus 5 is 25 February, one day after the event, so the event's 24 February wins.
    // Since 2024 is a leap year, the end lands on 30 March.
    QTest::newRow("6 days back") << u"Europe/Paris"_s << u"2024-03-01T11:00Z"_s << u"2024-02-24T09:00Z"_s
                                 << u"2024-02-24"_s << u"2024-03-30"_s;
    // This is the boundary case: the event's day equals today minus 5.
    QTest::newRow("5 days back") << u"Europe/Paris"_s << u"2024-03-01T11:00Z"_s << u"2024-02-25T09:00Z"_s
                                 << u"2024-02-25"_s << u"2024-03-31"_s;
    // 02:00Z on 10 January is still 9 January in New York, so both bounds count from the 9th: 9
    // January plus 35 is 13 February.
    QTest::newRow("old, day taken in the current zone") << u"America/New_York"_s << u"2024-03-01T11:00Z"_s
                                                        << u"2024-01-10T02:00Z"_s << u"2024-01-09"_s << u"2024-02-13"_s;
}

void TestImportDates::searchRange()
{
    QFETCH(QString, zone);
    QFETCH(QString, now);
    QFETCH(QString, date);
    QFETCH(QString, from);
    QFETCH(QString, to);
    Clock::setZoneForTesting(QTimeZone(zone.toUtf8()));
    Clock::setNowForTesting(utc(now));
    // searchRange returns both days as ISO date strings in a pair.
    QCOMPARE(kovela::searchRange(utc(date)), std::make_pair(from, to));
}

void TestImportDates::dayString_data()
{
    QTest::addColumn<QString>("zone");
    QTest::addColumn<QString>("date");
    QTest::addColumn<QString>("day");
    // 23:30Z is 00:30 on the 16th in Paris but 18:30 on the 15th in New York.
    QTest::newRow("paris") << u"Europe/Paris"_s << u"2024-01-15T23:30Z"_s << u"2024-01-16"_s;
    QTest::newRow("new york") << u"America/New_York"_s << u"2024-01-15T23:30Z"_s << u"2024-01-15"_s;
    // A year below 1000 must keep four digits, leading zero included.
    QTest::newRow("early year") << u"Europe/Paris"_s << u"0999-06-01T12:00Z"_s << u"0999-06-01"_s;
}

void TestImportDates::dayString()
{
    QFETCH(QString, zone);
    QFETCH(QString, date);
    QFETCH(QString, day);
    Clock::setZoneForTesting(QTimeZone(zone.toUtf8()));
    QCOMPARE(kovela::dayString(utc(date)), day);
}

QTEST_GUILESS_MAIN(TestImportDates)
#include "tst_importdates.moc"
