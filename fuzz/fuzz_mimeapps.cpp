// The user's mimeapps.list, rewritten to declare our handlers, from arbitrary bytes.
#include "MimeAppsList.h"

#include <cstddef>
#include <cstdint>

using namespace kovela;

namespace {

// The two section headers whose entries the checks look up.
constexpr QByteArrayView defaults = "[Default Applications]";
constexpr QByteArrayView added = "[Added Associations]";

// Every line of before that does not hold key keeps its bytes, in the same order, in after.
bool keepsOtherLines(const QByteArray &before, const QByteArray &after, QByteArrayView key)
{
    const QList<QByteArray> kept = after.split('\n');
    qsizetype next = 0;
    for (const QByteArray &line : before.split('\n')) {
        if (QByteArrayView(line).trimmed().startsWith(key))
            continue;
        while (next < kept.size() && kept.at(next) != line)
            ++next;
        if (next == kept.size())
            return false;
        ++next;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray list(reinterpret_cast<const char *>(data), qsizetype(size));

    const QByteArrayView scheme = "x-scheme-handler/db-abc";
    const QByteArray withScheme = withSchemeHandler(list, scheme, "x-scheme-handler/db-", "kovela-dropbox.desktop");
    // The handler must be the default, a second call must change nothing, and all other lines must
    // survive.
    if (MimeAppsList(withScheme).value(defaults, scheme) != QByteArray("kovela-dropbox.desktop") ||
        withSchemeHandler(withScheme, scheme, "x-scheme-handler/db-", "kovela-dropbox.desktop") != withScheme ||
        !keepsOtherLines(list, withScheme, "x-scheme-handler/db-"))
        __builtin_trap();

    const QByteArray withCalendar = withMimeTypeHandler(list, "text/calendar", "kovela.desktop");
    const MimeAppsList apps(withCalendar);
    // Counts as declared if the list was left unchanged, or kovela.desktop leads the defaults, or
    // appears among added associations.
    const bool declared =
        withCalendar == list ||
        desktopEntries(apps.value(defaults, "text/calendar").value_or(QByteArray())).startsWith("kovela.desktop") ||
        desktopEntries(apps.value(added, "text/calendar").value_or(QByteArray())).contains("kovela.desktop");
    if (!declared || withMimeTypeHandler(withCalendar, "text/calendar", "kovela.desktop") != withCalendar ||
        !keepsOtherLines(list, withCalendar, "text/calendar"))
        __builtin_trap();
    return 0;
}
