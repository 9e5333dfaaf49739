// Any bytes, decoded as the importer does, through the whole reader and the pieces it is made of.
#include "ICCalendarReader.h"
#include "ICParser.h"

#include <cstdlib>

#include <cstddef>
#include <cstdint>

namespace {

// Read in pieces, the text must give the calendar the whole text gives.
void compareWithPieces(const QString &text, const std::optional<ICalendar> &whole)
{
    ICCalendarReader reader;
    const qsizetype pieceSize = 1 + text.size() % 13;
    for (qsizetype at = 0; at < text.size(); at += pieceSize)
        reader.append(QStringView(text).sliced(at, std::min(pieceSize, text.size() - at)));
    const std::optional<ICalendar> pieces = reader.finish();
    if (pieces.has_value() != whole.has_value())
        std::abort();
    if (!whole)
        return;
    if (pieces->events.size() != whole->events.size() || pieces->timeZones.size() != whole->timeZones.size() ||
        pieces->productId.raw != whole->productId.raw)
        std::abort();
    for (qsizetype i = 0; i < whole->events.size(); ++i) {
        const ICEvent &a = whole->events[i];
        const ICEvent &b = pieces->events[i];
        if (a.uid != b.uid || a.summary != b.summary || a.description != b.description || !(a.dtStart == b.dtStart) ||
            a.nonStandardProperties != b.nonStandardProperties)
            std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const std::optional<ICalendar> parsed = ICParser::parseCalendar(text);
    compareWithPieces(text, parsed);
    if (const std::optional<ICalendar> &calendar = parsed) {
        qsizetype touched = calendar->productId.productIdentifierSegments().size();
        for (const ICEvent &event : calendar->events) {
            touched += event.uid.size() + (event == calendar->events.first());
            if (event.recurrenceRule && event.recurrenceRule->byDay())
                touched += event.recurrenceRule->byDay()->size();
        }
        (void)touched;
        (void)calendar->singleEvent();
        (void)(*calendar == *calendar);
    }
    const ICLineList list = splitContentLines(text);
    const QList<ICComponent> components = extractComponents(u"VEVENT", list.lines);
    (void)ICParser::buildEvents(components);
    for (const ICComponent &component : components)
        (void)ICParser::buildTimeZone(component);
    return 0;
}
