#include "PickerHelpers.h"

#include "TextCompare.h"

#include <QSet>

#include <algorithm>
#include <numeric>

namespace kovela {

DistinctEvents distinctEventsByTitle(const QList<Event> &events)
{
    QSet<QString> seen;
    QList<qsizetype> firsts;
    QStringList keys; // canonical titles, compared while sorting
    for (qsizetype i = 0; i < events.size(); ++i) {
        const QString key = canonicalText(events.at(i).title);
        if (seen.contains(key))
            continue;
        seen.insert(key);
        firsts.append(i);
        keys.append(key);
    }

    QList<qsizetype> order(firsts.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
        return QString::compare(keys.at(a), keys.at(b), Qt::CaseInsensitive) < 0;
    });

    DistinctEvents result;
    for (qsizetype position : order) {
        const Event &event = events.at(firsts.at(position));
        result.titles.append(event.title);
        result.events.append(event);
    }
    return result;
}

std::optional<QStringList> stringList(const QVariantList &values)
{
    QStringList texts;
    for (const QVariant &value : values) {
        if (value.typeId() != QMetaType::QString)
            return std::nullopt;
        texts.append(value.toString());
    }
    return texts;
}

} // namespace kovela
