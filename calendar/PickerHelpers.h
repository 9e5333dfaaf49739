#pragma once

#include "Event.h"

#include <QList>
#include <QStringList>
#include <QVariantList>

#include <optional>

namespace kovela {

// Distinct titles, sorted, and at each position the first event with that title.
struct DistinctEvents
{
    QStringList titles;
    QList<Event> events;
};

// One event per title (the first), ordered by title: case-insensitive, not localised, accents count after their
// letter (caseInsensitiveOrder), stable (titles differing only in case keep their order of appearance).
DistinctEvents distinctEventsByTitle(const QList<Event> &events);

// The names in the same order as the titles above; names that compare equal keep their order.
QStringList sortedNames(const QStringList &names);

// The values as texts; absent when one of them is not a text.
std::optional<QStringList> stringList(const QVariantList &values);

} // namespace kovela
