/*
 * Turns one Dropbox folder page into its entry names, keeping their order; the completion runs
 * only when a page arrived.
 */
#include "FolderEntries.h"

namespace kovela {

void folderEntryNames(const std::optional<DropboxFolderPage> &answer,
                      const std::function<void(const QStringList &names)> &completion)
{
    if (!answer)
        return;
    QStringList names;
    names.reserve(answer->entries.size());
    for (const DropboxMetadata &entry : answer->entries)
        names.append(entry.name);
    completion(names);
}

} // namespace kovela
