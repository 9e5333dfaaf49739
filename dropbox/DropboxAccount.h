#pragma once

#include "DropboxClient.h"

#include <optional>

namespace kovela {

// The process-wide Dropbox client in force: absent until an account check starts. Main thread only.
// Callers get a copy, so a later change never pulls a client from under a request under way.
std::optional<DropboxClient> dropboxAccountClient();
void setDropboxAccountClient(const std::optional<DropboxClient> &client);
void resetDropboxAccountClient();

} // namespace kovela
