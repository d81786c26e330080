// ShowCursor's display counter; the input module's pointer shows or hides the
// image by it.
#include "platform/wayland/connection/layer_watchers.h"
#include "platform/wayland/wayland_layer.h"
#include "platform/wayland/windows/windows.h"

namespace wayland {
namespace {

int cursorCount = 0;

}  // namespace

int CursorCount() { return cursorCount; }

int ShowCursor(BOOL show) {
    cursorCount += show ? 1 : -1;
    layerWatchers.cursorCountChanged();
    return cursorCount;
}

}  // namespace wayland
