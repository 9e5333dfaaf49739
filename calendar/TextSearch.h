#pragma once

#include <QList>
#include <QStringList>

namespace kovela {

// For each needle, the position of the first text that contains it (textContains), or -1 when none does.
// Same answer as testing every pair, in time linear in the total length of texts and needles: the needles are
// searched for together, in one pass over the texts that ends once every needle is placed.
QList<qsizetype> firstContaining(const QStringList &texts, const QStringList &needles);

} // namespace kovela
