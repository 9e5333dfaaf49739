/*
 * Prepares event lists and name lists for pickers. distinctEventsByTitle keeps the first event for
 * each canonical title, then orders the survivors by the positions caseInsensitiveOrder gives for
 * their keys. sortedNames applies the same ordering to plain names, and stringList checks that
 * variant values are all texts.
 */
#include "PickerHelpers.h"

#include "TextCompare.h"

#include <QSet>

namespace kovela {

DistinctEvents distinctEventsByTitle(const QList<Event> &events)
{
    QSet<QString> seen;
    QList<qsizetype> firsts;
    QStringList keys; // canonical titles, compared while sorting
    for (qsizetype i = 0; i < events.size(); ++i) {
        // Titles are deduplicated on their canonicalText form, yet the first event's own title is
        // the one shown.
        const QString key = canonicalText(events.at(i).title);
        if (seen.contains(key))
            continue;
        seen.insert(key);
        firsts.append(i);
        keys.append(key);
    }

    DistinctEvents result;
    // caseInsensitiveOrder gives positions into keys, which map through firsts back to the events'
    // indexes.
    for (qsizetype position : caseInsensitiveOrder(keys)) {
        const Event &event = events.at(firsts.at(position));
        result.titles.append(event.title);
        result.events.append(event);
    }
    return result;
}

QStringList sortedNames(const QStringList &names)
{
    QStringList sorted;
    sorted.reserve(names.size());
    for (qsizetype position : caseInsensitiveOrder(names))
        sorted.append(names.at(position));
    return sorted;
}

std::optional<QStringList> stringList(const QVariantList &values)
{
    QStringList texts;
    // An empty list gives an empty QStringList, not nothing; one non-text value makes the whole
    // result absent.
    for (const QVariant &value : values) {
        if (value.typeId() != QMetaType::QString)
            return std::nullopt;
        texts.append(value.toString());
    }
    return texts;
}

} // namespace kovela
