#include "ICCalendarReader.h"
#include "ICCalendarBuilder.h"

#include <QStringDecoder>

#include <cstring>
#include <deque>
#include <utility>

namespace {

// Bytes decoded at a time: their text is a small block reused from piece to piece, where a whole
// file's text would be fresh pages.
constexpr qsizetype bytesPerDecode = 16 * 1024;

bool isFoldBlank(char c)
{
    return c == ' ' || c == '\t';
}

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

} // namespace

// The text is kept as a queue of chunks. Lines are read from the newest chunk up to its last
// certain line end; the rest is carried into the next chunk with the next piece. A chunk is let go
// once no open block holds views into it, so only the blocks being read and one piece are in memory.
struct ICCalendarReader::State
{
    explicit State(qsizetype expectedLength) : builder(expectedLength) {}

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
    // Only the file's very first bytes may be a byte-order mark, not what a fold brings to the front.
    QStringDecoder decoder{QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom};
    QByteArray held;      // a CR, LF or CR LF ending the last bytes: a fold or a line end, as the next byte says
    bool started = false; // past a byte-order mark, or sure there is none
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
    // A fold is a line feed and the blank after it, with the CR before it if any. The runs between
    // folds go to the decoder one after the other, so a character cut by a fold is whole again.
    const char *data = bytes.data();
    QChar *const start = room(s.decoder.requiredSpace(usable));
    QChar *out = start;
    qsizetype from = 0;
    for (qsizetype at = 0; at < usable;) {
        const void *found = std::memchr(data + at, '\n', size_t(usable - at));
        if (!found)
            break;
        const qsizetype lf = static_cast<const char *>(found) - data;
        if (lf + 1 < usable && isFoldBlank(data[lf + 1])) {
            const qsizetype cut = lf > from && data[lf - 1] == '\r' ? lf - 1 : lf;
            out = s.decoder.appendToBuffer(out, bytes.sliced(from, cut - from));
            from = lf + 2;
        }
        at = std::max(from, lf + 1);
    }
    out = s.decoder.appendToBuffer(out, bytes.sliced(from, usable - from));
    if (s.decoder.hasError()) {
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
    return calendar;
}
