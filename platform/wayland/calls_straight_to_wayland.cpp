// The Win32 calls straight to the Wayland layer, with no choice to make: what the
// conformance suite's Wayland runner links (as vorngl_wayland), so that it tests this
// layer whatever the session it is run from. It connects before its first case; the
// program links the dispatcher of platform/linux instead, which connects as it chooses.
#include "platform/layer_table.h"

namespace wayland {
VORNGL_DECLARE_LAYER_CALLS
}  // namespace wayland

#define VORNGL_CALL_TO_WAYLAND(result, name, parameters, arguments) \
    result name parameters { return wayland::name arguments; }
VORNGL_LAYER_CALLS(VORNGL_CALL_TO_WAYLAND)
#undef VORNGL_CALL_TO_WAYLAND
