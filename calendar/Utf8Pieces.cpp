#include "Utf8Pieces.h"

#include <QStringDecoder>

#include <algorithm>
#include <vector>

namespace kovela {

namespace {

// The decoder keeps the first bytes of a cut sequence for the next call and reports no error for
// them; the end of the text must be checked for such bytes.
class Utf8Decoder : public QStringDecoder
{
public:
    Utf8Decoder() : QStringDecoder(QStringDecoder::Utf8) {}
    bool hasPendingBytes() const { return state.remainingChars != 0; }
};

// At most three bytes of a cut sequence wait in the decoder.
constexpr qsizetype maxPendingBytes = 3;

} // namespace

bool decodeUtf8Pieces(QByteArrayView bytes, const std::function<void(QStringView)> &sink)
{
    std::vector<QChar> buffer;
    return decodeUtf8Pieces(
        bytes,
        [&buffer](qsizetype size) {
            if (qsizetype(buffer.size()) < size)
                buffer.resize(size_t(size));
            return buffer.data();
        },
        [&buffer, &sink](qsizetype count) {
            if (count > 0)
                sink(QStringView(buffer.data(), count));
        });
}

bool decodeUtf8Pieces(QByteArrayView bytes, const std::function<QChar *(qsizetype)> &room,
                      const std::function<void(qsizetype)> &commit)
{
    Utf8Decoder decoder;
    for (qsizetype offset = 0; offset < bytes.size(); offset += utf8PieceBytes) {
        const QByteArrayView piece = bytes.sliced(offset, std::min(utf8PieceBytes, bytes.size() - offset));
        QChar *start = room(decoder.requiredSpace(piece.size() + maxPendingBytes));
        const QChar *end = decoder.appendToBuffer(start, piece);
        if (decoder.hasError()) {
            commit(0);
            return false;
        }
        commit(end - start);
    }
    return !decoder.hasPendingBytes();
}

} // namespace kovela
