// ShowCursor's display counter: below 0 the pointer is hidden over the program's
// canvases.
#include "platform/web/windows/windows.h"

namespace web {
namespace {

int cursorCount = 0;

}  // namespace

int CursorCount() { return cursorCount; }

int ShowCursor(BOOL show) {
    const bool wasShown = cursorCount >= 0;
    cursorCount += show ? 1 : -1;
    if ((cursorCount >= 0) != wasShown) vornglWindowsShowPointer(cursorCount >= 0 ? 1 : 0);
    return cursorCount;
}

}  // namespace web
