#pragma once

#include <QString>

#include <functional>

namespace kovela {

// The desktop entry that declares this program the handler of the sign-in's URL scheme.
inline constexpr const char *dropboxHandlerEntryName = "kovela-dropbox.desktop";

// The desktop entry that offers this program for calendar files; also the installed entry's name.
inline constexpr const char *calendarEntryName = "kovela.desktop";

// Makes executable the user's handler of "db-<appKey>" URLs: a desktop entry under dataHome/applications and the
// default for x-scheme-handler/db-<appKey> in configHome/mimeapps.list, where the entry's defaults for an earlier
// key are dropped and every other line is kept byte for byte. Writes nothing that is already right, and never a
// mimeapps.list it cannot read; false when a file is not as asked.
bool registerDropboxSchemeHandler(const QString &appKey, const QString &executable, const QString &dataHome,
                                  const QString &configHome);

// Offers executable for text/calendar files (invitations): a desktop entry under dataHome/applications, made the
// default in configHome/mimeapps.list when the user has none, else added to the type's associations. Same care
// for the files as above.
bool registerCalendarHandler(const QString &executable, const QString &dataHome, const QString &configHome);

// The Exec value that runs program with the opened URL (fieldCode %u) or URLs (%U), quoted as desktop entries
// want it.
QString desktopExecLine(const QString &program, const QString &fieldCode = QStringLiteral("%u"));

// Tests: called with the file's path right before an edited mimeapps.list replaces it, where another program's
// write would race with ours. Empty to remove.
void setBeforeMimeAppsReplace(std::function<void(const QString &file)> hook);

} // namespace kovela
