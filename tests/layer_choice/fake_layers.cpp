#include "tests/layer_choice/fake_layers.h"

#include "platform/layer_table.h"
#include "platform/linux/wayland_loader.h"

// A fake call is its name: what it is passed does not matter here.
#pragma GCC diagnostic ignored "-Wunused-parameter"

namespace fake_layers {
Record x11;
Record wayland;
}  // namespace fake_layers

#define VORNGL_FAKE_CALL(result, name, parameters, arguments) \
    result name parameters {                                  \
        record.calls.push_back(#name);                        \
        return result();                                      \
    }

namespace x11 {
namespace {
fake_layers::Record& record = fake_layers::x11;
}  // namespace
VORNGL_LAYER_CALLS(VORNGL_FAKE_CALL)
bool Connect() {
    ++record.connects;
    return record.connectAnswer;
}
}  // namespace x11

namespace wayland {
namespace {
fake_layers::Record& record = fake_layers::wayland;
}  // namespace
VORNGL_LAYER_CALLS(VORNGL_FAKE_CALL)
bool Connect() {
    ++record.connects;
    return record.connectAnswer;
}
constexpr LayerCalls calls = VORNGL_LAYER_TABLE;
}  // namespace wayland

// What the program loads from the Wayland layer's module, here from the fake.
namespace wayland_loader {
bool Connect() { return wayland::Connect(); }
const LayerCalls* Calls() { return &wayland::calls; }
}  // namespace wayland_loader
