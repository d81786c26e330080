// The pointer over the program's windows: the system arrow, or nothing while the
// Win32 display counter is below zero. The system's other cursors are handed out
// too, and show as the server's own.
#include <X11/cursorfont.h>

#include "platform/win32_model/system_resources.h"
#include "platform/x11/connection/x11_connection.h"
#include "platform/x11/windows/window_record.h"

// The Win32 functions defined here stay global and call the layer by its own names.
using namespace x11;

namespace x11 {

namespace {

int displayCounter = 0;  // Win32 starts at 0 when a mouse is installed
Cursor arrowCursor = None;
Cursor blankCursor = None;

Cursor ArrowCursor(Display* display) {
    if (arrowCursor == None) arrowCursor = XCreateFontCursor(display, XC_left_ptr);
    return arrowCursor;
}

Cursor BlankCursor(Display* display) {
    if (blankCursor == None) {
        static const char noBits[1] = {0};
        const Pixmap empty = XCreateBitmapFromData(display, DefaultRootWindow(display), noBits, 1, 1);
        XColor black = {};
        blankCursor = XCreatePixmapCursor(display, empty, empty, &black, &black, 0, 0);
        XFreePixmap(display, empty);
    }
    return blankCursor;
}

void ApplyCursor(WindowRecord* record) { XDefineCursor(Connection(), record->xid, CursorFor(record)); }

bool IsArrowCursor(HCURSOR cursor) { return win32_model::SystemCursorId(cursor) == IDC_ARROW_ID; }

}  // namespace

Cursor CursorFor(const WindowRecord* record) {
    Display* display = Connection();
    if (displayCounter < 0) return BlankCursor(display);
    return IsArrowCursor(record->classCursor) ? ArrowCursor(display) : None;
}

HCURSOR LoadCursorW(HINSTANCE instance, LPCWSTR name) {
    return Connection() != nullptr ? win32_model::SystemCursor(instance, name) : nullptr;
}

int ShowCursor(BOOL show) {
    const bool wasShown = displayCounter >= 0;
    displayCounter += show ? 1 : -1;
    Display* display = Connection();
    if (display != nullptr && wasShown != (displayCounter >= 0)) {
        ForEachWindow(ApplyCursor);
        XFlush(display);
    }
    return displayCounter;
}

}  // namespace x11
