#pragma once

#include <QString>

namespace kovela {

// The desktop entry that declares this program the handler of the sign-in's URL scheme.
inline constexpr const char *dropboxHandlerEntryName = "kovela-dropbox.desktop";

// Makes executable the user's handler of "db-<appKey>" URLs: a desktop entry under dataHome/applications and the
// default for x-scheme-handler/db-<appKey> in configHome/mimeapps.list, where the entry's defaults for an earlier
// key are dropped and every other line is kept. Writes nothing that is already right; false when a file cannot
// be written.
bool registerDropboxSchemeHandler(const QString &appKey, const QString &executable, const QString &dataHome,
                                  const QString &configHome);

// The Exec value that runs program with the opened URL, quoted as desktop entries want it.
QString desktopExecLine(const QString &program);

} // namespace kovela
