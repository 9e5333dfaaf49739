#pragma once

#include <ICRRule.h>

#include <QString>

namespace kovela {

struct Event;

// One line per field, "name: value\n", fields in declaration order, absent fields left out, every element
// of a list on a line of its own under the list's name.
QString describeValue(const ICRRule &rule);
QString describeValue(const ICRRule::Day &day);

// Every field of the record with its value, on one line (line feeds inside texts written as \n).
QString describeEvent(const Event &event);

} // namespace kovela
