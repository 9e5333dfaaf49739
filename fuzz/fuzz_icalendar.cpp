// Any bytes through the whole-text reader, the reader of pieces, and the pieces the reader is made of.
// The text is the bytes as QString::fromUtf8 reads them (bad bytes replaced), so broken text is read
// too. Read in pieces of a size taken from the input's length (1 to 64 characters), and along the importer's path
// (bytes refused unless UTF-8, decoded in pieces into the reader), it must give the very same calendar. Readings are
// compared field by field; only a difference is rendered, to show where it is.
#include "ICCalendarReader.h"
#include "ICParser.h"
#include "ICalendarCompare.h"
#include "ICalendarDump.h"
#include "Utf8Pieces.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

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

    // UTF-8 exactly when decoding and encoding again gives the bytes back (a leading byte-order mark
    // is dropped by the decoding).
    const QByteArrayView mark("\xEF\xBB\xBF");
    const QByteArrayView content = bytes.startsWith(mark) ? bytes.sliced(mark.size()) : bytes;
    const bool utf8 = text.toUtf8() == content;
    ICCalendarReader importer(bytes.size());
    const bool decoded = kovela::decodeUtf8Pieces(
        bytes, [&importer](qsizetype size) { return importer.room(size); },
        [&importer](qsizetype count) { importer.commit(count); });
    if (decoded != utf8)
        std::abort();
    if (decoded) {
        const std::optional<ICalendar> imported = importer.finish();
        if (!sameCalendar(whole, imported, readFrom))
            differ("as the import reads it", whole, imported, readFrom);
    }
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
