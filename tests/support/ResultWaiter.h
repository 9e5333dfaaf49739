#pragma once

#include "DropboxClient.h"

#include <functional>
#include <optional>

namespace kovela::test {

// Keeps the result of one Dropbox client callback, for QTRY_VERIFY(waiter.result).
template <typename T> struct ResultWaiter
{
    std::optional<DropboxResult<T>> result;

    std::function<void(const DropboxResult<T> &)> callback()
    {
        return [this](const DropboxResult<T> &r) { result = r; };
    }
};

} // namespace kovela::test
