// What the X server says of the program's windows, as Win32 would tell their
// procedures: size changes, minimising and restoring, and the focus.
#include <algorithm>

#include "platform/x11/connection/x11_connection.h"
#include "platform/x11/windows/window_manager.h"
#include "platform/x11/windows/window_record.h"

namespace x11 {

namespace {

// A window larger than the bound keeps a surface of the bound's size in its
// top-left corner, and the window procedure hears of the bound.
void OnConfigure(WindowRecord* record, const XConfigureEvent& event) {
    const Size size = BoundedClientArea(event.width, event.height);
    if (size.width == record->width && size.height == record->height) return;
    record->width = size.width;
    record->height = size.height;
    XResizeWindow(Connection(), record->surface, static_cast<unsigned>(std::max(size.width, 1)),
                  static_cast<unsigned>(std::max(size.height, 1)));
    if (!record->visibility.minimized) {
        SendMessage(record->handle, WM_SIZE, SIZE_RESTORED,
                    MAKELPARAM(static_cast<WORD>(size.width), static_cast<WORD>(size.height)));
    }
}

void OnMap(WindowRecord* record) {
    record->viewable = true;
    if (record->fullScreenToAsk) {
        record->fullScreenToAsk = false;
        RequestFullScreen(Connection(), record->xid);
    }
    if (record->visibility.minimized && !SetMinimized(record, false)) return;  // destroyed on its restore
    // Without a window manager nobody else gives a newly shown window the focus.
    if (record->focusWanted || !WindowManagerRuns()) TakeFocus(record);
}

void OnUnmap(WindowRecord* record) {
    record->viewable = false;
    if (record->pendingOwnUnmaps > 0) {
        record->pendingOwnUnmaps--;
    } else if (record->visibility.shown) {
        SetMinimized(record, true);  // nobody but the window manager unmaps a shown window: iconified
    }
}

void OnFocus(WindowRecord* record, const XFocusChangeEvent& event) {
    // Grabs (a window manager's key bindings, a drag) move the focus only for a moment.
    if (event.mode == NotifyGrab || event.mode == NotifyUngrab || event.detail == NotifyPointer ||
        event.detail == NotifyInferior) {
        return;
    }
    if (event.type == FocusIn) {
        ReleaseKeyboardAfterHandover();
        if (!record->visibility.minimized && !ModalBoxUp()) SetActive(record, true);
    } else {
        SetActive(record, false);
    }
}

}  // namespace

void OnWindowEvent(HWND window, const XEvent& event) {
    WindowRecord* record = FindWindow(window);
    if (record == nullptr) return;
    switch (event.type) {
        case ConfigureNotify:
            OnConfigure(record, event.xconfigure);
            break;
        case MapNotify:
            OnMap(record);
            break;
        case UnmapNotify:
            OnUnmap(record);
            break;
        case FocusIn:
        case FocusOut:
            OnFocus(record, event.xfocus);
            break;
        default:
            break;
    }
}

// Only another client destroys a window of ours behind our back (our own
// DestroyWindow forgets the record first). The record stays until the program's own
// DestroyWindow.
bool OnWindowDestroyedByOthers(HWND window, Window destroyed) {
    WindowRecord* record = FindWindow(window);
    if (record == nullptr || destroyed != record->xid) return false;
    record->destroyedByOthers = true;
    record->viewable = false;
    return true;
}

}  // namespace x11
