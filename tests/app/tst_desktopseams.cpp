// The desktop side of the dialog and URL-opener seams: the box a dialog shows, and the environment of the programs
// the application opens.
#include "Defaults.h"
#include "DesktopSeams.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextLayout>
#include <QtTest>

using namespace kovela;
using namespace Qt::StringLiterals;

class TestDesktopSeams : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void messageBoxReadsAsAnAlert_data();
    void messageBoxReadsAsAnAlert();
    void longTitleIsShownWhole_data();
    void longTitleIsShownWhole();
    void openedProgramsRunInTheUsersEnvironment();
};

void TestDesktopSeams::messageBoxReadsAsAnAlert_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QStringList>("buttons");

    QTest::newRow("success alert") << u"Feuilles d'heures"_s << u"Les heures sont copiées dans le presse-papier"_s
                                   << QStringList{u"OK"_s};
    QTest::newRow("confirmation with line breaks")
        << u"Ajouter l'événement ?\nRéunion"_s << u"Début : lundi 9:00\nFin : lundi 10:00"_s
        << QStringList{u"Ajouter"_s, u"Annuler"_s};
    QTest::newRow("markup stays text") << u"<b>Projet</b> &amp; <a href=\"https://x.fr\">lien</a>"_s
                                       << u"<i>https://x.fr</i>"_s << QStringList{u"OK"_s};
    QTest::newRow("no message") << u"Kovela"_s << QString() << QStringList{u"OK"_s};
}

void TestDesktopSeams::messageBoxReadsAsAnAlert()
{
    QFETCH(QString, title);
    QFETCH(QString, message);
    QFETCH(QStringList, buttons);

    const std::unique_ptr<QMessageBox> box = makeMessageBox(title, message, buttons);

    // The window title is always the application's name, whatever title is passed; the title
    // itself goes into the main text and the message into the informative text.
    QCOMPARE(box->windowTitle(), u"Kovela"_s);
    QCOMPARE(box->text(), title);
    QCOMPARE(box->informativeText(), message);
    QCOMPARE(box->textFormat(), Qt::PlainText);
    QCOMPARE(box->windowModality(), Qt::ApplicationModal);
    // Every label the box holds must be plain text, not just the box's own format, so markup in
    // either text is shown as typed.
    const QList<QLabel *> labels = box->findChildren<QLabel *>();
    for (const QLabel *label : labels)
        QCOMPARE(label->textFormat(), Qt::PlainText);
    // The box's main label is found by this object name; the test fails if no such label exists,
    // and it must carry the title in bold.
    const auto *titleLabel = box->findChild<QLabel *>(u"qt_msgbox_label"_s);
    QVERIFY(titleLabel);
    QCOMPARE(titleLabel->text(), title);
    QVERIFY(titleLabel->font().bold());

    // The application's icon, drawn: no caution sign.
    QCOMPARE(box->icon(), QMessageBox::NoIcon);
    // A drawn icon must be present, at least 32 pixels wide and opaque at its centre, so an empty
    // or transparent pixmap fails.
    const QImage icon = box->iconPixmap().toImage();
    QVERIFY(!icon.isNull());
    QVERIFY(icon.width() >= 32);
    QCOMPARE(icon.pixelColor(icon.width() / 2, icon.height() / 2).alpha(), 255);
    // A box with the standard warning icon to compare against; both images are converted to ARGB32
    // so they differ by their pixels and not just their formats.
    QMessageBox warning;
    warning.setIcon(QMessageBox::Warning);
    QVERIFY(icon.convertToFormat(QImage::Format_ARGB32) !=
            warning.iconPixmap().toImage().convertToFormat(QImage::Format_ARGB32));

    // The first button accepts and is the default; "Annuler" rejects, so Escape answers with it.
    QStringList accepting;
    QStringList rejecting;
    const QList<QAbstractButton *> boxButtons = box->buttons();
    for (QAbstractButton *button : boxButtons)
        (box->buttonRole(button) == QMessageBox::AcceptRole ? accepting : rejecting).append(button->text());
    QCOMPARE(accepting, buttons.mid(0, 1));
    QCOMPARE(rejecting, buttons.mid(1));
    // A default button must exist and be the first one given.
    QVERIFY(box->defaultButton());
    QCOMPARE(box->defaultButton()->text(), buttons.first());
}

void TestDesktopSeams::longTitleIsShownWhole_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("message");

    const QString summary = u"Point d'avancement – campagne hiver (Lumen × Sorbel)"_s;
    const QString dates = u"Salle Lumen\nRevue du trimestre\n\nle lundi 15 janvier 2024\nde 11:00 à 12:30"_s;
    QTest::newRow("import confirmation") << summary << dates;
    // A title made of several lines, each wrapped on its own.
    QTest::newRow("existing event") << u"EVENEMENT EXISTANT\n∆∆∆ "_s + summary << dates;
    QTest::newRow("deletion notice") << u"SUPPRIMER\n"_s + summary + u" ?"_s << dates;
    QTest::newRow("title longer than a line") << summary + u" et le compte rendu de la revue du trimestre "
                                                           u"envoyé à toute l'équipe"_s
                                              << dates;
    // 120 characters, the most a dialog's title shows, with nowhere to break between words.
    QTest::newRow("one long word") << u"Lumen2024Sorbel"_s.repeated(8) << dates;
    QTest::newRow("no message") << summary << QString();
}

// Every line of the bold first label is shown, broken where it does not fit the box's width, never cut at the
// box's edge.
void TestDesktopSeams::longTitleIsShownWhole()
{
    QFETCH(QString, title);
    QFETCH(QString, message);

    // Shown, and waited on until exposed, so the layout gives the label its real geometry;
    // processEvents lets pending layout requests run first.
    const std::unique_ptr<QMessageBox> box = makeMessageBox(title, message, {u"Ajouter"_s, u"Annuler"_s});
    box->show();
    QVERIFY(QTest::qWaitForWindowExposed(box.get()));
    QCoreApplication::processEvents();

    const auto *label = box->findChild<QLabel *>(u"qt_msgbox_label"_s);
    QVERIFY(label);
    QCOMPARE(label->text(), title);
    QCOMPARE(label->textFormat(), Qt::PlainText);
    // The area inside the label's margins, which is all the room the text has.
    const QRect shown = label->contentsRect();
    // The label must lie wholly inside the box, so no part of it is cut off at the box's edge.
    QVERIFY(QRect(QPoint(), box->size()).contains(label->geometry()));

    // The lines the title needs at the label's width, breaking between words where it can and within a word
    // only where it must.
    QTextOption wrapping;
    wrapping.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    qreal needed = 0;
    // Each line break starts a paragraph that is laid out apart, because the label breaks there
    // too.
    for (const QString &paragraph : title.split(u'\n')) {
        QTextLayout layout(paragraph, label->font());
        layout.setTextOption(wrapping);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            // Each line gets the label's width; a natural width wider than that means a word could
            // not be broken, which the "one long word" row guards against by relying on wrapping
            // anywhere.
            line.setLineWidth(shown.width());
            QVERIFY2(line.naturalTextWidth() <= shown.width(), qPrintable(paragraph));
            needed += line.height();
        }
        layout.endLayout();
    }
    // One pixel of slack covers rounding between the summed qreal line heights and the integer
    // rectangle.
    QVERIFY2(needed <= shown.height() + 1, qPrintable(u"%1 px needed, %2 px shown"_s.arg(needed).arg(shown.height())));
    // The label either wraps, or its unwrapped size hint already fits the width.
    QVERIFY(label->wordWrap() || label->sizeHint().width() <= shown.width());
    QVERIFY(label->heightForWidth(label->width()) <= label->height());
}

void TestDesktopSeams::openedProgramsRunInTheUsersEnvironment()
{
    // The desktop's opener, stood in for by a program that writes down the environment it was given.
    QTemporaryDir bin;
    const QString written = bin.filePath(u"environment"_s);
    {
        QFile opener(bin.filePath(u"xdg-open"_s));
        QVERIFY(opener.open(QIODevice::WriteOnly));
        // The script writes to a ".part" file and then renames it, so the file at this path only
        // appears once complete and the poll below never reads half of it.
        opener.write(QStringLiteral("#!/bin/sh\nenv > '%1.part' && mv '%1.part' '%1'\n").arg(written).toUtf8());
        opener.close();
        QVERIFY(opener.setPermissions(opener.permissions() | QFileDevice::ExeOwner));
    }
    // The temporary directory comes first in PATH, so this xdg-open is found before any other.
    qputenv("PATH", (bin.path() + u':' + qEnvironmentVariable("PATH")).toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", bin.filePath(u"config"_s).toLocal8Bit());
    // As the run command starts the application.
    qputenv(servicesFileVariable, bin.filePath(u"services.conf"_s).toLocal8Bit());
    // The test then checks that the services-file variable does not reach the opened program,
    // while the other variables do.
    takeServicesFileFromEnvironment();
    // The same call is made again at the end of the test, whatever the outcome.
    const auto forget = qScopeGuard([] { takeServicesFileFromEnvironment(); });

    DesktopUrlOpener().open(QUrl(u"https://www.example.com/oauth2/authorize"_s));

    // Up to 20 seconds for the opener to start and write its file.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(written), 20000);
    QFile file(written);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // One "NAME=value" entry per line.
    QStringList environment = QString::fromLocal8Bit(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    QVERIFY(environment.contains(u"XDG_CONFIG_HOME="_s + bin.filePath(u"config"_s)));
    // Any line that merely contains the variable's name fails the test.
    QVERIFY(environment.filter(QString::fromLatin1(servicesFileVariable)).isEmpty());
}

QTEST_MAIN(TestDesktopSeams)
#include "tst_desktopseams.moc"
