#pragma once

#include <QByteArrayView>
#include <QStringView>

#include <functional>

namespace kovela {

// Bytes of input decoded per piece: the UTF-16 buffer for one piece stays well under the allocator's
// mmap threshold, so it is one small heap block reused for the whole text instead of fresh pages.
inline constexpr qsizetype utf8PieceBytes = 16 * 1024;

// Decodes UTF-8 piece by piece, handing each decoded piece to `sink`. A character cut by a piece
// boundary is handed over whole with the next piece. The view is only valid during the call: every
// piece is decoded into the same buffer. Returns false, and calls the sink no more, as soon as the
// bytes are not valid UTF-8, including a sequence left unfinished at the end. A leading byte-order
// mark is dropped, as QString::fromUtf8 does.
bool decodeUtf8Pieces(QByteArrayView bytes, const std::function<void(QStringView)> &sink);

// The same, decoding each piece straight into the receiver's memory: `room(n)` gives space for n
// characters, `commit(count)` takes the count written there (a piece may decode to no character).
bool decodeUtf8Pieces(QByteArrayView bytes, const std::function<QChar *(qsizetype)> &room,
                      const std::function<void(qsizetype)> &commit);

} // namespace kovela
