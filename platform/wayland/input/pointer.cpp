// The seat's pointer: the cursor theme's arrow over the layer's surfaces, none while
// ShowCursor's count is below 0 (over the program's windows, as Win32 hides it); where
// it is over the message box, and its left button, which presses and releases the
// box's buttons as on Win32.
#include <linux/input-event-codes.h>

#include <algorithm>

#include <wayland-client.h>
#include <wayland-cursor.h>

#include "platform/wayland/connection/connection.h"
#include "platform/wayland/connection/layer_watchers.h"
#include "platform/wayland/input/input.h"
#include "platform/wayland/screen_saver/screen_saver.h"
#include "platform/wayland/windows/windows.h"

namespace wayland {
namespace {

constexpr int cursorSize = 24;  // the themes' usual size, in surface units

struct PointerState {
    wl_pointer* pointer = nullptr;
    bool overBox = false;
    bool overWindow = false;
    std::uint32_t enterSerial = 0;  // set_cursor answers the latest enter
    double x = 0, y = 0;  // in the surface's units
    wl_cursor_theme* theme = nullptr;
    wl_surface* arrow = nullptr;
    int hotspotX = 0, hotspotY = 0;
    bool arrowLoaded = false;
};
PointerState pointer;

// The theme's arrow on a surface of its own, loaded once; libwayland-cursor falls
// back on cursors of its own where no theme is installed. Null when it has none.
wl_surface* Arrow() {
    if (pointer.arrowLoaded) return pointer.arrow;
    pointer.arrowLoaded = true;
    Globals& connection = Connection();
    if (connection.shm == nullptr) return nullptr;
    const int scale = std::max(1, ProgramOutputScale());
    pointer.theme = wl_cursor_theme_load(nullptr, cursorSize * scale, connection.shm);
    if (pointer.theme == nullptr) return nullptr;
    wl_cursor* cursor = wl_cursor_theme_get_cursor(pointer.theme, "left_ptr");
    if (cursor == nullptr) cursor = wl_cursor_theme_get_cursor(pointer.theme, "default");
    if (cursor == nullptr || cursor->image_count == 0) return nullptr;
    wl_cursor_image* image = cursor->images[0];
    wl_buffer* buffer = wl_cursor_image_get_buffer(image);
    if (buffer == nullptr) return nullptr;
    pointer.arrow = wl_compositor_create_surface(connection.compositor);
    wl_surface_set_buffer_scale(pointer.arrow, scale);
    wl_surface_attach(pointer.arrow, buffer, 0, 0);
    wl_surface_commit(pointer.arrow);
    pointer.hotspotX = static_cast<int>(image->hotspot_x) / scale;
    pointer.hotspotY = static_cast<int>(image->hotspot_y) / scale;
    return pointer.arrow;
}

void ShowPointerImage() {
    if (pointer.pointer == nullptr || (!pointer.overBox && !pointer.overWindow)) return;
    const bool hidden = pointer.overWindow && CursorCount() < 0;
    wl_surface* image = hidden ? nullptr : Arrow();
    wl_pointer_set_cursor(pointer.pointer, pointer.enterSerial, image, pointer.hotspotX, pointer.hotspotY);
}

void Enter(void*, wl_pointer*, std::uint32_t serial, wl_surface* surface, wl_fixed_t x, wl_fixed_t y) {
    pointer.overBox = layerWatchers.isBoxSurface(surface);
    pointer.overWindow = !pointer.overBox && WindowOfSurface(surface) != nullptr;
    pointer.enterSerial = serial;
    pointer.x = wl_fixed_to_double(x);
    pointer.y = wl_fixed_to_double(y);
    ShowPointerImage();
}

void Leave(void*, wl_pointer*, std::uint32_t, wl_surface*) {
    pointer.overBox = false;
    pointer.overWindow = false;
}

void Motion(void*, wl_pointer*, std::uint32_t, wl_fixed_t x, wl_fixed_t y) {
    NoteUserInput();
    pointer.x = wl_fixed_to_double(x);
    pointer.y = wl_fixed_to_double(y);
}

void Button(void*, wl_pointer*, std::uint32_t, std::uint32_t, std::uint32_t button, std::uint32_t state) {
    NoteUserInput();
    if (!pointer.overBox || button != BTN_LEFT) return;
    layerWatchers.boxPointerButton(static_cast<int>(pointer.x), static_cast<int>(pointer.y),
                     state == WL_POINTER_BUTTON_STATE_PRESSED);
}

void Axis(void*, wl_pointer*, std::uint32_t, std::uint32_t, wl_fixed_t) {}
void Frame(void*, wl_pointer*) {}
void AxisSource(void*, wl_pointer*, std::uint32_t) {}
void AxisStop(void*, wl_pointer*, std::uint32_t, std::uint32_t) {}
void AxisDiscrete(void*, wl_pointer*, std::uint32_t, int32_t) {}

// The pointer has the seat's version (up to 5): every event up to it has a handler;
// axis_value120 (version 8) never comes.
const wl_pointer_listener pointerListener = {Enter, Leave, Motion, Button, Axis, Frame, AxisSource, AxisStop,
                                             AxisDiscrete, nullptr};

}  // namespace

void CursorCountChanged() {
    ShowPointerImage();
    if (Connected()) wl_display_flush(Connection().display);
}

void StartPointer(wl_seat* seat, std::uint32_t capabilities) {
    const bool has = (capabilities & WL_SEAT_CAPABILITY_POINTER) != 0;
    if (has && pointer.pointer == nullptr) {
        pointer.pointer = wl_seat_get_pointer(seat);
        wl_pointer_add_listener(pointer.pointer, &pointerListener, nullptr);
    } else if (!has && pointer.pointer != nullptr) {
        wl_pointer_destroy(pointer.pointer);
        pointer = PointerState{};
    }
}

}  // namespace wayland
