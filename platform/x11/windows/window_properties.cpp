// The properties through which a window manager learns what the window is and how
// the program wants it placed and framed.
#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <string>

#include "platform/x11/connection/x11_atoms.h"
#include "platform/x11/connection/x11_connection.h"
#include "platform/x11/decisions/utf16_text.h"
#include "platform/x11/windows/window_manager_requests.h"
#include "platform/x11/x11_hooks.h"
#include "platform/x11/x11_layer.h"

namespace {

void SetClassAndProtocols(Display* display, Window window, LPCWSTR className) {
    std::string name = Utf8ToLatin1(Utf16ToUtf8(className));  // WM_CLASS is Latin-1
    XClassHint classHint;
    classHint.res_name = &name[0];
    classHint.res_class = &name[0];
    XSetClassHint(display, window, &classHint);

    const Atom deleteWindow = X11AtomOf(display, X11Atom::WmDeleteWindow);
    XChangeProperty(display, window, X11AtomOf(display, X11Atom::WmProtocols), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&deleteWindow), 1);

    XWMHints hints = {};
    hints.flags = InputHint | StateHint;
    hints.input = True;
    hints.initial_state = NormalState;
    XSetWMHints(display, window, &hints);
}

void SetPlacement(Display* display, const X11WindowRecord* record, int x, int y) {
    XSizeHints* hints = XAllocSizeHints();
    hints->flags = USPosition | PPosition | USSize | PSize | PWinGravity;
    hints->x = x;
    hints->y = y;
    hints->width = record->width;
    hints->height = record->height;
    hints->win_gravity = NorthWestGravity;  // (x, y) is where the frame's corner goes
    const bool framed = (record->style & WS_CAPTION) == WS_CAPTION;
    if (framed && (record->style & WS_THICKFRAME) == 0) {
        hints->flags |= PMinSize | PMaxSize;
        hints->min_width = hints->max_width = record->width;
        hints->min_height = hints->max_height = record->height;
    }
    XSetWMNormalHints(display, record->xid, hints);
    XFree(hints);
}

bool CoversScreen(const X11WindowRecord* record, int x, int y) {
    int screenWidth = 0, screenHeight = 0;
    X11ScreenSize(&screenWidth, &screenHeight);
    return x <= 0 && y <= 0 && x + record->width >= screenWidth && y + record->height >= screenHeight;
}

// A popup has no frame; one that covers the screen is what Win32 treats as a
// fullscreen window, which a window manager keeps above its docks and panels. A
// window manager that runs is asked once the window is mapped (see
// X11RequestFullScreen); with none, the state set here is what one started later finds.
void SetPopupLook(Display* display, X11WindowRecord* record, int x, int y) {
    X11SetMotifHints(display, record->xid, motifSetsDecorations, 0, 0);  // no decorations
    if (!CoversScreen(record, x, y)) return;
    if (X11WindowManagerRuns()) {
        record->fullScreenToAsk = true;
        return;
    }
    const Atom fullScreen = X11AtomOf(display, X11Atom::NetWmStateFullScreen);
    XChangeProperty(display, record->xid, X11AtomOf(display, X11Atom::NetWmState), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&fullScreen), 1);
}

void SetWindowType(Display* display, Window window) {
    const Atom normal = X11AtomOf(display, X11Atom::NetWmWindowTypeNormal);
    XChangeProperty(display, window, X11AtomOf(display, X11Atom::NetWmWindowType), XA_ATOM, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(&normal), 1);
}

}  // namespace

void X11SetWindowProperties(Display* display, X11WindowRecord* record, LPCWSTR title, int x, int y) {
    X11SetTitle(display, record->xid, Utf16ToUtf8(title));
    SetClassAndProtocols(display, record->xid, record->windowClass->name);
    X11SetProcessProperties(display, record->xid);
    SetPlacement(display, record, x, y);
    SetWindowType(display, record->xid);
    if ((record->style & WS_POPUP) != 0) SetPopupLook(display, record, x, y);
    if (X11IsLogoIcon(record->windowClass->registration.hIcon)) X11SetLogoIcon(display, record->xid);
}
