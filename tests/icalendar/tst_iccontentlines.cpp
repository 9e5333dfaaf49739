/*
 * Tests the helpers that cut iCalendar text into content lines and read their pieces:
 * splitContentLines unfolds and splits text into name and value lines, propertiesWithPrefix
 * filters those lines, extractComponents groups them into named blocks, and parseParameters,
 * isDateTimeValue and timeZoneIdParameter read the parameter part of a name. Each data-driven slot
 * renders what a helper returns as plain strings and compares them with the row, so both content
 * and order are checked.
 */
#include "ICContentLines.h"

#include <QElapsedTimer>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// One line per content line, "name|value", so a table row states a whole line list.
QStringList render(const QList<ICContentLine> &lines)
{
    // Lines are rendered in the order returned, so a table row also pins down their order.
    QStringList out;
    for (const ICContentLine &line : lines)
        out.append(line.name.toString() + u'|' + line.value.toString());
    return out;
}

// Ends the last line too, so texts built here always carry a final CR LF; rows without one are
// written out by hand.
QString crlf(const QStringList &lines)
{
    return lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}

} // namespace

// Qt Test runs each private slot; a slot ending in _data supplies the rows its namesake reads with
// QFETCH.
class TestContentLines : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void splitsAndUnfolds_data();
    void splitsAndUnfolds();
    void unfoldingIsLinear();
    void findsLinesByPrefix();
    void extractsComponents_data();
    void extractsComponents();
    void parsesParameters_data();
    void parsesParameters();
    void readsValueAndZoneParameters_data();
    void readsValueAndZoneParameters();
};

void TestContentLines::splitsAndUnfolds_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("lines");

    QTest::newRow("two lines") << u"A:1\r\nB:2\r\n"_s << QStringList{u"A|1"_s, u"B|2"_s};
    QTest::newRow("no final line end") << u"A:1\r\nB:2"_s << QStringList{u"A|1"_s, u"B|2"_s};
    QTest::newRow("fold joins") << u"SUMMARY:Team\r\n meeting\r\n"_s << QStringList{u"SUMMARY|Teammeeting"_s};
    // Only the first blank after a line end belongs to the fold: "A:x\r\n  y" loses CR LF and one
    // blank, leaving "x y".
    QTest::newRow("only one blank removed") << u"A:x\r\n  y"_s << QStringList{u"A|x y"_s};
    QTest::newRow("fold inside the name") << u"DESC\r\n RIPTION:v"_s << QStringList{u"DESCRIPTION|v"_s};
    QTest::newRow("several folds") << u"D:a\r\n b\r\n c\r\nE:f"_s << QStringList{u"D|abc"_s, u"E|f"_s};
    QTest::newRow("tab folds too") << u"SUMMARY:Team\r\n\tmeeting\r\nB:1"_s
                                   << QStringList{u"SUMMARY|Teammeeting"_s, u"B|1"_s};
    QTest::newRow("bare line feeds end lines") << u"BEGIN:VCALENDAR\nPRODID:x\nEND:VCALENDAR\n"_s
                                               << QStringList{u"BEGIN|VCALENDAR"_s, u"PRODID|x"_s, u"END|VCALENDAR"_s};
    QTest::newRow("folds after bare line feeds")
        << u"SUMMARY:Team\n meet\n\ting\nB:1"_s << QStringList{u"SUMMARY|Teammeeting"_s, u"B|1"_s};
    QTest::newRow("bare carriage return stays") << u"A:x\ry\r\nB:z"_s << QStringList{u"A|x\ry"_s, u"B|z"_s};
    // Removing the fold CR LF and its blank brings the lone CR and the next LF together, so they
    // form a line end: line A is just "x" and B starts a new line.
    QTest::newRow("CR and LF meet across a fold") << u"A:x\r\r\n \nB:y"_s << QStringList{u"A|x"_s, u"B|y"_s};
    // The fold joins " B:2" onto the empty line, which gives "B:2"; the empty line itself yields
    // nothing.
    QTest::newRow("fold right after a line end") << u"A:1\r\n\r\n B:2"_s << QStringList{u"A|1"_s, u"B|2"_s};
    QTest::newRow("fold at the end") << u"A:b\r\n "_s << QStringList{u"A|b"_s};
    QTest::newRow("colons in the value") << u"DESCRIPTION:a:b"_s << QStringList{u"DESCRIPTION|a:b"_s};
    QTest::newRow("value starts with a colon") << u"A::b"_s << QStringList{u"A|:b"_s};
    QTest::newRow("leading colons dropped") << u"::A:b"_s << QStringList{u"A|b"_s};
    // "X:" is dropped as well, so an empty value drops a line just as a missing name or colon
    // does; ":x" loses its leading colon and is left with none.
    QTest::newRow("lines that cannot be cut")
        << u"X:\r\n:x\r\n\r\n:::\r\nnocolon\r\nOK:1\r\n"_s << QStringList{u"OK|1"_s};
    // The colon inside the quoted ALTREP value does not end the name; the value keeps its leading
    // and trailing blanks and its escapes as written.
    QTest::newRow("colon inside quotes, escapes and blanks kept")
        << u"DESCRIPTION;ALTREP=\"cid:x\": a\\,b\\nc "_s << QStringList{u"DESCRIPTION;ALTREP=\"cid:x\"| a\\,b\\nc "_s};
    QTest::newRow("quoted zone with colon and semicolon")
        << u"DTSTART;TZID=\"(UTC-05:00) Eastern; US\":20240115T100000"_s
        << QStringList{u"DTSTART;TZID=\"(UTC-05:00) Eastern; US\"|20240115T100000"_s};
    // An unclosed quote hides nothing, so the first colon still splits name from value.
    QTest::newRow("quote left open is no quote") << u"X-A;P=\"a:b"_s << QStringList{u"X-A;P=\"a|b"_s};
    // With no colon after the closing quote, the colon inside the quotes is used after all.
    QTest::newRow("no colon after the quotes") << u"X-A;P=\"a:b\""_s << QStringList{u"X-A;P=\"a|b\""_s};
    QTest::newRow("quotes in the value do not count") << u"SUMMARY:\"a:b\""_s << QStringList{u"SUMMARY|\"a:b\""_s};
    QTest::newRow("non-ASCII across a fold")
        << u"SUMMARY:Réu\r\n nion café"_s << QStringList{u"SUMMARY|Réunion café"_s};
    QTest::newRow("empty text") << QString() << QStringList();
}

void TestContentLines::splitsAndUnfolds()
{
    QFETCH(QString, text);
    QFETCH(QStringList, lines);
    // Only the lines member of the returned list is compared here.
    QCOMPARE(render(splitContentLines(text).lines), lines);
}

void TestContentLines::unfoldingIsLinear()
{
    // One value folded into 200,000 pieces: quadratic unfolding would take minutes.
    QString text = u"DESCRIPTION:"_s;
    // Each piece is ten characters plus CR LF and a blank; unfolding removes those three, so the
    // value is 200,000 × 10 + "end" = 2,000,003 characters.
    for (int i = 0; i < 200'000; ++i)
        text += u"abcdefghij\r\n "_s;
    text += u"end\r\nNEXT:1\r\n"_s;
    QElapsedTimer timer;
    timer.start();
    const ICLineList list = splitContentLines(text);
    // The bound is wall-clock time, so it checks growth rather than exact speed.
    QVERIFY2(timer.elapsed() < 2000, "unfolding took too long");
    QCOMPARE(list.lines.size(), 2);
    QCOMPARE(list.lines[0].value.size(), 200'000 * 10 + 3);
    QCOMPARE(list.lines[1].name.toString(), u"NEXT"_s);
}

void TestContentLines::findsLinesByPrefix()
{
    const QString text =
        crlf({u"DTSTART;TZID=Europe/Paris:1"_s, u"dtstart:2"_s, u"DTSTAMP:3"_s, u"DTSTART:4"_s, u"DTSTARTX:5"_s});
    const ICLineList list = splitContentLines(text);
    // The prefix match ignores case and stops at no word boundary: "dtstart" and "DTSTARTX" are
    // kept, "DTSTAMP" is not, and file order stays.
    QCOMPARE(render(propertiesWithPrefix(list.lines, u"DTSTART")),
             (QStringList{u"DTSTART;TZID=Europe/Paris|1"_s, u"dtstart|2"_s, u"DTSTART|4"_s, u"DTSTARTX|5"_s}));
    QVERIFY(propertiesWithPrefix(list.lines, u"SUMMARY").isEmpty());
}

void TestContentLines::extractsComponents_data()
{
    QTest::addColumn<QStringList>("lines");
    // Each block as "own lines / child lines", lines written "name:value" and joined by blanks.
    QTest::addColumn<QStringList>("blocks");

    // properties() holds the block's own lines, BEGIN and END included; childProperties() holds
    // the lines of the blocks nested in it.
    QTest::newRow("simple block") << QStringList{u"BEGIN:VCALENDAR"_s, u"BEGIN:VEVENT"_s, u"UID:1"_s, u"END:VEVENT"_s,
                                                 u"END:VCALENDAR"_s}
                                  << QStringList{u"BEGIN:VEVENT UID:1 END:VEVENT / "_s};
    QTest::newRow("alarm in the middle")
        << QStringList{u"BEGIN:VEVENT"_s, u"UID:1"_s,        u"BEGIN:VALARM"_s, u"TRIGGER:-PT5M"_s,
                       u"END:VALARM"_s,   u"SUMMARY:late"_s, u"END:VEVENT"_s}
        << QStringList{u"BEGIN:VEVENT UID:1 SUMMARY:late END:VEVENT / BEGIN:VALARM TRIGGER:-PT5M END:VALARM"_s};
    // The unclosed alarm's lines still count as child lines, and END:VEVENT closes the event.
    QTest::newRow("alarm left open") << QStringList{u"BEGIN:VEVENT"_s, u"UID:1"_s, u"BEGIN:VALARM"_s, u"X:1"_s,
                                                    u"END:VEVENT"_s}
                                     << QStringList{u"BEGIN:VEVENT UID:1 END:VEVENT / BEGIN:VALARM X:1"_s};
    // The inner BEGIN:VEVENT and its UID go to the child lines, the first END:VEVENT closes the
    // outer block, and "UID:3" and the second END lie outside every block.
    QTest::newRow("no nesting") << QStringList{u"BEGIN:VEVENT"_s, u"UID:1"_s, u"BEGIN:VEVENT"_s, u"UID:2"_s,
                                               u"END:VEVENT"_s,   u"UID:3"_s, u"END:VEVENT"_s}
                                << QStringList{u"BEGIN:VEVENT UID:1 END:VEVENT / BEGIN:VEVENT UID:2"_s};
    QTest::newRow("two blocks in order") << QStringList{u"BEGIN:VEVENT"_s, u"UID:1"_s, u"END:VEVENT"_s, u"X:out"_s,
                                                        u"BEGIN:VEVENT"_s, u"UID:2"_s, u"END:VEVENT"_s}
                                         << QStringList{u"BEGIN:VEVENT UID:1 END:VEVENT / "_s,
                                                        u"BEGIN:VEVENT UID:2 END:VEVENT / "_s};
    // "BEGIN;X=1" has parameters, so it opens nothing; "begin:vEvent" opens the block because
    // names and values match without regard to case.
    QTest::newRow("names in any case") << QStringList{u"BEGIN;X=1:VEVENT"_s, u"begin:vEvent"_s, u"UID:1"_s,
                                                      u"End:VEVENT"_s}
                                       << QStringList{u"begin:vEvent UID:1 End:VEVENT / "_s};
    // "VEVENTS" does not match the block name, so the block is never closed and is dropped.
    QTest::newRow("unclosed block dropped")
        << QStringList{u"BEGIN:VEVENT"_s, u"UID:1"_s, u"END:VEVENTS"_s} << QStringList();
    // The END before any BEGIN is skipped; "END;X=1" does not close the block and stays among its
    // own lines.
    QTest::newRow("stray END ignored") << QStringList{u"END:VEVENT"_s, u"BEGIN:VEVENT"_s, u"UID:1"_s,
                                                      u"END;X=1:VEVENT"_s, u"END:VEVENT"_s}
                                       << QStringList{u"BEGIN:VEVENT UID:1 END;X=1:VEVENT END:VEVENT / "_s};
}

void TestContentLines::extractsComponents()
{
    QFETCH(QStringList, lines);
    QFETCH(QStringList, blocks);
    const QString text = crlf(lines);
    const ICLineList list = splitContentLines(text);
    QStringList found;
    for (const ICComponent &component : extractComponents(u"VEVENT", list.lines)) {
        const auto join = [](const QList<ICContentLine> &part) {
            QStringList out;
            for (const ICContentLine &line : part)
                out.append(line.name.toString() + u':' + line.value.toString());
            return out.join(u' ');
        };
        found.append(join(component.properties()) + u" / "_s + join(component.childProperties()));
    }
    QCOMPARE(found, blocks);
}

void TestContentLines::parsesParameters_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("pairs");

    QTest::newRow("attendee") << u"ATTENDEE;CN=Doe;ROLE=REQ-PARTICIPANT"_s
                              << QStringList{u"CN|Doe"_s, u"ROLE|REQ-PARTICIPANT"_s};
    // Only the first '=' splits a piece; whatever follows a second '=' is dropped.
    QTest::newRow("third part dropped") << u"x=y=z"_s << QStringList{u"x|y"_s};
    QTest::newRow("empty value") << u"x="_s << QStringList{u"x|"_s};
    QTest::newRow("empty name") << u"=y"_s << QStringList{u"|y"_s};
    // "A", the empty piece and the trailing ';' give no pair, as the leading ATTENDEE gives none
    // in the first row.
    QTest::newRow("empty pieces") << u"A;;B=1;"_s << QStringList{u"B|1"_s};
    QTest::newRow("quoted value whole") << u"X;CN=\"Doe;Jr=1\";B=2"_s << QStringList{u"CN|\"Doe;Jr=1\""_s, u"B|2"_s};
    // The second quote is never closed, so it does not hide the next ';' and "C=1" becomes a pair
    // of its own.
    QTest::newRow("quote left open after a closed one")
        << u"X;A=\"x;y\";B=\"z;C=1"_s << QStringList{u"A|\"x;y\""_s, u"B|\"z"_s, u"C|1"_s};
    // The '=' inside quotes does not split; the "=c" after the closing quote is dropped like any
    // third part.
    QTest::newRow("equals inside quotes kept") << u"X;A=\"a=b\"=c"_s << QStringList{u"A|\"a=b\""_s};
    QTest::newRow("repeated name kept") << u"A=1;A=2"_s << QStringList{u"A|1"_s, u"A|2"_s};
    QTest::newRow("nothing") << QString() << QStringList();
}

void TestContentLines::parsesParameters()
{
    QFETCH(QString, text);
    QFETCH(QStringList, pairs);
    QStringList found;
    for (const ICParameter &parameter : parseParameters(text))
        found.append(parameter.name.toString() + u'|' + parameter.value.toString());
    QCOMPARE(found, pairs);
}

void TestContentLines::readsValueAndZoneParameters_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("dateTime");
    QTest::addColumn<QString>("tzId"); // "-" for none

    QTest::newRow("bare") << u"DTSTART"_s << true << u"-"_s;
    QTest::newRow("date") << u"DTSTART;VALUE=DATE"_s << false << u"-"_s;
    QTest::newRow("lower-case names and date") << u"dtstart;value=date;tzid=A"_s << false << u"A"_s;
    // Only the first VALUE parameter counts; a later one is ignored.
    QTest::newRow("first VALUE decides") << u"DTSTART;VALUE=DATE;VALUE=DATE-TIME"_s << false << u"-"_s;
    QTest::newRow("first VALUE decides, other way") << u"DTSTART;VALUE=DATE-TIME;VALUE=DATE"_s << true << u"-"_s;
    QTest::newRow("zone") << u"DTSTART;TZID=Europe/Paris"_s << true << u"Europe/Paris"_s;
    // The zone is returned without its quotes, and a later TZID is ignored.
    QTest::newRow("first zone, without quotes") << u"DTSTART;TZID=\"A B\";TZID=C"_s << true << u"A B"_s;
}

void TestContentLines::readsValueAndZoneParameters()
{
    QFETCH(QString, name);
    QFETCH(bool, dateTime);
    QFETCH(QString, tzId);
    const QList<ICParameter> parameters = parseParameters(name);
    // Only VALUE=DATE turns the result false; with no VALUE at all the value is taken as a
    // date-time.
    QCOMPARE(isDateTimeValue(parameters), dateTime);
    const std::optional<QStringView> zone = timeZoneIdParameter(parameters);
    // An empty optional means no TZID and is rendered as "-" to match the table.
    QCOMPARE(zone ? zone->toString() : u"-"_s, tzId);
}

QTEST_APPLESS_MAIN(TestContentLines)
#include "tst_iccontentlines.moc"
