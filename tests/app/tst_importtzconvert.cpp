/*
 * Checks TZConvert's table of Windows zone names to IANA zones in three ways: its size, its end
 * rows, and that each target is a zone QTimeZone knows on this system; that rows() matches a
 * tab-separated data file line for line and in order; and that a sample of names resolves through
 * windowsToIana().
 */
#include "TZConvert.h"

#include <QSet>
#include <QTimeZone>
#include <QtTest>

using namespace kovela;
using namespace Qt::StringLiterals;

class TestImportTZConvert : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void tableIsComplete();
    void rowsFollowTheRelease();
    void tellingRows_data();
    void tellingRows();
};

void TestImportTZConvert::tableIsComplete()
{
    // The row list and the lookup both have 137 entries, which shows the lookup holds one entry
    // per row.
    QCOMPARE(TZConvert::rows().size(), 137u);
    QCOMPARE(TZConvert::windowsToIana().size(), 137);
    QCOMPARE(QString::fromLatin1(TZConvert::rows().front().windows), u"Dateline Standard Time"_s);
    QCOMPARE(QString::fromLatin1(TZConvert::rows().back().windows), u"Line Islands Standard Time"_s);
    // Every target must be a zone of the system's database, or the correction silently does nothing.
    for (const auto &row : TZConvert::rows())
        QVERIFY2(QTimeZone(row.iana).isValid(), row.iana);
}

// The release's own territory-001 rows, one "name<TAB>zone" a line, in its order.
void TestImportTZConvert::rowsFollowTheRelease()
{
    QFile file(QStringLiteral(KOVELA_TEST_DATA) + u"/import/windows-zones-001.tsv"_s);
    QVERIFY(file.open(QIODevice::ReadOnly | QIODevice::Text));
    // SkipEmptyParts drops the empty piece after the file's final newline, so a trailing line
    // break adds no expected row; Text mode turns CRLF into a plain newline first.
    QStringList expected = QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    QStringList actual;
    for (const auto &row : TZConvert::rows())
        actual.append(QString::fromLatin1(row.windows) + u'\t' + QString::fromLatin1(row.iana));
    QCOMPARE(actual, expected);
}

void TestImportTZConvert::tellingRows_data()
{
    QTest::addColumn<QString>("windows");
    QTest::addColumn<QString>("iana");
    const QList<std::pair<QString, QString>> rows = {
        {u"Romance Standard Time"_s, u"Europe/Paris"_s},
        {u"W. Europe Standard Time"_s, u"Europe/Berlin"_s},
        {u"GMT Standard Time"_s, u"Europe/London"_s},
        {u"Greenwich Standard Time"_s, u"Atlantic/Reykjavik"_s},
        {u"UTC"_s, u"Etc/GMT"_s},
        {u"Dateline Standard Time"_s, u"Etc/GMT+12"_s},
        {u"UTC-11"_s, u"Etc/GMT+11"_s},
        {u"UTC-02"_s, u"Etc/GMT+2"_s},
        {u"UTC+12"_s, u"Etc/GMT-12"_s},
        {u"UTC+13"_s, u"Etc/GMT-13"_s},
        {u"India Standard Time"_s, u"Asia/Calcutta"_s},
        {u"US Eastern Standard Time"_s, u"America/Indianapolis"_s},
        {u"Greenland Standard Time"_s, u"America/Godthab"_s},
        {u"Mountain Standard Time (Mexico)"_s, u"America/Chihuahua"_s},
        {u"Russia Time Zone 3"_s, u"Europe/Samara"_s},
        {u"Russia Time Zone 11"_s, u"Asia/Kamchatka"_s},
        {u"romance standard time"_s, QString()},
        {u"Romance Standard Time "_s, QString()},
    };
    for (const auto &[windows, iana] : rows)
        QTest::newRow(qPrintable(windows)) << windows << iana;
}

void TestImportTZConvert::tellingRows()
{
    QFETCH(QString, windows);
    QFETCH(QString, iana);
    QCOMPARE(TZConvert::windowsToIana().value(windows), iana);
}

QTEST_GUILESS_MAIN(TestImportTZConvert)
#include "tst_importtzconvert.moc"
