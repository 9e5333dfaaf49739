#pragma once

#include <QString>
#include <QStringList>

namespace kovela {

// An event title as the agency writes it: "QMX1234567 - Title •• Activity ••".
struct ParsedTitle
{
    QString title;    // what is left of the text (blanks not trimmed)
    QString numero;   // the project number, empty when none
    QString activite; // the activity between "•• " and " ••", empty when none
};

// Splits a title (or a name picked in the picker sheet) into title, project number and activity.
ParsedTitle parseTitle(const QString &text);

// A text the picker sheet writes for the event form (name or event text + "•• " + activity, or "•• " + activity):
// the activity appended last, without a closing marker, is the activity and the rest is read by parseTitle, so the
// picked activity reaches its field instead of being left in the title.
ParsedTitle parsePickedText(const QString &text);

// Reads the week header of the calendar page ("08 - 14 09 2025", "29 09 - 05 10 2025",
// "29 12 2025 - 04 01 2026", anything after the first "<" ignored) into the start and end days as
// "yyyy-MM-dd"; an empty list when the text does not read.
QStringList parseWeekHeader(const QString &text);

} // namespace kovela
