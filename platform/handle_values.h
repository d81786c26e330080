// Win32 handles that a layer makes up from its own numbers, and back: a layer that
// names its windows, contexts and icons by number hands the numbers out as handles.
#pragma once

#include <cstdint>

template <typename Handle>
Handle MakeHandle(std::uintptr_t value) {
    return reinterpret_cast<Handle>(value);
}

template <typename Handle>
std::uintptr_t HandleValue(Handle handle) {
    return reinterpret_cast<std::uintptr_t>(handle);
}
