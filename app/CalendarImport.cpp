#include "CalendarImport.h"

namespace kovela {

// Placeholder until the import flow lands.
void importICSFile(const QUrl &, GoToDate) {}

} // namespace kovela
