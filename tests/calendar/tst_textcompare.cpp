/*
 * Tests text helpers that compare, search and replace up to canonical Unicode equivalence, and
 * that count and slice text by user-perceived characters rather than UTF-16 units.
 */
#include "TextCompare.h"

#include <QTest>

using namespace kovela;

namespace {
// "é" written as "e" + combining acute, canonically equivalent to the precomposed U+00E9.
const QString decomposedE = u"e\u0301"_qs;
} // namespace

class TestTextCompare : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void comparesUpToCanonicalEquivalence()
    {
        QVERIFY(sameText(u"Création"_qs, u"Cr"_qs + decomposedE + u"ation"_qs));
        // Equivalence does not fold case.
        QVERIFY(!sameText(u"Création"_qs, u"création"_qs));
        // A plain e and é stay different.
        QVERIFY(!sameText(u"Creation"_qs, u"Création"_qs));
        QVERIFY(textContains(u"Équipe café"_qs, u"caf"_qs + decomposedE));
        QVERIFY(textStartsWith(u"projets > "_qs + decomposedE + u"t"_qs, u"projets > é"_qs));
        // A prefix that would split a character is no prefix.
        QVERIFY(!textStartsWith(u"q\u0301x"_qs, u"q"_qs));
    }

    void replacesEquivalentText()
    {
        // Both the decomposed and the precomposed occurrence are replaced.
        QCOMPARE(replaceText(u"caf"_qs + decomposedE + u" caf\u00e9"_qs, u"café"_qs, u"thé"_qs), u"thé thé"_qs);
        // An empty replacement deletes each occurrence, so "a--b" becomes "ab".
        QCOMPARE(replaceText(u"a--b"_qs, u"-"_qs, QString()), u"ab"_qs);
        // An empty search string leaves the text unchanged.
        QCOMPARE(replaceText(u"abc"_qs, QString(), u"x"_qs), u"abc"_qs);
    }

    void countsUserPerceivedCharacters_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("left2");
        QTest::addColumn<QString>("right2");
        QTest::addColumn<QString>("mid2");
        QTest::addColumn<QString>("chopped2");

        QTest::newRow("ascii") << u"abcd"_qs << 4 << u"ab"_qs << u"cd"_qs << u"cd"_qs << u"ab"_qs;
        QTest::newRow("combining accent")
            << u"e\u0301tea\u0301"_qs << 4 << u"e\u0301t"_qs << u"ea\u0301"_qs << u"ea\u0301"_qs << u"e\u0301t"_qs;
        // A flag made of two regional indicators and an emoji with a skin-tone modifier each count
        // as one, so the total is 3.
        QTest::newRow("flag and emoji") << u"🇫🇷x👍🏽"_qs << 3 << u"🇫🇷x"_qs << u"x👍🏽"_qs
                                        << u"👍🏽"_qs << u"🇫🇷"_qs;
        // Taking the middle from position 2, or chopping 2 from a single character, leaves
        // nothing.
        QTest::newRow("shorter than two") << u"a"_qs << 1 << u"a"_qs << u"a"_qs << QString() << QString();
        QTest::newRow("empty") << QString() << 0 << QString() << QString() << QString() << QString();
    }
    void countsUserPerceivedCharacters()
    {
        QFETCH(QString, text);
        QFETCH(int, count);
        QCOMPARE(graphemeCount(text), count);
        QTEST(graphemeLeft(text, 2), "left2");
        QTEST(graphemeRight(text, 2), "right2");
        QTEST(graphemeMid(text, 2), "mid2");
        QTEST(graphemeChopped(text, 2), "chopped2");
    }
};

QTEST_GUILESS_MAIN(TestTextCompare)
#include "tst_textcompare.moc"
