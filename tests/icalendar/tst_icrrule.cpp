/*
 * Unit tests for recurrence rule parsing and for the ICRRule value type. Parsed rules and days are
 * turned into text by dumpRule and dumpDay, and that text is compared with expected strings. In
 * those strings fields appear in alphabetical order, absent fields are left out, and lists are
 * comma-separated. Further tests check that count and until exclude each other in the setters,
 * that copies and moved-from rules stay independent, and that day and frequency codes, weekday
 * numbers and case names line up.
 */
#include "ICRRule.h"
#include "ICalendarDump.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

ICDateTime utc(int day)
{
    // Each helper value is 23:00 UTC on the given December 2024 day, with no zone id.
    return ICDateTime(QDateTime(QDate(2024, 12, day), QTime(23, 0), Qt::UTC), std::nullopt);
}

} // namespace

class TestRRule : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void readsRules_data();
    void readsRules();
    void readsDays_data();
    void readsDays();
    void countAndUntilExcludeEachOther();
    void copiesKeepTheirOwnFields();
    void namesDaysAndFrequencies();
};

void TestRRule::readsRules_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("rule"); // "none" when no rule is made

    QTest::newRow("weekly") << u"FREQ=WEEKLY;BYDAY=MO,WE;COUNT=10"_s
                            << u"byDay=monday,wednesday count=10 frequency=weekly"_s;
    QTest::newRow("last Friday until") << u"FREQ=MONTHLY;BYDAY=-1FR;UNTIL=20241231T230000Z"_s
                                       << u"byDay=-1friday frequency=monthly until=2024-12-31T23:00:00Z dateTime"_s;
    // Whichever of COUNT and UNTIL comes later wins and clears the other, matching the setter
    // behaviour tested below.
    QTest::newRow("until after count") << u"FREQ=DAILY;COUNT=5;UNTIL=20241231T230000Z"_s
                                       << u"frequency=daily until=2024-12-31T23:00:00Z dateTime"_s;
    QTest::newRow("count after until") << u"FREQ=DAILY;UNTIL=20241231T230000Z;COUNT=5"_s
                                       << u"count=5 frequency=daily"_s;
    // All-day and floating events end their rules with a date and with a local time (Paris here).
    QTest::newRow("date until") << u"FREQ=DAILY;COUNT=5;UNTIL=20241231"_s
                                << u"frequency=daily until=2024-12-30T23:00:00Z date"_s;
    // 23:00 local Paris time is 22:00 UTC, kept as a dateTime.
    QTest::newRow("local until") << u"FREQ=DAILY;UNTIL=20241231T230000"_s
                                 << u"frequency=daily until=2024-12-31T22:00:00Z dateTime"_s;
    // An unreadable later value clears the earlier valid one instead of being ignored.
    QTest::newRow("bad until clears until") << u"FREQ=DAILY;UNTIL=20241231T230000Z;UNTIL=x"_s << u"frequency=daily"_s;
    QTest::newRow("bad interval clears") << u"FREQ=DAILY;INTERVAL=2;INTERVAL=x"_s << u"frequency=daily"_s;
    // No range checks are applied: zero, negative and too-large values are stored as read.
    QTest::newRow("no range test") << u"FREQ=YEARLY;INTERVAL=0;COUNT=-3;BYMONTH=13;BYHOUR=99"_s
                                   << u"byHour=99 byMonth=13 count=-3 frequency=yearly interval=0"_s;
    QTest::newRow("every list") << u"FREQ=HOURLY;BYSECOND=0,30;BYMINUTE=15;BYMONTHDAY=-1;BYYEARDAY=100;"
                                   u"BYWEEKNO=20;BYSETPOS=-1"_s
                                << u"byDayOfMonth=-1 byDayOfYear=100 byMinute=15 bySecond=0,30 bySetPos=-1 "
                                   u"byWeekOfYear=20 frequency=hourly"_s;
    // Unreadable and empty list pieces are skipped, and the readable ones are kept in order.
    QTest::newRow("bad list pieces skipped") << u"FREQ=DAILY;BYMONTH=1,x,,3"_s << u"byMonth=1,3 frequency=daily"_s;
    // A later key whose list has no readable piece replaces the earlier list with an empty one,
    // shown as "byMonth=".
    QTest::newRow("empty list replaces") << u"FREQ=DAILY;BYMONTH=1;BYMONTH=x"_s << u"byMonth= frequency=daily"_s;
    // "1" has no day code and "sun" has three letters, so both are skipped like the empty pieces.
    QTest::newRow("bad days skipped") << u"FREQ=WEEKLY;BYDAY=,MO,,1,sun,TU,"_s
                                      << u"byDay=monday,tuesday frequency=weekly"_s;
    QTest::newRow("week start") << u"FREQ=WEEKLY;WKST=SU"_s << u"frequency=weekly startOfWorkweek=sunday"_s;
    QTest::newRow("lower-case week start") << u"FREQ=WEEKLY;WKST=su"_s << u"frequency=weekly startOfWorkweek=sunday"_s;
    // A key with no "=" is ignored, like an unknown key.
    QTest::newRow("unknown keys ignored") << u"FREQ=WEEKLY;X-NAME=1;INTERVAL"_s << u"frequency=weekly"_s;
    QTest::newRow("keys and values in any case") << u"Freq=Weekly;byday=mo,1Fr;Count=2;wkst=Su"_s
                                                 << u"byDay=monday,1friday count=2 frequency=weekly "
                                                    u"startOfWorkweek=sunday"_s;
    QTest::newRow("first FREQ decides") << u"FREQ=DAILY;FREQ=YEARLY"_s << u"frequency=daily"_s;
    QTest::newRow("every frequency") << u"FREQ=SECONDLY"_s << u"frequency=secondly"_s;
    QTest::newRow("minutely") << u"FREQ=MINUTELY"_s << u"frequency=minutely"_s;
    // Only the first FREQ counts: if it cannot be read, no rule is made even though a later FREQ
    // is valid.
    QTest::newRow("first FREQ unreadable") << u"FREQ=X;FREQ=DAILY"_s << u"none"_s;
    QTest::newRow("lower-case key") << u"freq=WEEKLY"_s << u"frequency=weekly"_s;
    QTest::newRow("lower-case frequency") << u"FREQ=weekly"_s << u"frequency=weekly"_s;
    // A rule needs a readable frequency; without one the parser returns nothing.
    QTest::newRow("unknown frequency") << u"FREQ=FORTNIGHTLY"_s << u"none"_s;
    QTest::newRow("no frequency") << u"COUNT=3"_s << u"none"_s;
    QTest::newRow("empty") << QString() << u"none"_s;
}

void TestRRule::readsRules()
{
    QFETCH(QString, value);
    QFETCH(QString, rule);
    const std::optional<ICRRule> read = parseRecurrenceRule(value);
    // "none" marks input for which no rule was made.
    QCOMPARE(read ? dumpRule(*read) : u"none"_s, rule);
}

void TestRRule::readsDays_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("day"); // week then case name, "none" when skipped

    QTest::newRow("plain") << u"MO"_s << u"monday"_s;
    QTest::newRow("first") << u"1MO"_s << u"1monday"_s;
    QTest::newRow("last") << u"-1FR"_s << u"-1friday"_s;
    // A leading plus is accepted, and the dump shows the week without it.
    QTest::newRow("plus") << u"+2TU"_s << u"2tuesday"_s;
    QTest::newRow("week 53") << u"53SU"_s << u"53sunday"_s;
    // An unreadable week prefix is dropped, and the entry is kept as a plain day with no week.
    QTest::newRow("bad week kept as a day") << u"XMO"_s << u"monday"_s;
    QTest::newRow("sign alone") << u"+WE"_s << u"wednesday"_s;
    // A week number too large for the integer type is treated like an unreadable prefix.
    QTest::newRow("week out of range") << u"99999999999999999999TH"_s << u"thursday"_s;
    QTest::newRow("lower case") << u"-1fr"_s << u"-1friday"_s;
    // The day code must be exactly two letters, so "MON" and "M" are rejected.
    QTest::newRow("three letters") << u"1MON"_s << u"none"_s;
    QTest::newRow("one character") << u"M"_s << u"none"_s;
    QTest::newRow("empty") << QString() << u"none"_s;
}

void TestRRule::readsDays()
{
    QFETCH(QString, entry);
    QFETCH(QString, day);
    const std::optional<ICRRule::Day> read = parseDay(entry);
    QCOMPARE(read ? dumpDay(*read) : u"none"_s, day);
}

void TestRRule::countAndUntilExcludeEachOther()
{
    ICRRule rule(ICRRule::Frequency::daily);
    rule.setCount(3);
    // Setting until clears the count set just before.
    rule.setUntil(utc(31));
    QVERIFY(!rule.count());
    QVERIFY(rule.until());
    // Setting count to absent clears only count and leaves until alone.
    rule.setCount(std::nullopt); // an absent value leaves the other alone
    QVERIFY(rule.until());
    // A present count clears until in turn.
    rule.setCount(4);
    QCOMPARE(rule.count(), std::optional<qint64>(4));
    QVERIFY(!rule.until());
    rule.setUntil(std::nullopt);
    QCOMPARE(rule.count(), std::optional<qint64>(4));

    // The initialiser stores what it is given, both included.
    const ICRRule both(std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                       std::nullopt, std::nullopt, 2, ICRRule::Frequency::weekly, std::nullopt, std::nullopt, utc(30));
    QCOMPARE(both.count(), std::optional<qint64>(2));
    QVERIFY(both.until());
}

void TestRRule::copiesKeepTheirOwnFields()
{
    // Copies share their fields until one of them changes; a moved-from rule stays readable.
    ICRRule original(ICRRule::Frequency::weekly);
    original.setCount(3);
    ICRRule copy = original;
    // Changes to the copy leave the original's fields as they were.
    copy.setUntil(utc(31));
    copy.setByMonth(QList<qint64>{6});
    QCOMPARE(dumpRule(original), u"count=3 frequency=weekly"_s);
    QCOMPARE(dumpRule(copy), u"byMonth=6 frequency=weekly until=2024-12-31T23:00:00Z dateTime"_s);
    ICRRule moved = std::move(original);
    QCOMPARE(dumpRule(moved), u"count=3 frequency=weekly"_s);
    // Setting a field on the moved-from rule works and does not reach the rule it was moved into.
    original.setInterval(2); // NOLINT(bugprone-use-after-move): what is checked here
    QCOMPARE(original.interval(), std::optional<qint64>(2));
    QCOMPARE(dumpRule(moved), u"count=3 frequency=weekly"_s);
}

void TestRRule::namesDaysAndFrequencies()
{
    // Each row holds the two-letter code, the case, its weekday number (sunday 1 up to saturday 7)
    // and its case name.
    const std::tuple<QString, ICRRule::DayOfWeek, int, QString> days[] = {
        {u"MO"_s, ICRRule::DayOfWeek::monday, 2, u"monday"_s},
        {u"TU"_s, ICRRule::DayOfWeek::tuesday, 3, u"tuesday"_s},
        {u"WE"_s, ICRRule::DayOfWeek::wednesday, 4, u"wednesday"_s},
        {u"TH"_s, ICRRule::DayOfWeek::thursday, 5, u"thursday"_s},
        {u"FR"_s, ICRRule::DayOfWeek::friday, 6, u"friday"_s},
        {u"SA"_s, ICRRule::DayOfWeek::saturday, 7, u"saturday"_s},
        {u"SU"_s, ICRRule::DayOfWeek::sunday, 1, u"sunday"_s},
    };
    for (const auto &[code, day, number, name] : days) {
        QCOMPARE(parseDayOfWeek(code), std::optional(day));
        QCOMPARE(weekdayNumber(day), number);
        QCOMPARE(caseName(day), name);
    }
    const QString frequencies[] = {u"SECONDLY"_s, u"MINUTELY"_s, u"HOURLY"_s, u"DAILY"_s,
                                   u"WEEKLY"_s,   u"MONTHLY"_s,  u"YEARLY"_s};
    for (const QString &text : frequencies) {
        const std::optional<ICRRule::Frequency> frequency = parseFrequency(text);
        QVERIFY(frequency);
        // Each frequency's case name is the lower-case form of its code.
        QCOMPARE(caseName(*frequency), text.toLower());
    }
    // Frequency text with a leading blank is rejected.
    QVERIFY(!parseFrequency(u" DAILY"));
    // every leaves the week unset, first sets it to 1 and last to -1, so the three forms of the
    // same weekday compare unequal.
    QCOMPARE(ICRRule::Day::every(ICRRule::DayOfWeek::friday), ICRRule::Day(std::nullopt, ICRRule::DayOfWeek::friday));
    QCOMPARE(ICRRule::Day::first(ICRRule::DayOfWeek::friday).week(), std::optional<qint64>(1));
    QCOMPARE(ICRRule::Day::last(ICRRule::DayOfWeek::friday).week(), std::optional<qint64>(-1));
    QVERIFY(ICRRule::Day::every(ICRRule::DayOfWeek::friday) != ICRRule::Day::first(ICRRule::DayOfWeek::friday));
    QVERIFY(ICRRule::Day::last(ICRRule::DayOfWeek::friday) != ICRRule::Day::last(ICRRule::DayOfWeek::monday));
}

QTEST_APPLESS_MAIN(TestRRule)
#include "tst_icrrule.moc"
