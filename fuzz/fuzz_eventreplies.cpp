// Feeds arbitrary bytes to the readers of the calendar service's event replies.
#include "Console.h"
#include "KovelaApi.h"

#include <cstddef>
#include <cstdint>

// Silences console output once, before any input is fed.
extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    kovela::setConsoleSink([](const QString &) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray body(reinterpret_cast<const char *>(data), qsizetype(size));
    // Each event's weekday name and end date are computed, so what the reader builds is used as
    // well as produced.
    kovela::parseEvents(body, [](const QList<kovela::Event> &events) {
        for (const kovela::Event &event : events) {
            (void)event.weekdayName();
            (void)kovela::apiDate(event.end_dt);
        }
    });
    // The same bytes also go to the write-reply reader.
    kovela::parseWriteReply(body, [](bool) {});
    return 0;
}
