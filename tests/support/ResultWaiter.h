#pragma once

#include "DropboxClient.h"

#include <functional>
#include <memory>
#include <optional>

namespace kovela::test {

// Keeps the result of one Dropbox client callback, for QTRY_VERIFY(waiter.result). A reply that comes after the
// waiter is gone (a test that gave up waiting) is dropped instead of written into freed memory.
template <typename T> struct ResultWaiter
{
    std::optional<DropboxResult<T>> result;

    ResultWaiter() = default;
    ResultWaiter(const ResultWaiter &) = delete;
    ResultWaiter &operator=(const ResultWaiter &) = delete;
    ~ResultWaiter() { *m_alive = false; }

    std::function<void(const DropboxResult<T> &)> callback()
    {
        return [this, alive = m_alive](const DropboxResult<T> &r) {
            if (*alive)
                result = r;
        };
    }

private:
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace kovela::test
