/*
 * Tests the dialog helpers against ScriptedDialogs, which records each dialog shown and returns a
 * preset answer. firstWords cuts a text after a given number of words. showConfirm cuts its
 * message to 200 words this way and adds Annuler as a second button, while showAlert keeps the
 * whole message. Both cap the title at 120 characters and the message at 4000, adding an ellipsis.
 * Without a presenter, alerts return true and confirmations return false.
 */
#include "Dialogs.h"
#include "ScriptedDialogs.h"

#include <QElapsedTimer>
#include <QTest>

using namespace kovela;
using kovela::test::ScriptedDialogs;

namespace {

// "mot1 mot2 … motN" followed by end.
QString words(int count, const QString &end = {})
{
    QStringList list;
    for (int i = 1; i <= count; ++i)
        list.append(QStringLiteral("mot%1").arg(i));
    // With a count of zero only end is returned.
    return list.join(u' ') + end;
}

} // namespace

class TestDialogs : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // firstWords keeps the text up to the end of the count-th word and drops what follows,
    // including the full stop right after it. Leading blanks and punctuation stay. A text with
    // fewer words than count comes back unchanged, trailing ".\n" included. An apostrophe inside a
    // word, digits, single ideographs and kana each stay within one word, and a combining accent
    // stays with its letter.
    void firstWordsCuts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("expected");

        QTest::newRow("250 words, cut after the 200th") << words(250) << 200 << words(200);
        QTest::newRow("exactly 200 words, final full stop dropped") << words(200, u"."_qs) << 200 << words(200);
        QTest::newRow("fewer words: unchanged") << words(199, u".\n"_qs) << 200 << words(199, u".\n"_qs);
        QTest::newRow("empty") << QString() << 200 << QString();
        QTest::newRow("blanks and punctuation only") << u" … — !? "_qs << 1 << u" … — !? "_qs;
        QTest::newRow("apostrophe inside a word") << u"Réunion d'équipe, demain."_qs << 2 << u"Réunion d'équipe"_qs;
        QTest::newRow("leading punctuation kept") << u"  « Bonjour », dit-il"_qs << 1 << u"  « Bonjour"_qs;
        QTest::newRow("numbers are words") << u"Le 12 mai 2025"_qs << 3 << u"Le 12 mai"_qs;
        QTest::newRow("line breaks between words") << u"un\ndeux\n\ntrois"_qs << 2 << u"un\ndeux"_qs;
        // With a count of three, "一 二、の。三" gives "一 二、の": each ideograph and の count as one word,
        // and the 、 between words is kept.
        QTest::newRow("ideographs and kana are words") << u"一 二、の。三"_qs << 3 << u"一 二、の"_qs;
        QTest::newRow("combining accent stays with its word") << u"Cafe\u0301 noir"_qs << 1 << u"Cafe\u0301"_qs;
    }
    void firstWordsCuts()
    {
        QFETCH(QString, text);
        QFETCH(int, count);
        QFETCH(QString, expected);
        QCOMPARE(firstWords(text, count), expected);
    }

    void confirmAnswersAndShowsCutMessage_data()
    {
        QTest::addColumn<bool>("firstButton");
        QTest::newRow("first button") << true;
        QTest::newRow("Annuler") << false;
    }
    // The given label is the first button and Annuler the second. The scripted answer is what
    // showConfirm returns, and the 250-word message is shown as 200 words.
    void confirmAnswersAndShowsCutMessage()
    {
        QFETCH(bool, firstButton);
        ScriptedDialogs dialogs;
        dialogs.setNextAnswer(firstButton);

        QCOMPARE(showConfirm(u"Ajouter l'événement ?"_qs, words(250), u"Ajouter"_qs), firstButton);

        QCOMPARE(dialogs.shown().size(), 1);
        const auto &shown = dialogs.shown().constFirst();
        QCOMPARE(shown.kind, ScriptedDialogs::Kind::confirm);
        QCOMPARE(shown.title, u"Ajouter l'événement ?"_qs);
        QCOMPARE(shown.message, words(200));
        QCOMPARE(shown.buttons, QStringList({u"Ajouter"_qs, u"Annuler"_qs}));
    }

    void alertShowsTextsAndAnswersTrue()
    {
        ScriptedDialogs dialogs;
        QVERIFY(showAlert(u"Feuilles d'heures"_qs, words(300), u"OK"_qs));

        QCOMPARE(dialogs.shown().size(), 1);
        const auto &shown = dialogs.shown().constFirst();
        QCOMPARE(shown.kind, ScriptedDialogs::Kind::alert);
        QCOMPARE(shown.title, u"Feuilles d'heures"_qs);
        QCOMPARE(shown.message, words(300)); // alerts are not cut by words
        QCOMPARE(shown.buttons, QStringList{u"OK"_qs});
    }

    // A title longer than 120 UTF-16 units is cut to 120 with an ellipsis, but never inside a
    // surrogate pair: 119 letters followed by two emoji give the 119 letters and the ellipsis.
    // Messages are capped at 4000 characters: a single 1 MB word becomes 4000 x's plus the
    // ellipsis, and 2^18 repetitions of "mot " in an alert become 1000 of them.
    void longTextsAreCut_data()
    {
        QTest::addColumn<bool>("confirm");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shownTitle");
        QTest::addColumn<QString>("shownMessage");

        const QString ellipsis = u"…"_qs;
        const QString title120 = QString(120, u'T');
        QTest::newRow("title at the limit") << true << title120 << u"m"_qs << title120 << u"m"_qs;
        QTest::newRow("long title") << false << title120 + u"T"_qs << u"m"_qs << title120 + ellipsis << u"m"_qs;
        QTest::newRow("surrogate pair at the cut")
            << false << QString(119, u'a') + u"😀😀"_qs << QString() << QString(119, u'a') + ellipsis << QString();
        const QString megabyte(1 << 20, u'x');
        QTest::newRow("1 MB word in a confirmation")
            << true << megabyte << megabyte << QString(120, u'x') + ellipsis << QString(4000, u'x') + ellipsis;
        QTest::newRow("1 MB of words in an alert") << false << u"Résumé"_qs << QStringLiteral("mot ").repeated(1 << 18)
                                                   << u"Résumé"_qs << QStringLiteral("mot ").repeated(1000) + ellipsis;
    }
    void longTextsAreCut()
    {
        QFETCH(bool, confirm);
        QFETCH(QString, title);
        QFETCH(QString, message);
        QFETCH(QString, shownTitle);
        QFETCH(QString, shownMessage);
        ScriptedDialogs dialogs;
        QElapsedTimer clock;
        clock.start();
        if (confirm)
            showConfirm(title, message, u"Ajouter"_qs);
        else
            showAlert(title, message, u"OK"_qs);
        // Fails if cutting a megabyte of text takes two seconds or more.
        QVERIFY2(clock.elapsed() < 2000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(dialogs.shown().size(), 1);
        QCOMPARE(dialogs.shown().constFirst().title, shownTitle);
        QCOMPARE(dialogs.shown().constFirst().message, shownMessage);
    }

    // No presenter is set, so nothing is shown. Alerts still report true and confirmations false,
    // so whatever was to be confirmed does not happen.
    void withoutPresenterNothingIsConfirmed()
    {
        QCOMPARE(dialogPresenter(), nullptr);
        QVERIFY(showAlert(u"Kovela"_qs, u"Projet créé"_qs, u"OK"_qs));
        QVERIFY(!showConfirm(u"Supprimer ?"_qs, u"Réunion"_qs, u"Supprimer"_qs));
    }
};

QTEST_GUILESS_MAIN(TestDialogs)
#include "tst_dialogs.moc"
