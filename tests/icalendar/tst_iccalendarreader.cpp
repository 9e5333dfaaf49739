#include "ICCalendarReader.h"
#include "ICParser.h"
#include "ICalendarDump.h"

#include <QDir>
#include <QFile>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Every reading happens after this instant, set when the test starts.
const QDateTime readingsStart = QDateTime::currentDateTimeUtc();

QString render(const std::optional<ICalendar> &calendar)
{
    return dumpCalendar(calendar, readingsStart);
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

// The bytes through appendUtf8, in pieces of pieceSize; nothing when they are refused as not UTF-8.
std::optional<ICalendar> readBytesInPieces(QByteArrayView bytes, qsizetype pieceSize, bool *utf8 = nullptr)
{
    ICCalendarReader reader(bytes.size());
    for (qsizetype at = 0; at < bytes.size(); at += pieceSize)
        reader.appendUtf8(bytes.sliced(at, std::min(pieceSize, bytes.size() - at)));
    std::optional<ICalendar> calendar = reader.finish();
    if (utf8)
        *utf8 = reader.isUtf8();
    return calendar;
}

std::optional<ICalendar> readInTwo(QStringView text, qsizetype cut)
{
    ICCalendarReader reader;
    reader.append(text.first(cut));
    reader.append(text.sliced(cut));
    return reader.finish();
}

// Line ends, folds and blocks in the awkward places: a fold between CR and LF, a fold before a bare
// LF, a lone CR, bare LF line ends, folds with a tab, blocks cut short, a nested block, a last line
// without its line end.
const QString awkward =
    u"BEGIN:VCALENDAR\r\nPRODID:-//Test//Awkward//EN\r\nBEGIN:VTIMEZONE\r\nTZID:Europe/Paris\r\n"_s
    u"BEGIN:STANDARD\r\nDTSTART:19701025T030000\r\nTZOFFSETFROM:+0200\r\nTZOFFSETTO:+0100\r\nEND:STANDARD\r\n"_s
    u"END:VTIMEZONE\r\nBEGIN:VEVENT\r\nUID:one\r\nSUMMARY:Fol\r\n ded\r\n  twice\r\nDESCRIPTION:a\rb\r\r\n \n"_s
    u"LOCATION:Salle\r\n  B\r\nDTSTART;TZID=Europe/Paris:20240115T100000\r\nATTENDEE;CN=A;ROLE=CHAIR:mailto:a@x\r\n"_s
    u"X-ONE:1\r\nBEGIN:VALARM\r\nTRIGGER:-PT5M\r\nEND:VALARM\r\nEND:VEVENT\r\nBEGIN:VEVENT\r\nUID:two\r\n"_s
    u"ATTENDEE;CN=A;ROLE=CHAIR:mailto:a@x\r\nRRULE:FREQ=WEEKLY;COUNT=3;BYDAY=MO,-1FR\r\nX-ONE:1\r\nEND:VEV\r\n ENT\r\n"_s
    u"BEGIN:VEVENT\nUID:fo\n\tur\nSUMMARY:Tab\r\n\tbed\nEND:VEVENT\n"_s
    u"BEGIN:VEVENT\r\nUID:three\r\nEND:VEVENT"_s;

} // namespace

class TestCalendarReader : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void readsLikeTheWholeText_data();
    void readsLikeTheWholeText();
    void cutsAnywhere();
    void unfoldsBeforeDecoding_data();
    void unfoldsBeforeDecoding();
    void readsEmptyAndSpentReaders();
    void sharesRepeatedValuesOnly();
    void keepsValuesRightPastTheTablesLimits();
    void keepsLongLinesThatDifferAnywhereApart();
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
    const QByteArray bytes = text.toUtf8();
    for (const qsizetype pieceSize : {1, 2, 3, 7, 75, 4096}) {
        const QString pieces = render(readInPieces(text, pieceSize));
        if (pieces != whole)
            QFAIL(qPrintable(u"pieces of %1 differ:\n"_s.arg(pieceSize) + pieces + u"\n-- whole text --\n"_s + whole));
        const QString bytePieces = render(readBytesInPieces(bytes, pieceSize));
        if (bytePieces != whole)
            QFAIL(qPrintable(u"pieces of %1 bytes differ:\n"_s.arg(pieceSize) + bytePieces + u"\n-- whole text --\n"_s +
                             whole));
    }
    QCOMPARE(render(readBytesInPieces(bytes, bytes.size() + 1)), whole);
}

void TestCalendarReader::cutsAnywhere()
{
    // Every cut of one text, including between CR and LF and before a fold's blank.
    const QString whole = render(ICParser::parseCalendar(awkward));
    QVERIFY(whole.contains(u"Folded twice"_s));
    QVERIFY(whole.contains(u"Tabbed"_s));
    for (qsizetype cut = 0; cut <= awkward.size(); ++cut)
        QCOMPARE(render(readInTwo(awkward, cut)), whole);
}

void TestCalendarReader::unfoldsBeforeDecoding_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("summary"); // null when the bytes are not UTF-8

    QTest::newRow("2 bytes, CR LF fold") << QByteArray("SUMMARY:R\xC3\r\n \xA9union") << u"Réunion"_s;
    QTest::newRow("3 bytes, fold after the first") << QByteArray("SUMMARY:\xE4\r\n \xBC\x9A議") << u"会議"_s;
    QTest::newRow("3 bytes, LF fold after the second") << QByteArray("SUMMARY:\xE4\xBC\n \x9A議") << u"会議"_s;
    QTest::newRow("4 bytes, tab fold") << QByteArray("SUMMARY:\xF0\x9F\r\n\t\x93\x85 Démo") << u"📅 Démo"_s;
    QTest::newRow("4 bytes, two folds") << QByteArray("SUMMARY:\xF0\r\n \x9F\x93\r\n \x85") << u"📅"_s;
    QTest::newRow("cut by a line end") << QByteArray("SUMMARY:R\xC3\r\nX-A:\xA9") << QString();
    QTest::newRow("not UTF-8 once unfolded") << QByteArray("SUMMARY:R\xC3\r\n \xC3") << QString();
    QTest::newRow("stray byte") << QByteArray("SUMMARY:\xFF") << QString();
    QTest::newRow("overlong form") << QByteArray("SUMMARY:\xE0\x80\xAF") << QString();
    QTest::newRow("surrogate") << QByteArray("SUMMARY:\xED\xA0\x80") << QString();
    QTest::newRow("past the last character") << QByteArray("SUMMARY:\xF4\x90\x80\x80") << QString();
    QTest::newRow("unfinished before the next line") << QByteArray("SUMMARY:x\r\n \xE4\xBC") << QString();
}

void TestCalendarReader::unfoldsBeforeDecoding()
{
    QFETCH(QByteArray, line);
    QFETCH(QString, summary);
    const QByteArray bytes = "BEGIN:VCALENDAR\r\nPRODID:-//Test//Folds//EN\r\nBEGIN:VEVENT\r\nUID:1\r\n" + line +
                             "\r\nEND:VEVENT\r\nEND:VCALENDAR";
    bool utf8 = false;
    const std::optional<ICalendar> whole = readBytesInPieces(bytes, bytes.size(), &utf8);
    QCOMPARE(utf8, !summary.isNull());
    if (utf8) {
        QVERIFY(whole && whole->events.size() == 1);
        QCOMPARE(whole->events.first().summary, summary);
    } else {
        QVERIFY(!whole);
    }
    // Wherever the pieces are cut: inside a character, inside a fold, between CR and LF.
    for (qsizetype pieceSize = 1; pieceSize < bytes.size(); ++pieceSize) {
        bool piecesUtf8 = false;
        QCOMPARE(render(readBytesInPieces(bytes, pieceSize, &piecesUtf8)), render(whole));
        QCOMPARE(piecesUtf8, utf8);
    }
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

    // Bytes that end inside a character are not UTF-8.
    ICCalendarReader cut;
    QVERIFY(cut.appendUtf8("BEGIN:VCALENDAR\r\nPRODID:-//A//B//EN\r\nX-A:\xE4\xBC"));
    QVERIFY(!cut.finish());
    QVERIFY(!cut.isUtf8());
}

void TestCalendarReader::sharesRepeatedValuesOnly()
{
    // Per event: role, extension line, attendee parameter line. The last two rows cut the same
    // characters into names and values another way.
    const QStringList rows[] = {
        {u"CHAIR"_s, u"X-KIND:1"_s, u"ATTENDEE;CN=Zoë;AB=C:mailto:zoe@x"_s},
        {u"chair"_s, u"X-KIND:2"_s, u"ATTENDEE;CN=Zoë;A=BC:mailto:zoe@x"_s},
        {u"CHAIR"_s, u"X-KIND:1"_s, u"ATTENDEE;CN=Zoë;AB=C:mailto:zoe@x"_s},
        {u"CHAIR"_s, u"X-AB:C"_s, u"ATTENDEE;CN=Zoë;AB=C:mailto:zoe@x"_s},
        {u"CHAIR"_s, u"X-A:BC"_s, u"ATTENDEE;CN=Zoë;A=BC:mailto:zoe@x"_s},
    };
    // Long enough to be looked up apart from the short values.
    const QString description = u"Ordre du jour\\, %1 : "_s + QString(100, u'x');
    QStringList lines{u"BEGIN:VCALENDAR"_s, u"PRODID:-//A//B//EN"_s};
    for (const QStringList &row : rows)
        lines += {u"BEGIN:VEVENT"_s,
                  u"UID:1"_s,
                  u"LOCATION:Salle B"_s,
                  u"DESCRIPTION:"_s + description.arg(row[0]),
                  u"ATTENDEE;CN=Zoë;ROLE=%1:mailto:zoe@x"_s.arg(row[0]),
                  row[2],
                  row[1],
                  u"END:VEVENT"_s};
    lines += u"END:VCALENDAR"_s;
    const std::optional<ICalendar> calendar = ICParser::parseCalendar(lines.join(u"\r\n"_s) + u"\r\n"_s);
    QVERIFY(calendar);
    QCOMPARE(calendar->events.size(), 5);
    const QList<ICEvent> &events = calendar->events;
    // Equal values are one text in memory...
    QCOMPARE(events[0].location->constData(), events[2].location->constData());
    QCOMPARE(events[0].description->constData(), events[2].description->constData());
    QCOMPARE(*events[1].description, u"Ordre du jour, chair : "_s + QString(100, u'x'));
    QCOMPARE(events[0].attendees->first().email->constData(), events[1].attendees->first().email->constData());
    QCOMPARE(*events[0].attendees->first().cname, u"Zoë"_s);
    // ...and values that differ, if only in case or in where a name ends, stay apart.
    const QString expected[] = {
        u"{ROLE=CHAIR} {AB=C} {X-KIND=1}"_s, u"{ROLE=chair} {A=BC} {X-KIND=2}"_s, u"{ROLE=CHAIR} {AB=C} {X-KIND=1}"_s,
        u"{ROLE=CHAIR} {AB=C} {X-AB=C}"_s,   u"{ROLE=CHAIR} {A=BC} {X-A=BC}"_s,
    };
    for (qsizetype i = 0; i < events.size(); ++i) {
        using icdump_detail::map;
        QCOMPARE(map(events[i].attendees->at(0).nonStandardProperties) + u' ' +
                     map(events[i].attendees->at(1).nonStandardProperties) + u' ' +
                     map(events[i].nonStandardProperties),
                 expected[i]);
    }
}

void TestCalendarReader::keepsValuesRightPastTheTablesLimits()
{
    // Far more distinct values than the sharing tables keep, then the first ones again: every value
    // must still be its own, whether it was shared, dropped from the table or never kept.
    constexpr int distinct = 40000;
    QString text = u"BEGIN:VCALENDAR\r\nPRODID:-//A//B//EN\r\n"_s;
    const auto addEvent = [&text](int n) {
        text += u"BEGIN:VEVENT\r\nUID:%1\r\nLOCATION:room %1\r\nX-N:%1\r\nEND:VEVENT\r\n"_s.arg(n);
    };
    for (int n = 0; n < distinct; ++n)
        addEvent(n);
    for (int n = 0; n < 100; ++n)
        addEvent(n);
    const std::optional<ICalendar> calendar = ICParser::parseCalendar(text);
    QVERIFY(calendar);
    QCOMPARE(calendar->events.size(), distinct + 100);
    for (const ICEvent &event : calendar->events) {
        if (*event.location != u"room "_s + event.uid || event.nonStandardProperties->value(u"X-N"_s) != event.uid)
            QFAIL(qPrintable(u"event "_s + event.uid + u" reads "_s + *event.location));
    }
}

void TestCalendarReader::keepsLongLinesThatDifferAnywhereApart()
{
    // Attendee lines and descriptions of one length that differ in one character, wherever it
    // stands: each event reads its own, and equal ones are still one text.
    const QString pad = u"abcdefghijklmnopqrstuvwxyz0123456789abcdefghijklmnopqrstuvwxyz0123456789"_s;
    QString text = u"BEGIN:VCALENDAR\r\nPRODID:-//A//B//EN\r\n"_s;
    QStringList pads;
    for (qsizetype at = -1; at < pad.size(); ++at) {
        QString changed = pad;
        if (at >= 0)
            changed[at] = u'_';
        pads += changed;
        text +=
            u"BEGIN:VEVENT\r\nUID:1\r\nDESCRIPTION:%1\r\nATTENDEE;CN=Zoë;X-PAD=%1:mailto:zoe@x\r\nEND:VEVENT\r\n"_s.arg(
                changed);
    }
    text += u"BEGIN:VEVENT\r\nUID:1\r\nDESCRIPTION:%1\r\nATTENDEE;CN=Zoë;X-PAD=%1:mailto:zoe@x\r\nEND:VEVENT\r\n"_s.arg(
        pad);
    text += u"END:VCALENDAR\r\n"_s;
    const std::optional<ICalendar> calendar = ICParser::parseCalendar(text);
    QVERIFY(calendar);
    const QList<ICEvent> &events = calendar->events;
    QCOMPARE(events.size(), pads.size() + 1);
    for (qsizetype i = 0; i < pads.size(); ++i) {
        QCOMPARE(*events[i].description, pads[i]);
        QCOMPARE(events[i].attendees->at(0).nonStandardProperties->value(u"X-PAD"_s), pads[i]);
    }
    QCOMPARE(events.last().description->constData(), events.first().description->constData());
    QCOMPARE(events.last().attendees->at(0).nonStandardProperties->value(u"X-PAD"_s).constData(),
             events.first().attendees->at(0).nonStandardProperties->value(u"X-PAD"_s).constData());
}

QTEST_APPLESS_MAIN(TestCalendarReader)
#include "tst_iccalendarreader.moc"
