/*
 * Exposes the fixed rows of Windows zone names and IANA ids, and builds from them, on first use,
 * one hash keyed by Windows name.
 */
#include "TZConvert.h"

#include <QHash>

namespace kovela {

std::span<const TZConvert::Row> TZConvert::rows()
{
    return windowsZoneRows();
}

const QHash<QString, QString> &TZConvert::windowsToIana()
{
    // Function-local static: built once, thread-safe, read-only afterwards.
    static const QHash<QString, QString> table = [] {
        QHash<QString, QString> map;
        map.reserve(rows().size());
        // When a Windows name appears in two rows, QHash::insert keeps the IANA id of the later
        // row.
        for (const Row &row : rows())
            map.insert(QString::fromLatin1(row.windows), QString::fromLatin1(row.iana));
        return map;
    }();
    return table;
}

} // namespace kovela
