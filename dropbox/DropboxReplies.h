#pragma once

#include "DropboxClient.h"

#include <QByteArray>

namespace kovela {

// The readers of what Dropbox answers to a route, each given the bytes as they came.

// users/get_current_account, answered 200.
DropboxResult<DropboxAccount> readAccount(const QByteArray &body);
// files/list_folder, answered 200.
DropboxResult<DropboxFolderPage> readFolderPage(const QByteArray &body);
// files/download, answered 200: the file's metadata from the Dropbox-API-Result header, and its contents.
DropboxResult<DropboxDownload> readDownload(const QByteArray &resultHeader, const QByteArray &body);
// Any route answered with another status.
DropboxError readRouteError(int status, const QByteArray &body);

} // namespace kovela
