#include "ICCalendarReader.h"
#include "ICParser.h"

#include <QDir>
#include <QFile>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

QString orAbsent(const std::optional<QString> &value)
{
    return value ? u'"' + *value + u'"' : u"-"_s;
}

QString render(const std::optional<QDateTime> &value)
{
    return value ? value->toUTC().toString(Qt::ISODateWithMs) : u"-"_s;
}

QString render(const std::optional<ICDateTime> &value)
{
    if (!value)
        return u"-"_s;
    return render(std::optional(value->date)) + u' ' + caseName(value->type) + u' ' + orAbsent(value->tzId);
}

QString render(const std::optional<QMap<QString, QString>> &map)
{
    if (!map)
        return u"-"_s;
    QStringList pairs;
    for (auto it = map->cbegin(); it != map->cend(); ++it)
        pairs.append(it.key() + u'=' + it.value());
    return u'{' + pairs.join(u';') + u'}';
}

template <typename T> QString render(const std::optional<T> &value)
{
    return value ? QString::number(*value) : u"-"_s;
}

QString render(const std::optional<QList<qint64>> &list)
{
    if (!list)
        return u"-"_s;
    QStringList numbers;
    for (qint64 n : *list)
        numbers.append(QString::number(n));
    return u'[' + numbers.join(u',') + u']';
}

QString render(const std::optional<ICRRule> &rule)
{
    if (!rule)
        return u"-"_s;
    QStringList days;
    for (const ICRRule::Day &day : rule->byDay().value_or(QList<ICRRule::Day>()))
        days.append(render(day.week()) + caseName(day.dayOfWeek()));
    return caseName(rule->frequency()) + u" days="_s + days.join(u',') + u" monthDays="_s +
           render(rule->byDayOfMonth()) + u" months="_s + render(rule->byMonth()) + u" count="_s +
           render(rule->count()) + u" interval="_s + render(rule->interval()) + u" until="_s + render(rule->until());
}

QString render(const std::optional<ICSubTimeZone> &part)
{
    if (!part)
        return u"-"_s;
    return render(std::optional(part->dtStart)) + u' ' + render(part->recurrenceRule) + u' ' +
           orAbsent(part->timeZoneName) + u' ' + part->timeZoneOffsetFrom + u' ' + part->timeZoneOffsetTo;
}

// Every field the reader fills, except the stamps it sets to the time of reading.
QString render(const std::optional<ICalendar> &calendar)
{
    if (!calendar)
        return u"no calendar"_s;
    QStringList out{calendar->productId.raw, orAbsent(calendar->method), orAbsent(calendar->calendarScale)};
    for (const ICTimeZone &zone : calendar->timeZones)
        out.append(u"zone "_s + zone.timeZoneId + u" daylight="_s + render(zone.daylight) + u" standard="_s +
                   render(zone.standard) + u' ' + render(zone.nonStandardProperties));
    for (const ICEvent &event : calendar->events) {
        QStringList attendees;
        for (const ICAttendee &attendee : event.attendees.value_or(QList<ICAttendee>()))
            attendees.append(orAbsent(attendee.cname) + u' ' + orAbsent(attendee.email) + u' ' +
                             render(attendee.nonStandardProperties) + u' ' +
                             (attendee.participationStatus ? caseName(*attendee.participationStatus) : u"-"_s));
        out.append(u"event "_s + event.uid + u" | "_s + attendees.join(u", "_s) + u" | "_s +
                   orAbsent(event.classification) + u' ' + orAbsent(event.description) + u' ' +
                   render(event.dtCreated) + u' ' + render(event.dtEnd) + u' ' + render(event.dtStart) + u' ' +
                   render(event.nonStandardProperties) + u' ' + render(event.lastModified) + u' ' +
                   orAbsent(event.location) + u' ' + orAbsent(event.organizer) + u' ' + render(event.priority) + u' ' +
                   render(event.recurrenceId) + u' ' + render(event.recurrenceRule) + u' ' + render(event.sequence) +
                   u' ' + orAbsent(event.status) + u' ' + orAbsent(event.summary) + u' ' +
                   orAbsent(event.timeTransparency) + u' ' + (event.url ? event.url->toString() : u"-"_s));
    }
    return out.join(u'\n');
}

QString readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

std::optional<ICalendar> readInPieces(QStringView text, qsizetype pieceSize)
{
    ICCalendarReader reader(text.size());
    for (qsizetype at = 0; at < text.size(); at += pieceSize)
        reader.append(text.sliced(at, std::min(pieceSize, text.size() - at)));
    return reader.finish();
}

std::optional<ICalendar> readInTwo(QStringView text, qsizetype cut)
{
    ICCalendarReader reader;
    reader.append(text.first(cut));
    reader.append(text.sliced(cut));
    return reader.finish();
}

// Line ends, folds and blocks in the awkward places: a fold between CR and LF, a fold before a bare
// LF, a lone CR, blocks cut short, a nested block, a last line without its CR LF.
const QString awkward =
    u"BEGIN:VCALENDAR\r\nPRODID:-//Test//Awkward//EN\r\nBEGIN:VTIMEZONE\r\nTZID:Europe/Paris\r\n"_s
    u"BEGIN:STANDARD\r\nDTSTART:19701025T030000\r\nTZOFFSETFROM:+0200\r\nTZOFFSETTO:+0100\r\nEND:STANDARD\r\n"_s
    u"END:VTIMEZONE\r\nBEGIN:VEVENT\r\nUID:one\r\nSUMMARY:Fol\r\n ded\r\n  twice\r\nDESCRIPTION:a\rb\r\r\n \n"_s
    u"LOCATION:Salle\r\n  B\r\nDTSTART;TZID=Europe/Paris:20240115T100000\r\nATTENDEE;CN=A;ROLE=CHAIR:mailto:a@x\r\n"_s
    u"X-ONE:1\r\nBEGIN:VALARM\r\nTRIGGER:-PT5M\r\nEND:VALARM\r\nEND:VEVENT\r\nBEGIN:VEVENT\r\nUID:two\r\n"_s
    u"ATTENDEE;CN=A;ROLE=CHAIR:mailto:a@x\r\nRRULE:FREQ=WEEKLY;COUNT=3;BYDAY=MO,-1FR\r\nX-ONE:1\r\nEND:VEV\r\n ENT\r\n"_s
    u"BEGIN:VEVENT\r\nUID:three\r\nEND:VEVENT"_s;

} // namespace

class TestCalendarReader : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void readsLikeTheWholeText_data();
    void readsLikeTheWholeText();
    void cutsAnywhere();
    void readsEmptyAndSpentReaders();
    void sharesRepeatedValuesOnly();
};

void TestCalendarReader::readsLikeTheWholeText_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("awkward") << awkward;
    QTest::newRow("worked example") << readFile(QStringLiteral(KOVELA_TEST_DATA "/icalendar/worked-example.ics"));
    QTest::newRow("outlook zones") << readFile(QStringLiteral(KOVELA_TEST_DATA "/icalendar/outlook-windows-zones.ics"));
    // The files of other projects, as they are and with their bare line feeds made CR LF.
    const QDir corpus(QStringLiteral(KOVELA_TEST_DATA "/ics-corpus"));
    for (const QString &folder : corpus.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        if (folder == u"LICENSES"_s)
            continue;
        const QDir files(corpus.filePath(folder));
        for (const QString &name : files.entryList(QDir::Files, QDir::Name)) {
            const QString text = readFile(files.filePath(name));
            QString crLf = text;
            crLf.replace(u"\r\n"_s, u"\n"_s).replace(u'\n', u"\r\n"_s);
            QTest::addRow("%s/%s", qPrintable(folder), qPrintable(name)) << text;
            QTest::addRow("%s/%s crlf", qPrintable(folder), qPrintable(name)) << crLf;
        }
    }
}

void TestCalendarReader::readsLikeTheWholeText()
{
    QFETCH(QString, text);
    const QString whole = render(ICParser::parseCalendar(text));
    for (const qsizetype pieceSize : {1, 2, 3, 7, 75, 4096}) {
        const QString pieces = render(readInPieces(text, pieceSize));
        if (pieces != whole)
            QFAIL(qPrintable(u"pieces of %1 differ:\n"_s.arg(pieceSize) + pieces + u"\n-- whole text --\n"_s + whole));
    }
}

void TestCalendarReader::cutsAnywhere()
{
    // Every cut of one text, including between CR and LF and before a fold's blank.
    const QString whole = render(ICParser::parseCalendar(awkward));
    QVERIFY(whole.contains(u"Folded twice"_s));
    for (qsizetype cut = 0; cut <= awkward.size(); ++cut)
        QCOMPARE(render(readInTwo(awkward, cut)), whole);
}

void TestCalendarReader::readsEmptyAndSpentReaders()
{
    ICCalendarReader empty;
    QVERIFY(!empty.finish());

    ICCalendarReader reader;
    reader.append(u"BEGIN:VCALENDAR\r\nPRODID:-//A//B//EN\r\nBEGIN:VEVENT\r\nUID:1\r\nEND:VEVENT\r\n"_s);
    reader.append(u""_s);
    const std::optional<ICalendar> calendar = reader.finish();
    QVERIFY(calendar);
    QCOMPARE(calendar->events.size(), 1);
    // Spent: what comes after the end is not read.
    reader.append(u"BEGIN:VEVENT\r\nUID:2\r\nEND:VEVENT\r\n"_s);
    QVERIFY(!reader.finish());
}

void TestCalendarReader::sharesRepeatedValuesOnly()
{
    QStringList lines{u"BEGIN:VCALENDAR"_s, u"PRODID:-//A//B//EN"_s};
    const QStringList roles{u"CHAIR"_s, u"chair"_s, u"CHAIR"_s};
    for (int i = 0; i < 3; ++i)
        lines += {u"BEGIN:VEVENT"_s,
                  u"UID:%1"_s.arg(i),
                  u"LOCATION:Salle B"_s,
                  u"ATTENDEE;CN=Zoë;ROLE=%1:mailto:zoe@x"_s.arg(roles[i]),
                  u"X-KIND:%1"_s.arg(i == 1 ? 2 : 1),
                  u"END:VEVENT"_s};
    lines += u"END:VCALENDAR"_s;
    const std::optional<ICalendar> calendar = ICParser::parseCalendar(lines.join(u"\r\n"_s) + u"\r\n"_s);
    QVERIFY(calendar);
    QCOMPARE(calendar->events.size(), 3);
    const ICEvent &first = calendar->events[0];
    const ICEvent &second = calendar->events[1];
    const ICEvent &third = calendar->events[2];
    // Equal values are one text in memory...
    QCOMPARE(first.location->constData(), third.location->constData());
    QCOMPARE(first.attendees->first().email->constData(), second.attendees->first().email->constData());
    // ...and values that differ, if only in case, stay apart.
    QCOMPARE(first.attendees->first().nonStandardProperties->value(u"ROLE"_s), u"CHAIR"_s);
    QCOMPARE(second.attendees->first().nonStandardProperties->value(u"ROLE"_s), u"chair"_s);
    QCOMPARE(third.attendees->first().nonStandardProperties->value(u"ROLE"_s), u"CHAIR"_s);
    QCOMPARE(first.nonStandardProperties->value(u"X-KIND"_s), u"1"_s);
    QCOMPARE(second.nonStandardProperties->value(u"X-KIND"_s), u"2"_s);
    QCOMPARE(third.nonStandardProperties->value(u"X-KIND"_s), u"1"_s);
    QCOMPARE(*first.attendees->first().cname, u"Zoë"_s);
}

QTEST_APPLESS_MAIN(TestCalendarReader)
#include "tst_iccalendarreader.moc"
