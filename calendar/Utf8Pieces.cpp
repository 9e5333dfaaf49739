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
    Utf8Decoder decoder;
    std::vector<QChar> buffer(decoder.requiredSpace(std::min(bytes.size(), utf8PieceBytes) + maxPendingBytes));
    for (qsizetype offset = 0; offset < bytes.size(); offset += utf8PieceBytes) {
        const QByteArrayView piece = bytes.sliced(offset, std::min(utf8PieceBytes, bytes.size() - offset));
        const QChar *end = decoder.appendToBuffer(buffer.data(), piece);
        if (decoder.hasError())
            return false;
        if (end != buffer.data())
            sink(QStringView(buffer.data(), end));
    }
    return !decoder.hasPendingBytes();
}

} // namespace kovela
