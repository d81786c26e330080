// The Win32 calls of platform/win32.h in the program on Linux. Each goes through the
// table of the layer chosen on the program's first call (layer_choice.h): until then
// every entry is a stand-in that makes the choice and calls on, so that no call
// afterwards tests whether the choice is made; each costs one indirect jump.
#include <cstdio>
#include <cstdlib>

#include "platform/layer_table.h"
#include "platform/linux/layer_choice.h"

namespace x11 {
VORNGL_DECLARE_LAYER_CALLS
constexpr LayerCalls calls = VORNGL_LAYER_TABLE;
}  // namespace x11

#if VORNGL_WAYLAND_LAYER
#include "platform/linux/wayland_loader.h"
#endif

namespace {

#define VORNGL_CHOOSING_CALL_DECLARATION(result, name, parameters, arguments) result Choosing##name parameters;
VORNGL_LAYER_CALLS(VORNGL_CHOOSING_CALL_DECLARATION)
#undef VORNGL_CHOOSING_CALL_DECLARATION

#define VORNGL_CHOOSING_CALL_ENTRY(result, name, parameters, arguments) &Choosing##name,
LayerCalls chosen = {VORNGL_LAYER_CALLS(VORNGL_CHOOSING_CALL_ENTRY)};
#undef VORNGL_CHOOSING_CALL_ENTRY

layer_choice::BuiltLayers BuiltLayers() {
    layer_choice::BuiltLayers built;
#if VORNGL_WAYLAND_LAYER
    built.wayland = true;
    built.connectWayland = wayland_loader::Connect;
#endif
    return built;
}

const LayerCalls& CallsOf(layer_choice::Layer layer) {
#if VORNGL_WAYLAND_LAYER
    if (layer == layer_choice::Layer::Wayland) {
        const LayerCalls* calls = wayland_loader::Calls();
        if (calls == nullptr) std::exit(EXIT_FAILURE);  // the loader said why
        return *calls;
    }
#endif
    (void)layer;
    return x11::calls;
}

// Whatever the choice says goes out before anything a layer or the program writes.
[[gnu::cold, gnu::noinline]] void ChooseLayer() {
    const layer_choice::Choice choice = layer_choice::Choose(layer_choice::ReadEnvironment(), BuiltLayers());
    if (!choice.said.empty()) {
        std::fputs(choice.said.c_str(), stderr);
        std::fflush(stderr);
    }
    if (!choice.layer) std::exit(EXIT_FAILURE);
    chosen = CallsOf(*choice.layer);
}

#define VORNGL_CHOOSING_CALL(result, name, parameters, arguments) \
    result Choosing##name parameters {                            \
        ChooseLayer();                                            \
        return chosen.name arguments;                             \
    }
VORNGL_LAYER_CALLS(VORNGL_CHOOSING_CALL)
#undef VORNGL_CHOOSING_CALL

}  // namespace

#define VORNGL_CHOSEN_CALL(result, name, parameters, arguments) \
    result name parameters { return chosen.name arguments; }
VORNGL_LAYER_CALLS(VORNGL_CHOSEN_CALL)
#undef VORNGL_CHOSEN_CALL
