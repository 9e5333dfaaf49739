/*
 * Tests readPropertyList, which takes raw bytes and returns either a QVariant tree or nothing,
 * with a message in the error string. One data-driven pair feeds XML, binary and text property
 * lists, in UTF-8 and in UTF-16 with byte-order marks, and compares the decoded tree with an
 * expected value. The other pair feeds truncated, malformed, deeply nested and self-expanding
 * inputs. It checks that each is refused with a message containing a given phrase, and that
 * refusing stays within time and peak-memory bounds. Helpers load fixture files from the test data
 * directory and build binary inputs from values or from raw objects.
 */
#include "BinaryPropertyList.h"
#include "PropertyList.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QStringEncoder>
#include <QTimeZone>
#include <QtTest>

using namespace kovela;
using kovela::test::binaryPropertyList;
using kovela::test::rawBinaryPropertyList;
using kovela::test::sharedKeyPropertyList;
using kovela::test::sharedStringPropertyList;

namespace {

// A fixture that cannot be opened yields an empty array. The reader refuses it, so the row fails
// with the reader's message instead of aborting.
QByteArray fixture(const char *name)
{
    QFile file(QStringLiteral(KOVELA_TEST_DATA "/dropbox/plists/") + QLatin1String(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Shared by the binary row and the XML scalars row so both compare against the same instant. It is
// in UTC so the comparison does not depend on the machine's zone.
const QDateTime someDate(QDate(2026, 1, 5), QTime(9, 0), QTimeZone::utc());

QByteArray utf16(const QByteArray &utf8, QStringConverter::Encoding encoding)
{
    // WriteBom puts a byte-order mark before the encoded text, which gives the reader a way to
    // tell UTF-16 and its byte order from the first bytes.
    QStringEncoder encoder(encoding, QStringConverter::Flag::WriteBom);
    return encoder.encode(QString::fromUtf8(utf8));
}

// Peak resident memory of the process so far, in KiB.
qint64 peakMemoryKiB()
{
    // Only Linux has this file. Elsewhere the function returns 0 before and after, so the memory
    // bound in refusesBrokenOrHostileInput is always met there.
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        // The number is the first field after the six-character label. For example, "VmHWM:\t
        // 2048 kB" becomes "\t  2048 kB", is trimmed to "2048 kB", and is split to give 2048.
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    }
    return 0;
}

// Holds one value of each scalar kind plus a nested list holding an empty map, under non-ASCII
// keys. Each call builds an equal map, so a value can be encoded from one call and compared with
// another.
QVariantMap allTypes()
{
    return {{QStringLiteral("texte"), QStringLiteral("Réunion •")},
            {QStringLiteral("entier"), qint64(-5)},
            {QStringLiteral("réel"), 2.5},
            {QStringLiteral("vrai"), true},
            {QStringLiteral("données"), QByteArray("\x00\xff", 2)},
            {QStringLiteral("date"), someDate},
            {QStringLiteral("liste"), QVariantList{QStringLiteral("a"), QVariantMap{}}}};
}

} // namespace

class TestPropertyList : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void readsEveryEncoding_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QVariant>("expected");

        const QVariantMap settings{
            {QStringLiteral("factu"), QVariantMap{{QStringLiteral("QMX"), QStringLiteral("BZK9000001")}}},
            {QStringLiteral("activites"), QVariantList{QStringLiteral("Création"), QStringLiteral("Suivi")}}};
        QTest::newRow("xml") << fixture("entity-xml.plist") << QVariant(settings);
        // Writes allTypes in binary form and expects the same map back, so every kind must survive
        // the binary encoding and decoding.
        QTest::newRow("binary") << binaryPropertyList(allTypes()) << QVariant(allTypes());
        // "AP8=" is the base64 form of the two bytes 0x00 0xff expected below, and "&amp;" must
        // come back as "&".
        QTest::newRow("xml scalars") << QByteArray("<?xml version=\"1.0\"?>\n<plist version=\"1.0\"><array>"
                                                   "<integer>-5</integer><real>2.5</real><true/><data>AP8=</data>"
                                                   "<date>2026-01-05T09:00:00Z</date><string>a &amp; b</string>"
                                                   "</array></plist>")
                                     << QVariant(QVariantList{qint64(-5), 2.5, true, QByteArray("\x00\xff", 2),
                                                              someDate, QStringLiteral("a & b")});
        QTest::newRow("text")
            << fixture("entity-text.plist")
            << QVariant(QVariantMap{
                   {QStringLiteral("factu"), QVariantMap{{QStringLiteral("BZK"), QStringLiteral("QMX7000002")}}},
                   {QStringLiteral("divers"), QVariantList{QStringLiteral("Congés"), QStringLiteral("Formation"),
                                                           QStringLiteral("Réunion \"interne\"")}},
                   {QStringLiteral("activites"), QVariantList{QStringLiteral("Conception"), QStringLiteral("Suivi")}}});
        // The leading UTF-8 byte-order mark must be skipped. The hex data mixes letter case and
        // spaces. The \t, \U00e9 and octal \101 escapes give a tab, é and A. Single quotes let a
        // string hold a double quote. An unquoted word may contain . - / $ : + _, and a comma
        // before the closing parenthesis is accepted.
        QTest::newRow("text escapes and data")
            << QByteArray("\xEF\xBB\xBF( <0fBD 77>, \"a\\tb\\U00e9\\101\", 'x\"y', bare.name-1/$:+_, )")
            << QVariant(QVariantList{QByteArray("\x0f\xbd\x77"), QStringLiteral("a\tbéA"), QStringLiteral("x\"y"),
                                     QStringLiteral("bare.name-1/$:+_")});
        // Changes the declared encoding so the XML prolog agrees with the UTF-16 bytes built from
        // it.
        const QByteArray xml = fixture("entity-xml.plist").replace("encoding=\"UTF-8\"", "encoding=\"UTF-16\"");
        QTest::newRow("xml in UTF-16, little-endian") << utf16(xml, QStringConverter::Utf16LE) << QVariant(settings);
        QTest::newRow("xml in UTF-16, big-endian") << utf16(xml, QStringConverter::Utf16BE) << QVariant(settings);
        QTest::newRow("text in UTF-16")
            << utf16("{ factu = { QMX = BZK9000001; }; activites = ( \"Création\", Suivi ); }",
                     QStringConverter::Utf16LE)
            << QVariant(settings);
        // Top-level key = value; pairs with no braces are read as a dictionary, and a // comment
        // runs to the end of its line.
        QTest::newRow("text without outer braces")
            << QByteArray("factu = { QMX = BZK9000001; };\nactivites = ( \"Création\", Suivi ); // fin\n")
            << QVariant(settings);
        // Whitespace and a comment alone give an empty map, unlike zero bytes, which the "empty"
        // row expects to be refused.
        QTest::newRow("blanks and a comment only") << QByteArray(" \n\t/* vide */\r\n") << QVariant(QVariantMap());
        QTest::newRow("text empty containers") << QByteArray("{ a = (); b = {}; c = <>; }")
                                               << QVariant(QVariantMap{{QStringLiteral("a"), QVariantList{}},
                                                                       {QStringLiteral("b"), QVariantMap{}},
                                                                       {QStringLiteral("c"), QByteArray()}});
    }

    // QVERIFY2 prints the reader's message when it returns nothing, so a failing row shows why it
    // was refused.
    void readsEveryEncoding()
    {
        QFETCH(QByteArray, data);
        QFETCH(QVariant, expected);
        QString error;
        const auto value = readPropertyList(data, &error);
        QVERIFY2(value, qPrintable(error));
        QCOMPARE(*value, expected);
    }

    void refusesBrokenOrHostileInput_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QString>("error");

        // A valid file is kept here so the truncated row can cut its last 20 bytes.
        const QByteArray binary = binaryPropertyList(allTypes());
        QList<QByteArray> deep;
        // Each of the 100 objects carries the index of the one after it, and a final leaf ends the
        // chain, so its depth is past the reader's nesting limit.
        for (int i = 0; i < 100; ++i)
            deep << QByteArray{"\xa1"} + char(i + 1);
        deep << QByteArray("\x50", 1);
        // Thirty levels of arrays holding the next level twice: a small file describing 2^30 values.
        QList<QByteArray> laughs;
        for (int i = 0; i < 30; ++i)
            laughs << QByteArray{"\xa2"} + char(i + 1) + char(i + 1);
        laughs << QByteArray("\x51x", 2);

        QTest::newRow("empty") << QByteArray() << "empty";
        // The size check must come before parsing, since spaces alone would otherwise be read as
        // an empty map.
        QTest::newRow("too large") << QByteArray(maxPropertyListSize + 1, ' ') << "too large";
        QTest::newRow("truncated binary") << binary.first(binary.size() - 20) << "binary property list";
        QTest::newRow("header only") << QByteArray("bplist00") << "binary property list";
        QTest::newRow("length past the end")
            << rawBinaryPropertyList({QByteArray("\x5f\x10\xff", 3)}) << "out of bounds";
        QTest::newRow("reference past the table")
            << rawBinaryPropertyList({QByteArray("\xa1\x05", 2)}) << "bad reference";
        QTest::newRow("number as key") << rawBinaryPropertyList({QByteArray("\xd1\x01\x02", 3),
                                                                 QByteArray("\x10\x05", 2), QByteArray("\x51x", 2)})
                                       << "not a string";
        QTest::newRow("key holding NUL") << rawBinaryPropertyList(
                                                {QByteArray("\xd1\x01\x01", 3), QByteArray("\x52k\0", 3)})
                                         << "not a string";
        // A value that refers to itself must be refused rather than followed forever.
        QTest::newRow("array holding itself")
            << rawBinaryPropertyList({QByteArray("\xa1\x00", 2)}) << "contains itself";
        QTest::newRow("deep binary") << rawBinaryPropertyList(deep) << "nested too deeply";
        // Expanding every reference would create 2^30 values, so the reader must count values as
        // it builds them and stop.
        QTest::newRow("shared objects") << rawBinaryPropertyList(laughs) << "too many values";
        // The file is small, but copying the shared string at each reference would build a very
        // large result, so the reader caps the total bytes it produces.
        QTest::newRow("one string referred to 99,000 times")
            << sharedStringPropertyList(99'000, 12'000) << "too many bytes";
        QTest::newRow("40,000 keys sharing one long key") << sharedKeyPropertyList(40'000, 900'000) << "too many bytes";
        QTest::newRow("malformed xml") << QByteArray("<plist><dict><key>a</key></plist>") << "XML property list";
        QTest::newRow("deep xml") << QByteArray("<plist>") + QByteArray("<array>").repeated(100) +
                                         QByteArray("</array>").repeated(100) + QByteArray("</plist>")
                                  << "nested too deeply";
        QTest::newRow("deep text") << QByteArray("(").repeated(100) + QByteArray(")").repeated(100)
                                   << "nested too deeply";
        QTest::newRow("text missing semicolon") << QByteArray("{\n factu = x\n}") << "line 3: expected ';'";
        QTest::newRow("text unclosed string") << QByteArray("( \"abc") << "unclosed string";
        // Only whitespace or comments may follow the top-level value.
        QTest::newRow("text trailing value") << QByteArray("( a ) b") << "after the value";
        QTest::newRow("text not utf-8") << QByteArray("( \"\xff\" )") << "not UTF-8";
        // Three hex digits cannot form whole bytes.
        QTest::newRow("text odd data") << QByteArray("<0fb>") << "bad data";
        // Without outer braces each pair still needs its ';', including the last one.
        QTest::newRow("text without braces, unfinished") << QByteArray("factu = x") << "expected ';'";
        // Five bytes: the two-byte mark leaves three, which is not a whole number of 16-bit units.
        QTest::newRow("UTF-16 of odd length") << QByteArray("\xff\xfe(\0)", 5) << "not UTF-16";
    }

    // Each refusal is also timed, and its memory growth is measured. VmHWM only rises, so the
    // difference is how far the process peak grew during this one call.
    void refusesBrokenOrHostileInput()
    {
        QFETCH(QByteArray, data);
        QFETCH(QString, error);
        QString message;
        QElapsedTimer timer;
        timer.start();
        const qint64 memoryBefore = peakMemoryKiB();
        const auto value = readPropertyList(data, &message);
        QVERIFY(!value);
        QVERIFY2(message.contains(error), qPrintable(message));
        // Loose bounds for a shared machine; a file that expands as it is read takes seconds and gigabytes.
        QVERIFY2(timer.elapsed() < 3000, qPrintable(QStringLiteral("%1 ms").arg(timer.elapsed())));
        // The bound is 200 MiB expressed in KiB.
        QVERIFY2(peakMemoryKiB() - memoryBefore < 200 * 1024,
                 qPrintable(QStringLiteral("%1 KiB more").arg(peakMemoryKiB() - memoryBefore)));
    }
};

QTEST_GUILESS_MAIN(TestPropertyList)
#include "tst_propertylist.moc"
