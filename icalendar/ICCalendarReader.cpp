#include "ICCalendarReader.h"
#include "ICCalendarBuilder.h"

#include <deque>

namespace {

// Where the last line that certainly ends within `text` ends, searching no earlier than `from`: a
// line feed followed by anything but the blank or tab of a fold. -1 when there is none yet.
qsizetype lastLineEnd(QStringView text, qsizetype from)
{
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

    qint64 newestSerial() const { return firstSerial + qint64(chunks.size()) - 1; }
    void readLines(QStringView text);
    void letGo();
};

void ICCalendarReader::State::readLines(QStringView text)
{
    ICLineReader reader(text);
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
    const qsizetype end = lastLineEnd(text, std::max<qsizetype>(s.pieceStart - 1, 0));
    if (end > s.read) {
        s.readLines(text.sliced(s.read, end - s.read));
        s.read = end;
    }
}

std::optional<ICalendar> ICCalendarReader::finish()
{
    State &s = *m_state;
    if (s.finished)
        return std::nullopt;
    s.finished = true;
    if (!s.chunks.empty())
        s.readLines(QStringView(s.chunks.back()).sliced(s.read));
    std::optional<ICalendar> calendar = s.builder.finish();
    s.chunks.clear();
    return calendar;
}
