#include "ICCalendarReader.h"
#include "ICCalendarBuilder.h"
#include "ICHeapGrowth.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <deque>
#include <optional>
#include <utility>

namespace {

// Bytes decoded at a time: their text is a small block reused from piece to piece, where a whole
// file's text would be fresh pages.
constexpr qsizetype bytesPerDecode = 16 * 1024;
// About how many bytes a calendar keeps per byte of its file, at most: texts take two bytes per
// character, and each event and attendee a record. Room that is not used is never touched.
constexpr qsizetype keptBytes = 2;

// Where the last line that certainly ends within `text` ends, searching no earlier than `from`: a
// line feed followed by anything but the blank or tab of a fold, or any line feed of an unfolded
// text. -1 when there is none yet.
qsizetype lastLineEnd(QStringView text, qsizetype from, ICLineReader::Folds folds)
{
    if (folds == ICLineReader::Folds::removed) {
        const qsizetype lf = text.sliced(from).lastIndexOf(u'\n');
        return lf < 0 ? -1 : from + lf + 1;
    }
    for (qsizetype at = text.size() - 1; at >= from + 1 && at >= 1; --at) {
        if (text[at - 1] == u'\n' && text[at] != u' ' && text[at] != u'\t')
            return at;
    }
    return -1;
}

// The bytes of one character still to come, across folds and pieces.
struct Utf8Sequence
{
    char32_t code = 0;
    int missing = 0;    // continuation bytes still to come
    char32_t least = 0; // the smallest code that many bytes may hold, against overlong forms
};

// Unfolds `bytes` and decodes them as UTF-8 into `out`, which has room for one character per byte
// and two more. A fold is a line feed and the blank or tab after it, with a CR just before the
// line feed; its bytes go, and a character cut by it is read whole. The caller holds back a CR or
// LF at the end of the bytes until it knows what follows. Gives the end of the text written, or
// null when the bytes are not UTF-8. ASCII runs are widened sixteen bytes at a time: most of a
// calendar is ASCII.
QChar *decodeUnfolded(QByteArrayView bytes, QChar *out, Utf8Sequence &sequence)
{
    const auto *data = reinterpret_cast<const uchar *>(bytes.data());
    const qsizetype size = bytes.size();
    const auto isBlank = [data](qsizetype at) { return data[at] == ' ' || data[at] == '\t'; };
    const auto isContinuation = [data](qsizetype at) { return (data[at] & 0xC0) == 0x80; };
    char16_t *to = reinterpret_cast<char16_t *>(out);
    qsizetype foldEnd = 0;
    for (qsizetype i = 0; i < size;) {
#ifdef __SSE2__
        if (sequence.missing == 0 && i + 16 <= size) {
            const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + i));
            const uint special =
                uint(_mm_movemask_epi8(chunk) | _mm_movemask_epi8(_mm_cmpeq_epi8(chunk, _mm_set1_epi8('\n'))));
            // All sixteen are written; those up to the first byte to look at are kept.
            const __m128i zero = _mm_setzero_si128();
            _mm_storeu_si128(reinterpret_cast<__m128i *>(to), _mm_unpacklo_epi8(chunk, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(to + 8), _mm_unpackhi_epi8(chunk, zero));
            const qsizetype plain = special == 0 ? 16 : qCountTrailingZeroBits(special);
            to += plain;
            i += plain;
            if (plain == 16)
                continue;
        }
#endif
        const uchar b = data[i];
        if (b == '\n' && i + 1 < size && isBlank(i + 1)) {
            // A CR just before the fold's line feed goes with it; it was written unless a character was cut.
            if (i > foldEnd && data[i - 1] == '\r' && sequence.missing == 0)
                --to;
            foldEnd = i += 2;
            continue;
        }
        if (b == '\r' && sequence.missing > 0 && i + 2 < size && data[i + 1] == '\n' && isBlank(i + 2)) {
            foldEnd = i += 3;
            continue;
        }
        // Two- and three-byte characters that no fold cuts, read at once.
        if (sequence.missing == 0 && b >= 0xC2 && b <= 0xDF && i + 1 < size && isContinuation(i + 1)) {
            *to++ = char16_t(((b & 0x1F) << 6) | (data[i + 1] & 0x3F));
            i += 2;
            continue;
        }
        if (sequence.missing == 0 && b >= 0xE0 && b <= 0xEF && i + 2 < size && isContinuation(i + 1) &&
            isContinuation(i + 2)) {
            const char16_t code = char16_t(((b & 0x0F) << 12) | ((data[i + 1] & 0x3F) << 6) | (data[i + 2] & 0x3F));
            if (code < 0x800 || (code >= 0xD800 && code <= 0xDFFF))
                return nullptr;
            *to++ = code;
            i += 3;
            continue;
        }
        ++i;
        if (sequence.missing > 0) {
            if ((b & 0xC0) != 0x80)
                return nullptr;
            sequence.code = (sequence.code << 6) | (b & 0x3F);
            if (--sequence.missing > 0)
                continue;
            const char32_t code = sequence.code;
            if (code < sequence.least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
                return nullptr;
            if (code >= 0x10000) {
                *to++ = QChar::highSurrogate(code);
                *to++ = QChar::lowSurrogate(code);
            } else {
                *to++ = char16_t(code);
            }
        } else if (b < 0x80) {
            *to++ = b;
        } else if (b >= 0xC2 && b <= 0xDF) {
            sequence = {char32_t(b & 0x1F), 1, 0x80};
        } else if (b >= 0xE0 && b <= 0xEF) {
            sequence = {char32_t(b & 0x0F), 2, 0x800};
        } else if (b >= 0xF0 && b <= 0xF4) {
            sequence = {char32_t(b & 0x07), 3, 0x10000};
        } else {
            return nullptr;
        }
    }
    return reinterpret_cast<QChar *>(to);
}

} // namespace

// The text is kept as a queue of chunks. Lines are read from the newest chunk up to its last
// certain line end; the rest is carried into the next chunk with the next piece. A chunk is let go
// once no open block holds views into it, so only the blocks being read and one piece are in memory.
struct ICCalendarReader::State
{
    explicit State(qsizetype expectedLength)
        : growth(std::in_place, keptBytes * expectedLength), builder(expectedLength)
    {}

    std::optional<ICHeapGrowth> growth; // for as long as the parse lasts
    ICCalendarBuilder builder;
    std::deque<QString> chunks;
    qint64 firstSerial = 0;   // serial number of chunks.front()
    qint64 blockSerial = -1;  // the oldest chunk an open block holds, -1 when none is open
    qsizetype read = 0;       // how far the newest chunk has been read
    qsizetype pieceStart = 0; // where the piece being written starts in the newest chunk
    QString spare;            // room handed out once the reader is spent
    bool finished = false;
    // Bytes (appendUtf8) arrive folded and are unfolded before they are decoded into the chunks.
    ICLineReader::Folds folds = ICLineReader::Folds::kept;
    Utf8Sequence sequence; // a character whose bytes are still coming
    QByteArray held;       // a CR, LF or CR LF ending the last bytes: a fold or a line end, as the next byte says
    bool started = false;  // past a byte-order mark, or sure there is none; only the file's first bytes may be one
    bool notUtf8 = false;

    qint64 newestSerial() const { return firstSerial + qint64(chunks.size()) - 1; }
    void readLines(QStringView text);
    void letGo();
};

void ICCalendarReader::State::readLines(QStringView text)
{
    ICLineReader reader(text, folds);
    ICContentLine line;
    QString unfolded;
    const qint64 serial = newestSerial();
    while (reader.next(line, unfolded)) {
        builder.take(line, unfolded);
        if (!builder.isInBlock())
            blockSerial = -1;
        else if (blockSerial < 0)
            blockSerial = serial;
    }
}

void ICCalendarReader::State::letGo()
{
    const qint64 keepFrom = blockSerial >= 0 ? blockSerial : newestSerial();
    while (firstSerial < keepFrom) {
        chunks.pop_front();
        ++firstSerial;
    }
}

ICCalendarReader::ICCalendarReader(qsizetype expectedLength) : m_state(std::make_unique<State>(expectedLength)) {}

ICCalendarReader::~ICCalendarReader() = default;

void ICCalendarReader::append(QStringView piece)
{
    if (m_state->finished || piece.isEmpty())
        return;
    std::copy(piece.begin(), piece.end(), room(piece.size()));
    commit(piece.size());
}

QChar *ICCalendarReader::room(qsizetype size)
{
    State &s = *m_state;
    if (s.finished) {
        s.spare.resize(size);
        return s.spare.data();
    }
    if (!s.chunks.empty() && s.read == 0) {
        // Nothing of the newest chunk has been read, so nothing points into it: it simply grows (by
        // doubling, so a line longer than many pieces is not copied over and over).
        QString &chunk = s.chunks.back();
        s.pieceStart = chunk.size();
        if (chunk.capacity() < s.pieceStart + size)
            chunk.reserve(std::max(s.pieceStart + size, 2 * chunk.capacity()));
        chunk.resize(s.pieceStart + size);
        return chunk.data() + s.pieceStart;
    }
    // A new chunk begins with the line the newest one leaves unfinished.
    QString chunk;
    QStringView rest;
    if (!s.chunks.empty())
        rest = QStringView(s.chunks.back()).sliced(s.read);
    chunk.reserve(rest.size() + size);
    chunk.append(rest);
    s.pieceStart = chunk.size();
    chunk.resize(s.pieceStart + size);
    s.chunks.push_back(std::move(chunk));
    s.read = 0;
    s.letGo();
    return s.chunks.back().data() + s.pieceStart;
}

void ICCalendarReader::commit(qsizetype count)
{
    State &s = *m_state;
    if (s.finished)
        return;
    QString &chunk = s.chunks.back();
    chunk.truncate(s.pieceStart + count);
    // A line end just before the piece is found through the character before it.
    const QStringView text(chunk);
    const qsizetype end = lastLineEnd(text, std::max<qsizetype>(s.pieceStart - 1, 0), s.folds);
    if (end > s.read) {
        s.readLines(text.sliced(s.read, end - s.read));
        s.read = end;
    }
}

bool ICCalendarReader::appendUtf8(QByteArrayView piece)
{
    State &s = *m_state;
    s.folds = ICLineReader::Folds::removed;
    for (qsizetype at = 0; at < piece.size() && !s.finished; at += bytesPerDecode) {
        if (!takeBytes(piece.sliced(at, std::min(bytesPerDecode, piece.size() - at)), false))
            return false;
    }
    return !s.notUtf8;
}

// Unfolds the bytes and decodes them into the text; at the end, held bytes are a line end.
bool ICCalendarReader::takeBytes(QByteArrayView bytes, bool atEnd)
{
    State &s = *m_state;
    QByteArray joined;
    if (!s.held.isEmpty()) {
        joined = std::exchange(s.held, QByteArray()).append(bytes);
        bytes = joined;
    }
    if (!s.started) {
        const QByteArrayView mark("\xEF\xBB\xBF");
        if (bytes.size() < mark.size() && !atEnd && mark.startsWith(bytes)) {
            s.held = bytes.toByteArray();
            return true;
        }
        s.started = true;
        if (bytes.startsWith(mark))
            bytes = bytes.sliced(mark.size());
    }
    qsizetype usable = bytes.size();
    if (!atEnd) {
        if (usable > 0 && bytes[usable - 1] == '\n')
            --usable;
        if (usable > 0 && bytes[usable - 1] == '\r')
            --usable;
        s.held = bytes.sliced(usable).toByteArray();
    }
    QChar *const start = room(usable + 2);
    QChar *const out = decodeUnfolded(bytes.first(usable), start, s.sequence);
    if (!out) {
        commit(0);
        s.notUtf8 = true;
        s.finished = true;
        s.chunks.clear();
        return false;
    }
    commit(out - start);
    return true;
}

bool ICCalendarReader::isUtf8() const
{
    return !m_state->notUtf8;
}

std::optional<ICalendar> ICCalendarReader::finish()
{
    State &s = *m_state;
    // A line feed after the last bytes ends their last line, and shows a character left unfinished.
    if (!s.finished && s.folds == ICLineReader::Folds::removed && !takeBytes("\n", true))
        return std::nullopt;
    if (s.finished)
        return std::nullopt;
    s.finished = true;
    if (!s.chunks.empty())
        s.readLines(QStringView(s.chunks.back()).sliced(s.read));
    std::optional<ICalendar> calendar = s.builder.finish();
    s.chunks.clear();
    s.growth.reset();
    return calendar;
}
