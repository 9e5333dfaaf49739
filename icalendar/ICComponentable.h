#pragma once

#include "ICEnumerations.h"

#include <concepts>

// What events and time zones have in common: a fixed component type. Nothing reads records
// through it, so a compile-time concept is enough and costs the values nothing.
template <typename T>
concept ICComponentable = requires(const T &record)
{
    {
        T::type
        } -> std::convertible_to<ICComponentType>;
    {record.nonStandardProperties};
};
