/*
 * Tests the picker helpers: deduplicating events by title, sorting names, and converting variant
 * lists to strings. The event rows number their events by position, so the expected ids show which
 * input each survivor came from. Sorting ignores case and keeps equal names in their input order.
 * Unaccented letters come before their accented forms, and precomposed and decomposed accents
 * compare equal. Converting a list gives nothing when any element is not text, and an empty list
 * for empty input.
 */
#include "PickerHelpers.h"

#include <QTest>

using namespace kovela;

namespace {

// Ids are positions counted from one, so id "3" always means the third title given.
QList<Event> eventsTitled(const QStringList &titles)
{
    QList<Event> events;
    for (qsizetype i = 0; i < titles.size(); ++i) {
        Event event;
        event.id = QString::number(i + 1);
        event.title = titles.at(i);
        events.append(event);
    }
    return events;
}

} // namespace

class TestPickerHelpers : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void distinctEventsSortedByTitle_data()
    {
        QTest::addColumn<QStringList>("titles");
        QTest::addColumn<QStringList>("expectedTitles");
        QTest::addColumn<QStringList>("expectedIds");

        // Only exact repeats are dropped and the first one seen is kept ("beta" keeps id 1), while
        // "Alpha" and "alpha" both stay, in input order.
        QTest::newRow("duplicates dropped, equal keys keep their order")
            << QStringList{u"beta"_qs, u"Alpha"_qs, u"beta"_qs, u"alpha"_qs}
            << QStringList{u"Alpha"_qs, u"alpha"_qs, u"beta"_qs} << QStringList{u"2"_qs, u"4"_qs, u"1"_qs};
        QTest::newRow("empty") << QStringList() << QStringList() << QStringList();
        // "etude" comes before "Étude" even though it was given later, so accents are ordered and
        // not treated as equal keys.
        QTest::newRow("accented letters sort with their letter, after it")
            << QStringList{u"Formation"_qs, u"Étude"_qs, u"etude"_qs, u"Zèbre"_qs}
            << QStringList{u"etude"_qs, u"Étude"_qs, u"Formation"_qs, u"Zèbre"_qs}
            << QStringList{u"3"_qs, u"2"_qs, u"1"_qs, u"4"_qs};
        // Precomposed and decomposed "Café" count as one title; the first is kept, with its id 1
        // and its spelling.
        QTest::newRow("canonically equivalent titles are one title")
            << QStringList{u"Caf\u00e9"_qs, u"Cafe\u0301"_qs, u"Bar"_qs} << QStringList{u"Bar"_qs, u"Caf\u00e9"_qs}
            << QStringList{u"3"_qs, u"1"_qs};
    }
    void distinctEventsSortedByTitle()
    {
        QFETCH(QStringList, titles);
        QFETCH(QStringList, expectedTitles);
        QFETCH(QStringList, expectedIds);

        // `titles` and `events` are parallel: the n-th title belongs to the n-th event.
        const DistinctEvents distinct = distinctEventsByTitle(eventsTitled(titles));

        QCOMPARE(distinct.titles, expectedTitles);
        QStringList ids;
        for (const Event &event : distinct.events)
            ids.append(event.id);
        QCOMPARE(ids, expectedIds);
    }

    void sortedNamesCaseInsensitiveAndStable_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("expected");

        // Case is ignored entirely, so "Alpha" and "alpha" stay in the order they were given.
        QTest::newRow("case ignored, equal names keep their order")
            << QStringList{u"beta"_qs, u"Alpha"_qs, u"alpha"_qs, u"Gamma"_qs}
            << QStringList{u"Alpha"_qs, u"alpha"_qs, u"beta"_qs, u"Gamma"_qs};
        QTest::newRow("lower case first when it came first")
            << QStringList{u"alpha"_qs, u"Alpha"_qs} << QStringList{u"alpha"_qs, u"Alpha"_qs};
        // The decomposed and precomposed forms of "Été" keep input order, and "Ecole" comes first
        // because "c" sorts before "t".
        QTest::newRow("precomposed and decomposed accents alike")
            << QStringList{u"Zèbre"_qs, u"E\u0301te\u0301"_qs, u"Ecole"_qs, u"Été"_qs, u"F"_qs}
            << QStringList{u"Ecole"_qs, u"E\u0301te\u0301"_qs, u"Été"_qs, u"F"_qs, u"Zèbre"_qs};
        QTest::newRow("empty") << QStringList() << QStringList();
    }
    void sortedNamesCaseInsensitiveAndStable()
    {
        QFETCH(QStringList, names);
        QFETCH(QStringList, expected);
        QCOMPARE(sortedNames(names), expected);
    }

    void stringListKeepsOnlyTexts_data()
    {
        QTest::addColumn<QVariantList>("values");
        QTest::addColumn<std::optional<QStringList>>("expected");

        QTest::newRow("texts") << QVariantList{u"Création"_qs, u"Suivi"_qs}
                               << std::optional<QStringList>(QStringList{u"Création"_qs, u"Suivi"_qs});
        // One non-text element rejects the whole list rather than being skipped.
        QTest::newRow("a number") << QVariantList{u"Création"_qs, 3} << std::optional<QStringList>();
        // A byte array is not accepted even when its bytes spell a word.
        QTest::newRow("bytes are no text") << QVariantList{QByteArray("Suivi")} << std::optional<QStringList>();
        // Empty input gives an empty list, not an absent one.
        QTest::newRow("empty") << QVariantList() << std::optional<QStringList>(QStringList());
    }
    void stringListKeepsOnlyTexts()
    {
        QFETCH(QVariantList, values);
        QFETCH(std::optional<QStringList>, expected);
        QCOMPARE(stringList(values), expected);
    }
};

QTEST_GUILESS_MAIN(TestPickerHelpers)
#include "tst_pickerhelpers.moc"
