/*
 * Unit tests for the iCalendar record types: how constructors set the type tags, how product
 * identifiers are split and compared, and how events, zones, calendars and date-times compare.
 * They also cover picking a single event or zone, reading participation status text, case names,
 * and hashing of the enumerations. Small helpers build minimal events, zones and calendars, so
 * each test varies only the fields it checks. Equality is checked against data-driven rows and
 * direct assertions.
 */
#include "ICalendar.h"

#include <QSet>
#include <QTest>
#include <QTimeZone>

using namespace Qt::StringLiterals;

namespace {

ICEvent makeEvent(const QString &uid, const QString &summary = QString())
{
    // Only the UID, a current UTC time in the sixth position and an optional summary are filled
    // in, so the tests can show that equality depends on the UID alone.
    ICEvent made(std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, QDateTime::currentDateTimeUtc(),
                 std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                 std::nullopt, std::nullopt, std::nullopt, std::nullopt, uid, std::nullopt);
    // An empty summary leaves the field unset rather than set to an empty string.
    if (!summary.isEmpty())
        made.summary = summary;
    return made;
}

ICTimeZone makeZone(const QString &id, std::optional<QString> standardName = std::nullopt)
{
    std::optional<ICSubTimeZone> standard;
    // A standard sub-zone is built only when a name is given, so two zones with the same TZID can
    // differ in content.
    if (standardName)
        standard.emplace(QDateTime(QDate(1970, 10, 25), QTime(1, 0), Qt::UTC), std::nullopt, standardName, u"+0200"_s,
                         u"+0100"_s);
    return ICTimeZone(std::nullopt, std::nullopt, standard, id, std::nullopt);
}

ICalendar calendar(QList<ICEvent> events, std::optional<QString> scale = std::nullopt,
                   const QString &prodId = u"-//Demo//EN"_s)
{
    // Every calendar gets version "2.0", no method and no zones, so tests change one field at a
    // time to see whether it affects equality.
    return ICalendar(scale, std::move(events), std::nullopt, ICProductIdentifier(prodId), {}, u"2.0"_s);
}

// The same word in composed and decomposed Unicode forms, used to check that comparisons use
// canonical equivalence.
const QString composedE = u"caf\u00e9"_s;
const QString decomposedE = u"cafe\u0301"_s;

} // namespace

class TestRecords : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void constructorsFixTheType();
    void segmentsProductIdentifiers_data();
    void segmentsProductIdentifiers();
    void comparesProductIdentifiers_data();
    void comparesProductIdentifiers();
    void comparesRecords();
    void comparesDateTimes();
    void picksSingleValues();
    void readsParticipationStatus_data();
    void readsParticipationStatus();
    void namesCases();
    void hashesEnumerationsByCase();
};

void TestRecords::constructorsFixTheType()
{
    const ICEvent made = makeEvent(u"a"_s);
    QCOMPARE(made.type, ICComponentType::event);
    QVERIFY(!made.recurrenceRule);
    // Read on the class itself, not on an instance, so the zone type is fixed for every
    // ICTimeZone.
    QCOMPARE(ICTimeZone::type, ICComponentType::timeZone);

    const QDateTime instant(QDate(2024, 1, 15), QTime(0, 0), Qt::UTC);
    // With no zone id the value is taken as a date with no tzId; passing a zone id makes it a
    // dateTime.
    const ICDateTime dateOnly(instant);
    QCOMPARE(dateOnly.type, DateTimeType::date);
    QVERIFY(!dateOnly.tzId);
    const ICDateTime withZone(instant, u"Europe/Paris"_s);
    QCOMPARE(withZone.type, DateTimeType::dateTime);
    QCOMPARE(withZone.tzId, std::optional(u"Europe/Paris"_s));
}

void TestRecords::segmentsProductIdentifiers_data()
{
    QTest::addColumn<QString>("raw");
    QTest::addColumn<QStringList>("segments");

    QTest::newRow("usual") << u"-//Demo//Agenda//EN"_s << QStringList{u"Demo"_s, u"Agenda"_s, u"EN"_s};
    QTest::newRow("no separator") << u"x"_s << QStringList{u"x"_s};
    // Splitting on "//" gives A, -, B, -; only segments that are exactly "-" are dropped.
    QTest::newRow("hyphen anywhere dropped") << u"A//-//B//-"_s << QStringList{u"A"_s, u"B"_s};
    QTest::newRow("hyphen among others kept") << u"-x//--//a-b"_s << QStringList{u"-x"_s, u"--"_s, u"a-b"_s};
    // The split takes the first "//", so "A///B" gives "A" and "/B", not "A/" and "B".
    QTest::newRow("three slashes") << u"A///B"_s << QStringList{u"A"_s, u"/B"_s};
    // "///" splits into an empty segment and "/"; empty segments are dropped as well.
    QTest::newRow("three slashes alone") << u"///"_s << QStringList{u"/"_s};
    QTest::newRow("four slashes alone") << u"////"_s << QStringList();
    QTest::newRow("single hyphen") << u"-"_s << QStringList();
    QTest::newRow("empty") << QString() << QStringList();
    // Segments are not trimmed, so surrounding blanks stay.
    QTest::newRow("blanks kept") << u" a // b "_s << QStringList{u" a "_s, u" b "_s};
}

void TestRecords::segmentsProductIdentifiers()
{
    QFETCH(QString, raw);
    QFETCH(QStringList, segments);
    QCOMPARE(ICProductIdentifier(raw).productIdentifierSegments(), segments);
}

void TestRecords::comparesProductIdentifiers_data()
{
    QTest::addColumn<QString>("left");
    QTest::addColumn<QString>("right");
    QTest::addColumn<bool>("equal");

    // Both sides reduce to the segments A and B, so comparison works on segments, not on the raw
    // text.
    QTest::newRow("hyphen segments") << u"-//A//B"_s << u"A//-//B//-"_s << true;
    QTest::newRow("empty segments") << u"A////B"_s << u"A//B"_s << true;
    QTest::newRow("three slashes differ") << u"A///B"_s << u"A//B"_s << false;
    // Segment comparison is case-sensitive.
    QTest::newRow("case differs") << u"-//a//EN"_s << u"-//A//EN"_s << false;
    QTest::newRow("canonical equivalence") << u"-//"_s + composedE << u"-//"_s + decomposedE << true;
}

void TestRecords::comparesProductIdentifiers()
{
    QFETCH(QString, left);
    QFETCH(QString, right);
    QFETCH(bool, equal);
    QCOMPARE(ICProductIdentifier(left) == ICProductIdentifier(right), equal);
}

void TestRecords::comparesRecords()
{
    // Events and time zones are identified by their UID and TZID alone.
    QVERIFY(makeEvent(u"a"_s, u"one"_s) == makeEvent(u"a"_s, u"two"_s));
    QVERIFY(makeEvent(u"a"_s) != makeEvent(u"b"_s));
    // UIDs compare case-sensitively but, as the next line shows, composed and decomposed forms
    // match.
    QVERIFY(makeEvent(u"A"_s) != makeEvent(u"a"_s));
    QVERIFY(makeEvent(composedE) == makeEvent(decomposedE));
    QVERIFY(makeZone(u"Europe/Paris"_s, u"CET"_s) == makeZone(u"Europe/Paris"_s));
    QVERIFY(makeZone(u"Europe/Paris"_s) != makeZone(u"Europe/Berlin"_s));

    // Calendars compare their events with the same UID-only rule, so summaries do not matter.
    QVERIFY(calendar({makeEvent(u"a"_s, u"x"_s), makeEvent(u"b"_s)}) ==
            calendar({makeEvent(u"a"_s, u"y"_s), makeEvent(u"b"_s)}));
    // Event order matters, and a repeated event is not merged with its twin.
    QVERIFY(calendar({makeEvent(u"a"_s), makeEvent(u"b"_s)}) != calendar({makeEvent(u"b"_s), makeEvent(u"a"_s)}));
    QVERIFY(calendar({makeEvent(u"a"_s)}) != calendar({makeEvent(u"a"_s), makeEvent(u"a"_s)}));
    // A missing scale is not treated as equal to an explicit GREGORIAN.
    QVERIFY(calendar({}) != calendar({}, u"GREGORIAN"_s));
    QVERIFY(calendar({}, u"GREGORIAN"_s) == calendar({}, u"GREGORIAN"_s));
    // Product identifiers inside calendars also compare by segments: both reduce to A, B.
    QVERIFY(calendar({}, std::nullopt, u"-//A//B"_s) == calendar({}, std::nullopt, u"A//-//B"_s));
    QVERIFY(calendar({}, std::nullopt, u"-//A//B"_s) != calendar({}, std::nullopt, u"-//A//C"_s));

    // Method, time zones and version each take part in calendar equality.
    ICalendar withMethod = calendar({});
    withMethod.method = u"REQUEST"_s;
    QVERIFY(withMethod != calendar({}));
    ICalendar withZone = calendar({});
    withZone.timeZones.append(makeZone(u"Europe/Paris"_s));
    QVERIFY(withZone != calendar({}));
    ICalendar otherVersion = calendar({});
    otherVersion.version = u"1.0"_s;
    QVERIFY(otherVersion != calendar({}));
}

void TestRecords::comparesDateTimes()
{
    const QDateTime utc(QDate(2024, 1, 15), QTime(9, 0), Qt::UTC);
    // Paris is UTC+1 in January, so 10:00 there is the 09:00 UTC instant above.
    const QDateTime paris(QDate(2024, 1, 15), QTime(10, 0), QTimeZone("Europe/Paris"));
    // The same instant, however it is expressed.
    QVERIFY(ICDateTime(utc, u"Europe/Paris"_s) == ICDateTime(paris, u"Europe/Paris"_s));
    QVERIFY(ICDateTime(utc, std::nullopt) != ICDateTime(utc.addSecs(1), std::nullopt));
    // The same instant with a different type is still unequal.
    QVERIFY(ICDateTime(utc, DateTimeType::date, std::nullopt) != ICDateTime(utc, DateTimeType::dateTime, std::nullopt));
    QVERIFY(ICDateTime(utc, u"Europe/Paris"_s) != ICDateTime(utc, std::nullopt));
    // Zone ids compare under canonical equivalence, like UIDs.
    QVERIFY(ICDateTime(utc, composedE) == ICDateTime(utc, decomposedE));
}

void TestRecords::picksSingleValues()
{
    ICalendar cal = calendar({});
    // A value comes back only when there is exactly one entry; none and two both give nothing.
    QVERIFY(!cal.singleEvent());
    QVERIFY(!cal.singleTimeZone());
    cal.events.append(makeEvent(u"a"_s, u"only"_s));
    cal.timeZones.append(makeZone(u"Europe/Paris"_s));
    QCOMPARE(cal.singleEvent()->summary, std::optional(u"only"_s));
    QCOMPARE(cal.singleTimeZone()->timeZoneId, u"Europe/Paris"_s);
    cal.events.append(makeEvent(u"b"_s));
    cal.timeZones.append(makeZone(u"Europe/Berlin"_s));
    QVERIFY(!cal.singleEvent());
    QVERIFY(!cal.singleTimeZone());
}

void TestRecords::readsParticipationStatus_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("status");

    QTest::newRow("needs action") << u"NEEDS-ACTION"_s << u"needsAction"_s;
    QTest::newRow("accepted") << u"ACCEPTED"_s << u"accepted"_s;
    QTest::newRow("declined") << u"DECLINED"_s << u"declined"_s;
    // The expected value is the case name as the enumeration spells it.
    QTest::newRow("tentative") << u"TENTATIVE"_s << u"tenative"_s;
    // Matching ignores case but not blanks, so " ACCEPTED" is not read.
    QTest::newRow("lower case") << u"accepted"_s << u"accepted"_s;
    QTest::newRow("mixed case") << u"Needs-Action"_s << u"needsAction"_s;
    QTest::newRow("blanks") << u" ACCEPTED"_s << u"-"_s;
    QTest::newRow("other") << u"DELEGATED"_s << u"-"_s;
}

void TestRecords::readsParticipationStatus()
{
    QFETCH(QString, text);
    QFETCH(QString, status);
    const std::optional<ParticipationStatus> read = participationStatusFromText(text);
    // "-" marks text that was not read as any status.
    QCOMPARE(read ? caseName(*read) : u"-"_s, status);
}

void TestRecords::namesCases()
{
    // The names the rule listing shows.
    QCOMPARE(caseName(DateTimeType::dateTime), u"dateTime"_s);
    QCOMPARE(caseName(ICComponentType::timeZone), u"timeZone"_s);
    QCOMPARE(caseName(ParticipationStatus::tenative), u"tenative"_s);
}

namespace {

// Equal cases hash alike and different cases apart, whatever the seed, so sets keep one entry per case.
template <typename Enum> void checkHashes(std::initializer_list<Enum> cases)
{
    // Three seeds, zero included, so the check does not depend on a single seed.
    for (const size_t seed : {size_t(0), size_t(7), size_t(0x9e3779b97f4a7c15ULL)}) {
        for (const Enum a : cases) {
            // Every ordered pair is checked, so distinct cases must not collide under any of the
            // seeds.
            for (const Enum b : cases)
                QCOMPARE(qHash(a, seed) == qHash(b, seed), a == b);
        }
    }
    QSet<Enum> set;
    for (const Enum value : cases) {
        set.insert(value);
        // Each value goes in twice; the size check then shows duplicates collapse to one entry per
        // case.
        set.insert(value);
    }
    QCOMPARE(set.size(), qsizetype(cases.size()));
}

} // namespace

void TestRecords::hashesEnumerationsByCase()
{
    checkHashes({DateTimeType::date, DateTimeType::dateTime});
    checkHashes({ICComponentType::alarm, ICComponentType::event, ICComponentType::timeZone});
    checkHashes({ParticipationStatus::needsAction, ParticipationStatus::accepted, ParticipationStatus::declined,
                 ParticipationStatus::tenative});
}

// Runs the tests without creating an application object.
QTEST_APPLESS_MAIN(TestRecords)
#include "tst_icrecords.moc"
