#pragma once

#include <QString>
#include <QUrl>

#include <functional>

namespace kovela {

// Called with a "yyyy-MM-dd" day after each reply to a create, update or delete of the import.
using GoToDate = std::function<void(const QString &day)>;

// Imports the events of an opened .ics file into the user's calendar, one dialog per event. With an incomplete
// service configuration the file is not imported, and the user is told why.
void importICSFile(const QUrl &url, GoToDate goToDate);

} // namespace kovela
