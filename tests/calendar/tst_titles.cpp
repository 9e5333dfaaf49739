/*
 * Drives the title parser's three readers through data rows. parseTitle splits an event title into
 * number, title and activity. parsePickedText does the same for picked text, where the last
 * activity wins. parseWeekHeader turns a week header into its first and last day while printing to
 * the console. compareParts checks a parse against the title, numero and activite columns, so only
 * data-driven tests that declare those columns may call it.
 */
#include "ConsoleCapture.h"
#include "TitleParser.h"

#include <QTest>

using namespace kovela;

namespace {

// Against the columns title, numero and activite of the current row.
void compareParts(const ParsedTitle &parsed)
{
    // A failed QTEST returns from compareParts, skipping the remaining checks of that row.
    QTEST(parsed.title, "title");
    QTEST(parsed.numero, "numero");
    QTEST(parsed.activite, "activite");
}

} // namespace

class TestTitles : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void parseTitleSplits_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("numero");
        QTest::addColumn<QString>("activite");

        // The number and its dash leave the title, the text between the two markers becomes the
        // activity, and the space before the first marker stays.
        QTest::newRow("number, title, activity") << u"QMX1234567 - Refonte du site •• Création ••"_qs
                                                 << u"Refonte du site "_qs << u"QMX1234567"_qs << u"Création"_qs;
        QTest::newRow("apostrophe becomes typographic")
            << u"Réunion d'équipe"_qs << u"Réunion d’équipe"_qs << QString() << QString();
        // Runs of dashes collapse, and a dash left at the start is dropped.
        QTest::newRow("dashes tidied, leading dash dropped")
            << u"QMX1234567 -  - Refonte"_qs << u"Refonte"_qs << u"QMX1234567"_qs << QString();
        // Only the first number found becomes numero; a later, different number stays in the
        // title.
        QTest::newRow("only the first number")
            << u"QMX1234567 - BZK7654321 Refonte"_qs << u"BZK7654321 Refonte"_qs << u"QMX1234567"_qs << QString();
        // Every copy of the number is removed, and the spaces around each copy remain.
        QTest::newRow("every occurrence removed")
            << u"Projet QMX1234567 suite QMX1234567"_qs << u"Projet  suite "_qs << u"QMX1234567"_qs << QString();
        // A number is found even inside a word; the eighth digit and the leading X stay as 'X8'.
        QTest::newRow("number inside a word") << u"XQMX12345678"_qs << u"X8"_qs << u"QMX1234567"_qs << QString();
        QTest::newRow("double dash") << u"A--B"_qs << u"A-B"_qs << QString() << QString();
        // A dash followed by two blanks survives as '- Refonte'.
        QTest::newRow("dash and two blanks")
            << u"QMX1234567-  Refonte"_qs << u"- Refonte"_qs << u"QMX1234567"_qs << QString();
        // An opening marker with no closing one leaves the text whole and gives no activity.
        QTest::newRow("no closing marker")
            << u"Projet •• Création"_qs << u"Projet •• Création"_qs << QString() << QString();
        // The activity ends at the first marker after the opening one; a later marker stays in the
        // title.
        QTest::newRow("first closing marker after the opening one")
            << u"Un •• deux •• trois ••"_qs << u"Un  trois ••"_qs << QString() << u"deux"_qs;
        // A blank activity is removed with its markers and gives an empty activite.
        QTest::newRow("empty activity") << u"A ••  •• B"_qs << u"A  B"_qs << QString() << QString();
        QTest::newRow("decomposed accents read as composed")
            << u"Point •• Cre\u0301ation ••"_qs << u"Point "_qs << QString() << u"Création"_qs;
        QTest::newRow("empty") << QString() << QString() << QString() << QString();
    }
    void parseTitleSplits()
    {
        QFETCH(QString, text);
        compareParts(parseTitle(text));
    }

    void parsePickedTextTakesTheLastActivity_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("numero");
        QTest::addColumn<QString>("activite");

        // A number glued to the title is still split off, and the activity runs from the last
        // marker to the end without a closing marker.
        QTest::newRow("recent event") << u"Étude de solQMX1234567•• Suivi"_qs << u"Étude de sol"_qs << u"QMX1234567"_qs
                                      << u"Suivi"_qs;
        QTest::newRow("activity alone") << u"•• Création"_qs << QString() << QString() << u"Création"_qs;
        QTest::newRow("project folder") << u"QMX2400002 - Musée"_qs << u"Musée"_qs << u"QMX2400002"_qs << QString();
        QTest::newRow("closed activity as parseTitle reads it")
            << u"QMX1234567 - Refonte •• Création ••"_qs << u"Refonte "_qs << u"QMX1234567"_qs << u"Création"_qs;
        // Only the last marker starts the activity; an earlier one stays in the title.
        QTest::newRow("marker inside the title, activity last")
            << u"A •• B•• C"_qs << u"A •• B"_qs << QString() << u"C"_qs;
        // Two activities and two copies of the number: the last activity wins, both copies of the
        // number go, and its apostrophe becomes typographic.
        QTest::newRow("event title holding number and activity")
            << u"Atlas QMX2400001 •• Conception ••QMX2400001•• Suivi d'exécution"_qs << u"Atlas  "_qs
            << u"QMX2400001"_qs << u"Suivi d’exécution"_qs;
    }
    void parsePickedTextTakesTheLastActivity()
    {
        QFETCH(QString, text);
        compareParts(parsePickedText(text));
    }

    void parseWeekHeaderReadsDays_data()
    {
        QTest::addColumn<QString>("header");
        QTest::addColumn<QStringList>("days");
        QTest::addColumn<QStringList>("console");

        // The console gets 'DATE :  ' plus the header, then the part before the dash; a start
        // given as a day alone takes its month and year from the end.
        QTest::newRow("same month") << u"08 - 14 09 2025"_qs << QStringList{u"2025-09-08"_qs, u"2025-09-14"_qs}
                                    << QStringList{u"DATE :  08 - 14 09 2025"_qs, u"08"_qs};
        QTest::newRow("two months") << u"29 09 - 05 10 2025"_qs << QStringList{u"2025-09-29"_qs, u"2025-10-05"_qs}
                                    << QStringList{u"DATE :  29 09 - 05 10 2025"_qs, u"29 09"_qs};
        QTest::newRow("two years") << u"29 12 2025 - 04 01 2026"_qs << QStringList{u"2025-12-29"_qs, u"2026-01-04"_qs}
                                   << QStringList{u"DATE :  29 12 2025 - 04 01 2026"_qs, u"29 12 2025"_qs};
        QTest::newRow("markup after the text")
            << u"08 - 14 09 2025<span class=\"caret\"></span>"_qs << QStringList{u"2025-09-08"_qs, u"2025-09-14"_qs}
            << QStringList{u"DATE :  08 - 14 09 2025<span class=\"caret\"></span>"_qs, u"08"_qs};
        // Without a dash, only the header line is printed and no days come back.
        QTest::newRow("no dash") << u"Semaine 37"_qs << QStringList() << QStringList{u"DATE :  Semaine 37"_qs};
        // Month 13 cannot be read, so the list is empty, although the start part was still
        // printed.
        QTest::newRow("end does not read")
            << u"08 - 14 13 2025"_qs << QStringList() << QStringList{u"DATE :  08 - 14 13 2025"_qs, u"08"_qs};
        // 31 September is no date, so nothing comes back.
        QTest::newRow("start does not read")
            << u"31 - 14 09 2025"_qs << QStringList() << QStringList{u"DATE :  31 - 14 09 2025"_qs, u"31"_qs};
        // A dash found only inside markup does not count, so nothing beyond the header is printed.
        QTest::newRow("dash only inside markup")
            << u"08 14 09 2025<b> - </b>"_qs << QStringList() << QStringList{u"DATE :  08 14 09 2025<b> - </b>"_qs};
        QTest::newRow("empty") << QString() << QStringList() << QStringList{u"DATE :  "_qs};
    }
    void parseWeekHeaderReadsDays()
    {
        QFETCH(QString, header);
        // Collects the lines printed to the console while it lives.
        ConsoleCapture console;
        QTEST(parseWeekHeader(header), "days");
        QTEST(console.lines(), "console");
    }
};

QTEST_GUILESS_MAIN(TestTitles)
#include "tst_titles.moc"
