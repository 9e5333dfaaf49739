// Any bytes, decoded as the importer does, through the whole reader and the pieces it is made of.
#include "ICParser.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    if (const std::optional<ICalendar> calendar = ICParser::parseCalendar(text)) {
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
