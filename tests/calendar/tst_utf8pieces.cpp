/*
 * Checks that decodeUtf8Pieces turns bytes into text one chunk at a time. Valid input must give
 * the same text as Qt's own whole-buffer decoders, with one sink call per utf8PieceBytes-sized
 * chunk, and every chunk must come from one reused buffer. Invalid input must return false and
 * hand the sink nothing from the faulty chunk onwards. The decode helper gathers what the sink
 * receives, and straddling builds inputs whose multi-byte characters cross chunk boundaries.
 */
#include "Utf8Pieces.h"

#include <QSet>
#include <QStringDecoder>
#include <QTest>

using namespace kovela;
using namespace Qt::StringLiterals;

namespace {

// What one decodeUtf8Pieces run delivered: its return value, the pieces joined, the number of sink
// calls, and the distinct data pointers seen.
struct Decoded
{
    bool ok = false;
    QString text;
    int pieces = 0;
    QSet<const QChar *> buffers;
};

Decoded decode(const QByteArray &bytes)
{
    Decoded decoded;
    decoded.ok = decodeUtf8Pieces(bytes, [&decoded](QStringView piece) {
        decoded.text += piece;
        ++decoded.pieces;
        // Only the start address is kept, so a set of size one means every piece was written into
        // the same storage.
        decoded.buffers.insert(piece.data());
    });
    return decoded;
}

// ASCII up to `cut` bytes before the end of the first and of the second piece, `character` there, then a tail:
// the character is split by both boundaries after `cut` of its bytes.
QByteArray straddling(const QByteArray &character, qsizetype cut)
{
    QByteArray bytes;
    // Padding is measured against what is already written. With N as utf8PieceBytes, a 3-byte
    // character and cut 1, the first pass adds N−1 'a' so the character fills N−1..N+1, and the
    // second adds N−3 more so it starts again at 2N−1.
    for (qsizetype boundary = utf8PieceBytes; boundary <= 2 * utf8PieceBytes; boundary += utf8PieceBytes) {
        bytes.append(QByteArray(boundary - cut - bytes.size(), 'a'));
        bytes.append(character);
    }
    // The tail makes a third piece, so the second straddled character is also read across a
    // boundary rather than at the very end.
    return bytes + "tail";
}

} // namespace

class TestUtf8Pieces : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void decodesValidText_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addRow("empty") << QByteArray();
        QTest::addRow("ASCII") << QByteArray("BEGIN:VCALENDAR\r\nEND:VCALENDAR\r\n");
        QTest::addRow("byte-order mark") << QByteArray("\xef\xbb\xbf"
                                                       "BEGIN:VCALENDAR\r\n");
        // 3N+5 bytes gives four pieces by the ceiling count checked in decodesValidText.
        QTest::addRow("ASCII over three pieces") << QByteArray(3 * utf8PieceBytes + 5, 'x');
        QTest::addRow("mixed widths over four pieces") << QString(u"aé€😀"_s).repeated(6000).toUtf8();
        const QList<QByteArray> characters{"\xc3\xa9", "\xe2\x82\xac", "\xf0\x9f\x98\x80"};
        // Every cut inside each character: one row for the 2-byte character, two for the 3-byte
        // one and three for the 4-byte one, six in all.
        for (const QByteArray &character : characters)
            for (qsizetype cut = 1; cut < character.size(); ++cut)
                QTest::addRow("%lld-byte character cut after %lld", qlonglong(character.size()), qlonglong(cut))
                    << straddling(character, cut);
    }

    void decodesValidText()
    {
        QFETCH(QByteArray, bytes);

        const Decoded decoded = decode(bytes);
        QVERIFY(decoded.ok);
        QCOMPARE(decoded.text, QString::fromUtf8(bytes));
        QStringDecoder whole(QStringDecoder::Utf8);
        // A stateful decoder fed the whole input at once must agree with the chunked result as
        // well.
        QCOMPARE(decoded.text, QString(whole(bytes)));
        // Expected calls are the size divided by utf8PieceBytes, rounded up, so the empty row
        // expects no sink call at all.
        QCOMPARE(decoded.pieces, int((bytes.size() + utf8PieceBytes - 1) / utf8PieceBytes));
        // Every piece lands in the one buffer.
        QVERIFY(decoded.buffers.size() <= 1);
    }

    void refusesInvalidText_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // The number of sink calls expected before decoding stops; a fault inside the first piece
        // expects none.
        QTest::addColumn<int>("piecesBefore");
        QTest::addRow("lone 0xFF") << QByteArray("ab\xff"
                                                 "cd")
                                   << 0;
        QTest::addRow("continuation byte alone") << QByteArray("ab\x80") << 0;
        QTest::addRow("overlong slash") << QByteArray("\xc0\xaf") << 0;
        QTest::addRow("overlong three bytes") << QByteArray("\xe0\x80\xaf") << 0;
        QTest::addRow("surrogate") << QByteArray("\xed\xa0\x80") << 0;
        QTest::addRow("beyond U+10FFFF") << QByteArray("\xf4\x90\x80\x80") << 0;
        QTest::addRow("truncated at the end") << QByteArray("ab\xe2\x82") << 1;
        QTest::addRow("truncated at the end of three pieces")
            << QByteArray(2 * utf8PieceBytes + 7, 'a') + "\xf0\x9f\x98" << 3;
        QTest::addRow("truncated at a boundary, ASCII after")
            << QByteArray(utf8PieceBytes - 1, 'a') + "\xe2" + QByteArray(10, 'b') << 1;
        QTest::addRow("0xFF in the second piece") << QByteArray(utf8PieceBytes + 3, 'a') + "\xff" + "zz" << 1;
        QTest::addRow("0xFF in the second of three pieces")
            << QByteArray(utf8PieceBytes + 3, 'a') + "\xff" + QByteArray(utf8PieceBytes, 'z') << 1;
    }

    void refusesInvalidText()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, piecesBefore);

        const Decoded decoded = decode(bytes);
        QVERIFY(!decoded.ok);
        // Nothing of the faulty piece or after it reaches the sink.
        QCOMPARE(decoded.pieces, piecesBefore);
        // A decoder that substituted replacement characters instead of refusing would fail here
        // even if the count matched.
        QVERIFY(!decoded.text.contains(QChar::ReplacementCharacter));
    }
};

// No application object is needed, since decoding runs without an event loop.
QTEST_APPLESS_MAIN(TestUtf8Pieces)
#include "tst_utf8pieces.moc"
