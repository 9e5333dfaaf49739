/*
 * Tests the text that describeValue gives for an ICRRule and describeEvent gives for an Event. A
 * rule listing has one "field: value" line per set field, and in these cases the fields are in
 * alphabetical order. The field name is repeated for each list element, and unset fields and empty
 * lists are left out. A day with a week number spreads over two lines, while an until value stays
 * on one line. An event listing fits on one line, writes nil for each absent field and escapes
 * line breaks.
 */
#include "Event.h"
#include "ValueListing.h"

#include <QtTest>

using namespace kovela;
using namespace Qt::StringLiterals;

using Day = ICRRule::Day;
using DayOfWeek = ICRRule::DayOfWeek;
using Frequency = ICRRule::Frequency;

class TestImportValueListing : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void describeRule_data();
    void describeRule();
    void describeEventOnOneLine();
};

void TestImportValueListing::describeRule_data()
{
    QTest::addColumn<ICRRule>("rule");
    QTest::addColumn<QString>("listing");

    ICRRule weekly(Frequency::weekly);
    // Day::every gives a day with no week number, so each entry lists only its dayOfWeek.
    weekly.setByDay(QList<Day>{Day::every(DayOfWeek::monday), Day::every(DayOfWeek::wednesday)});
    weekly.setCount(10);
    QTest::newRow("weekly on two days") << weekly
                                        << u"byDay: dayOfWeek: monday\nbyDay: dayOfWeek: wednesday\n"
                                           "count: 10\nfrequency: weekly\n"_s;

    ICRRule lastFriday(Frequency::monthly);
    lastFriday.setByDay(QList<Day>{Day::last(DayOfWeek::friday)});
    // Day::last gives week -1. With a week set, the entry takes two lines, and the second line has
    // no byDay prefix.
    QTest::newRow("week number") << lastFriday << u"byDay: week: -1\ndayOfWeek: friday\nfrequency: monthly\n"_s;

    ICRRule months(Frequency::yearly);
    months.setByMonth(QList<qint64>{3, 6});
    QTest::newRow("integer list") << months << u"byMonth: 3\nbyMonth: 6\nfrequency: yearly\n"_s;

    ICRRule emptyList(Frequency::daily);
    // A list that is set but empty prints nothing, the same as a list that was never set.
    emptyList.setByHour(QList<qint64>{});
    QTest::newRow("empty list") << emptyList << u"frequency: daily\n"_s;

    QTest::newRow("frequency only") << ICRRule(Frequency::secondly) << u"frequency: secondly\n"_s;

    ICRRule later(Frequency::daily);
    later.setInterval(2);
    later.setStartOfWorkweek(DayOfWeek::sunday);
    // A UTC date-time is listed in ISO form ending in Z with type dateTime, as "key: value" pairs
    // joined by commas on the until line.
    later.setUntil(ICDateTime(QDateTime(QDate(2024, 3, 31), QTime(22, 0), Qt::UTC), std::nullopt));
    QTest::newRow("until on one line") << later
                                       << u"frequency: daily\ninterval: 2\nstartOfWorkweek: sunday\n"
                                          "until: date: 2024-03-31T22:00:00Z, type: dateTime\n"_s;

    ICRRule untilDay(Frequency::weekly);
    // Given a midnight QDateTime through the one-argument constructor, the expected listing shows
    // only the day and type date.
    untilDay.setUntil(ICDateTime(QDateTime(QDate(2024, 4, 1), QTime(0, 0))));
    QTest::newRow("until a day") << untilDay << u"frequency: weekly\nuntil: date: 2024-04-01, type: date\n"_s;
}

void TestImportValueListing::describeRule()
{
    QFETCH(ICRRule, rule);
    QFETCH(QString, listing);
    QCOMPARE(describeValue(rule), listing);
}

void TestImportValueListing::describeEventOnOneLine()
{
    Event event;
    event.id = u"42"_s;
    event.remote_id = u"uid-1"_s;
    event.subcalendar_ids = {7, 9};
    event.start_dt = u"2024-01-15T10:00:00+0100"_s;
    event.end_dt = u"2024-01-15T11:00:00+0100"_s;
    // The CR LF in the title must come out as the escapes \r and \n, so the whole event stays on
    // one line.
    event.title = u"Revue\r\nprojet"_s;
    event.version = u"v3"_s;
    event.numero = u"QMX0000001"_s;

    QCOMPARE(describeEvent(event),
             u"Event(id: 42, remote_id: uid-1, series_id: nil, subcalendar_ids: [7, 9], "
             "start_dt: 2024-01-15T10:00:00+0100, end_dt: 2024-01-15T11:00:00+0100, all_day: false, "
             "title: Revue\\r\\nprojet, rrule: nil, sinceDay: nil, version: v3, activite: nil, numero: QMX0000001, "
             "entite: nil)"_s);
}

QTEST_GUILESS_MAIN(TestImportValueListing)
#include "tst_importvaluelisting.moc"
