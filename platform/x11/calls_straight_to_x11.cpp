// The Win32 calls straight to the X11 layer, with no choice to make: what the layer's
// own tests, the conformance suite's X11 runner, the fuzzer and the benches that
// drive the layer in-process link (as vorngl_x11), so that they test this layer in
// whatever session they run, WAYLAND_DISPLAY set or not. The program links the
// dispatcher of platform/linux instead.
#include "platform/layer_table.h"

namespace x11 {
VORNGL_DECLARE_LAYER_CALLS
}  // namespace x11

#define VORNGL_CALL_TO_X11(result, name, parameters, arguments) \
    result name parameters { return x11::name arguments; }
VORNGL_LAYER_CALLS(VORNGL_CALL_TO_X11)
#undef VORNGL_CALL_TO_X11
