// The properties through which a window manager learns what the window is and how
// the program wants it placed and framed.
#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <string>

#include "platform/x11/connection/x11_atoms.h"
#include "platform/x11/connection/x11_connection.h"
#include "platform/decisions/utf16_text.h"
#include "platform/x11/windows/window_manager.h"
#include "platform/x11/display_modes/display_mode.h"
#include "platform/x11/windows/window_record.h"

namespace x11 {
using namespace decisions;

namespace {

void SetClassAndProtocols(Display* display, Window window, LPCWSTR className) {
    std::string name = Utf8ToLatin1(Utf16ToUtf8(className));  // WM_CLASS is Latin-1
    XClassHint classHint;
    classHint.res_name = &name[0];
    classHint.res_class = &name[0];
    XSetClassHint(display, window, &classHint);

    const Atom deleteWindow = AtomOf(display, AtomName::WmDeleteWindow);
    XChangeProperty(display, window, AtomOf(display, AtomName::WmProtocols), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&deleteWindow), 1);

    XWMHints hints = {};
    hints.flags = InputHint | StateHint;
    hints.input = True;
    hints.initial_state = NormalState;
    XSetWMHints(display, window, &hints);
}

void SetPlacement(Display* display, const WindowRecord* record, int x, int y) {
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

bool CoversScreen(const WindowRecord* record, int x, int y) {
    int screenWidth = 0, screenHeight = 0;
    CurrentScreenSize(&screenWidth, &screenHeight);
    return x <= 0 && y <= 0 && x + record->width >= screenWidth && y + record->height >= screenHeight;
}

// A window manager that cannot be asked for the fullscreen state (twm, xmonad
// without its EWMH part) frames a window that covers the screen like any other, title
// bar and all, and pushes the client's last rows off the screen; with no window
// manager, nothing keeps the window above those that come later. So such a window is
// left out of any management (override-redirect), as window-less X11 games do: it
// lies exactly where it was made, and takes the focus itself once mapped.
void CoverScreenUnmanaged(Display* display, WindowRecord* record) {
    XSetWindowAttributes attributes = {};
    attributes.override_redirect = True;
    XChangeWindowAttributes(display, record->xid, CWOverrideRedirect, &attributes);
    record->unmanaged = true;
}

// A popup has no frame; one that covers the screen is what Win32 treats as a
// fullscreen window, which a window manager keeps above its docks and panels. A
// window manager that does EWMH fullscreen is asked once the window is mapped (see
// RequestFullScreen); for any other the window covers the screen unmanaged, with the
// state set for what a window manager started later would read.
void SetPopupLook(Display* display, WindowRecord* record, int x, int y) {
    SetMotifHints(display, record->xid, motifSetsDecorations, 0, 0);  // no decorations
    if (!CoversScreen(record, x, y)) return;
    if (WindowManagerDoesFullScreen()) {
        record->fullScreenToAsk = true;
        return;
    }
    CoverScreenUnmanaged(display, record);
    const Atom fullScreen = AtomOf(display, AtomName::NetWmStateFullScreen);
    XChangeProperty(display, record->xid, AtomOf(display, AtomName::NetWmState), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&fullScreen), 1);
}

void SetWindowType(Display* display, Window window) {
    const Atom normal = AtomOf(display, AtomName::NetWmWindowTypeNormal);
    XChangeProperty(display, window, AtomOf(display, AtomName::NetWmWindowType), XA_ATOM, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(&normal), 1);
}

}  // namespace

// Nobody else gives an unmanaged window's focus back when it ends: the server would
// leave it on the root (the window's parent), where the window manager's own way of
// choosing a focus no longer applies.
void NoteFocusBefore(Display* display, WindowRecord* record) {
    if (record->focusBeforeKnown) return;
    int revertTo = 0;
    XGetInputFocus(display, &record->focusBefore, &revertTo);
    record->focusBeforeKnown = true;
}

void GiveFocusBack(Display* display, const WindowRecord* record) {
    if (!record->focusBeforeKnown) return;
    Window focus = 0;
    int revertTo = 0;
    XGetInputFocus(display, &focus, &revertTo);
    if (focus != record->xid && focus != record->surface) return;  // someone has taken it since
    ErrorTrap trap(display);  // the window that had it may have gone meanwhile
    XWindowAttributes attributes;
    const Window before = record->focusBefore;
    const bool canTake = before != None && before != PointerRoot && before != DefaultRootWindow(display) &&
                         XGetWindowAttributes(display, before, &attributes) != 0 &&
                         attributes.map_state == IsViewable;
    XSetInputFocus(display, canTake && !trap.Failed() ? before : PointerRoot, RevertToPointerRoot, CurrentTime);
    XFlush(display);
}

void SetWindowProperties(Display* display, WindowRecord* record, LPCWSTR title, int x, int y) {
    SetTitle(display, record->xid, Utf16ToUtf8(title));
    SetClassAndProtocols(display, record->xid, record->windowClass->name.c_str());
    SetProcessProperties(display, record->xid);
    SetPlacement(display, record, x, y);
    SetWindowType(display, record->xid);
    if ((record->style & WS_POPUP) != 0) SetPopupLook(display, record, x, y);
    if (IsLogoIcon(record->windowClass->fields.hIcon)) SetLogoIcon(display, record->xid);
}

}  // namespace x11
