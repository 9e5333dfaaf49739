#pragma once

#include <functional>

namespace kovela {

// Read and write access to a state owned by a view.
template <typename T> struct Binding
{
    std::function<T()> get;
    std::function<void(const T &)> set;
};

} // namespace kovela
