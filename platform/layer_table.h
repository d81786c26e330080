// One Linux layer's calls as a table, and how a layer's namespace fills one.
//
// Each layer defines every call of platform/layer_calls.h in its own namespace
// (x11::CreateWindowExW, wayland::CreateWindowExW, ...) with the header's exact
// signatures, and `bool Connect()` beside them: whether it has its connection to the
// window system, opening it if need be. The program's dispatcher (platform/linux)
// chooses one layer's table once and calls through it.
#pragma once

#include "platform/win32.h"

struct LayerCalls {
#define VORNGL_LAYER_CALL_POINTER(result, name, parameters, arguments) result(*name) parameters;
    VORNGL_LAYER_CALLS(VORNGL_LAYER_CALL_POINTER)
#undef VORNGL_LAYER_CALL_POINTER
};

// Declares a layer's calls and its Connect, inside the layer's namespace, where its
// files are not built with VORNGL_LAYER_NAMESPACE (see platform/win32.h):
//     namespace x11 { VORNGL_DECLARE_LAYER_CALLS }
#define VORNGL_LAYER_CALL_DECLARATION(result, name, parameters, arguments) result name parameters;
#define VORNGL_DECLARE_LAYER_CALLS               \
    VORNGL_LAYER_CALLS(VORNGL_LAYER_CALL_DECLARATION) \
    bool Connect();

// The table of a layer's calls, written inside its namespace, where each name finds
// the layer's own function before the global one:
//     namespace x11 { constexpr LayerCalls calls = VORNGL_LAYER_TABLE; }
#define VORNGL_LAYER_TABLE_ENTRY(result, name, parameters, arguments) &name,
#define VORNGL_LAYER_TABLE \
    { VORNGL_LAYER_CALLS(VORNGL_LAYER_TABLE_ENTRY) }
