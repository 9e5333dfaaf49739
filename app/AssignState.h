#pragma once

#include <QObject>

namespace kovela {

// Stores value in a state field of owner and emits its change signal with it, only when the value differs.
template <typename Owner, typename T, typename Signal>
void assignState(Owner *owner, T &field, const T &value, Signal changed)
{
    if (field == value)
        return;
    field = value;
    Q_EMIT(owner->*changed)(value);
}

} // namespace kovela
