#pragma once

#include "DropboxClient.h"

#include <QStringList>

#include <functional>
#include <optional>

namespace kovela {

// Hands the names of one files/list_folder page (folders and files alike, in the server's order) to the
// completion; a failed listing (no page) calls nothing. Only this page is read, never the next one.
void folderEntryNames(const std::optional<DropboxFolderPage> &answer,
                      const std::function<void(const QStringList &names)> &completion);

} // namespace kovela
