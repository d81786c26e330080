// The global Win32 calls, straight to the web layer: a page holds one layer, so
// there is nothing to choose. The program and the conformance suite's web build
// link it.
#include "platform/layer_table.h"

namespace web {
VORNGL_LAYER_CALLS(VORNGL_LAYER_CALL_DECLARATION)
}  // namespace web

#define VORNGL_CALL_TO_WEB(result, name, parameters, arguments) \
    result name parameters { return web::name arguments; }
VORNGL_LAYER_CALLS(VORNGL_CALL_TO_WEB)
#undef VORNGL_CALL_TO_WEB
