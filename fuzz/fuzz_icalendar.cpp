// Any bytes through the whole-text reader, the reader of pieces, and the pieces the reader is made of.
// The text is the bytes as QString::fromUtf8 reads them (bad bytes replaced), so broken text is read
// too. Read in pieces of a size taken from the input's length (1 to 64 characters), and along the importer's path
// (bytes unfolded, refused unless UTF-8, then decoded), whole or in pieces, it must give the very same calendar.
// Readings are compared field by field; only a difference is rendered, to show where it is.
#include "ICCalendarReader.h"
#include "ICParser.h"
#include "ICalendarCompare.h"
#include "ICalendarDump.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

// Lines unfolded in octets: every line feed followed by a blank or a tab goes, with that blank and a CR before it.
QByteArray unfoldedBytes(QByteArrayView bytes)
{
    QByteArray out;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto foldAt = [&bytes](qsizetype lf) {
            return lf + 1 < bytes.size() && bytes[lf] == '\n' && (bytes[lf + 1] == ' ' || bytes[lf + 1] == '\t');
        };
        if (bytes[i] == '\r' && foldAt(i + 1))
            i += 2;
        else if (foldAt(i))
            i += 1;
        else
            out.append(bytes[i]);
    }
    return out;
}

[[noreturn]] void differ(const char *how, const std::optional<ICalendar> &whole, const std::optional<ICalendar> &other,
                         const QDateTime &readFrom)
{
    // NUL characters would cut the printed text short.
    const auto shown = [&readFrom](const std::optional<ICalendar> &calendar) {
        return dumpCalendar(calendar, readFrom).toUtf8().replace('\0', "\\0");
    };
    std::fprintf(stderr, "--- whole text\n%s\n--- %s\n%s\n", shown(whole).constData(), how, shown(other).constData());
    std::abort();
}

void compareReadings(QByteArrayView bytes, const QString &text, const std::optional<ICalendar> &whole,
                     const QDateTime &readFrom)
{
    ICCalendarReader reader;
    const qsizetype pieceSize = 1 + bytes.size() % 64;
    for (qsizetype at = 0; at < text.size(); at += pieceSize)
        reader.append(QStringView(text).sliced(at, std::min(pieceSize, text.size() - at)));
    const std::optional<ICalendar> pieces = reader.finish();
    if (!sameCalendar(whole, pieces, readFrom))
        differ("in pieces", whole, pieces, readFrom);

    // The import reads bytes that are UTF-8 once their lines are unfolded (a fold may cut a character); a
    // leading byte-order mark is dropped. Where the bytes were UTF-8 as they stand, it reads the whole text.
    const QByteArrayView mark("\xEF\xBB\xBF");
    const QByteArrayView content = bytes.startsWith(mark) ? bytes.sliced(mark.size()) : bytes;
    const bool utf8 = unfoldedBytes(content).isValidUtf8();
    ICCalendarReader importer(bytes.size());
    importer.appendUtf8(bytes);
    const std::optional<ICalendar> imported = importer.finish();
    if (importer.isUtf8() != utf8)
        std::abort();
    if (text.toUtf8() == content && !sameCalendar(whole, imported, readFrom))
        differ("as the import reads it", whole, imported, readFrom);
    // In pieces of bytes, cut inside characters and between the bytes of a fold, as one piece.
    ICCalendarReader bytePieces;
    for (qsizetype at = 0; at < bytes.size(); at += pieceSize)
        bytePieces.appendUtf8(bytes.sliced(at, std::min(pieceSize, bytes.size() - at)));
    const std::optional<ICalendar> fromPieces = bytePieces.finish();
    if (bytePieces.isUtf8() != utf8 || !sameCalendar(imported, fromPieces, readFrom))
        differ("in pieces of bytes", imported, fromPieces, readFrom);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QDateTime readFrom = QDateTime::currentDateTimeUtc();
    const QByteArrayView bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString text = QString::fromUtf8(bytes);
    const std::optional<ICalendar> parsed = ICParser::parseCalendar(text);
    compareReadings(bytes, text, parsed, readFrom);
    if (const std::optional<ICalendar> &calendar = parsed) {
        qsizetype touched = calendar->productId.productIdentifierSegments().size();
        for (const ICEvent &event : calendar->events)
            touched += event.uid.size() + (event == calendar->events.first());
        (void)touched;
        (void)calendar->singleEvent();
        (void)(*calendar == *calendar);
    }
    // The readers of lines and blocks on their own, for one input in four (those whose length is a multiple of
    // four): every input through them costs a third of the target's speed for code the readings mostly share.
    if (size % 4 == 0) {
        const ICLineList list = splitContentLines(text);
        const QList<ICComponent> components = extractComponents(u"VEVENT", list.lines);
        (void)ICParser::buildEvents(components);
        for (const ICComponent &component : components)
            (void)ICParser::buildTimeZone(component);
    }
    return 0;
}
