// What the window module offers the rest of the layer: the window records, the
// activation and focus as Win32 keeps them, the events the compositor told of that
// wait for PeekMessageW, the fullscreen size, the cursor's display counter and
// libdecor's context. No module above it is called from it except through the
// watchers (connection/layer_watchers.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/handle_values.h"
#include "platform/wayland/connection/connection.h"
#include "platform/win32.h"
#include "platform/win32_model/window_classes.h"

struct wl_surface;
struct wl_callback;
struct wl_egl_window;
struct xdg_surface;
struct xdg_toplevel;
struct zxdg_toplevel_decoration_v1;
struct wp_viewport;
struct libdecor;
struct libdecor_frame;

namespace wayland {

struct WindowRecord {
    win32_model::WindowClass* windowClass = nullptr;
    WNDPROC procedure = nullptr;
    DWORD style = 0;
    int x = 0, y = 0;
    int width = 0, height = 0;  // the client area as the program last heard of it
    HWND owner = nullptr;
    std::string title;          // UTF-8
    std::string appId;          // UTF-8, from the class name
    bool visible = false;
    bool needsSize = false;     // the first WM_SIZE and WM_MOVE wait for the first showing
    bool fullscreen = false;    // set_fullscreen for the display mode in force when shown
    wl_surface* surface = nullptr;
    xdg_surface* shellSurface = nullptr;
    xdg_toplevel* toplevel = nullptr;
    zxdg_toplevel_decoration_v1* decoration = nullptr;
    libdecor_frame* frame = nullptr;  // the toplevel libdecor made and decorates, if it did
    wp_viewport* viewport = nullptr;
    bool configured = false;    // a configure acknowledged since the last showing
    std::uint32_t pendingSerial = 0;
    bool configurePending = false;
    bool suspended = false;           // as the compositor last said it
    bool configuredSuspended = false; // in the configure not yet applied
    int configuredWidth = 0, configuredHeight = 0;  // the compositor's last suggestion, 0 for "choose"
    bool configuredFullscreen = false;  // in the compositor's last configure
    bool fullscreenAskedAgain = false;  // since the last showing
    // The GL module's, kept here because a configure resizes the EGL window.
    int pixelFormat = 0;
    wl_egl_window* eglWindow = nullptr;
    void* eglSurface = nullptr;
    wl_callback* frameCallback = nullptr;
};

// Window handles (platform/handle_values.h): never reused, so that a stale one names
// nothing. The GL module's device and rendering contexts lie above them.
constexpr std::uintptr_t windowBase = 0x10000;

// windows.cpp
// A window's record while it lives; null for a handle that names none (any more).
WindowRecord* FindWindow(HWND window);
HWND WindowOfSurface(wl_surface* surface);
HWND NewestLiveWindow();
// Every live window, oldest first.
std::vector<HWND> LiveWindows();
// Calls the window's procedure now; 0 when the window does not exist.
LRESULT SendToWindow(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// compositor_events.cpp: what the compositor tells asynchronously reaches the
// program through PeekMessageW (as Win32 sends to a window inside it), never from
// inside another call.
struct QueuedMessage {
    HWND window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};
enum class Pending { Send, Post, Activate, Deactivate, Resize, Suspend, Resume };
struct PendingEvent {
    Pending kind;
    QueuedMessage message;
};
void AddPending(Pending kind, const QueuedMessage& message);
// The oldest event still waiting; false when none waits.
bool TakePending(PendingEvent* event);

// activation.cpp: the activation and focus as Win32 keeps them, with the messages
// of each change.
HWND ActiveWindow();
HWND FocusWindow();
void Activate(HWND window);
void Deactivate(HWND window);
void MoveFocus(HWND window);
// The compositor stopped showing the window (xdg-shell's suspended state), or shows
// it again: what Win32 sends on minimise and restore. Resume sends the size; the
// activation comes back with the keyboard, which the input module knows of.
void Suspend(HWND window);
void Resume(HWND window);

// fullscreen.cpp: the display mode the program switched to; a WS_POPUP window shown
// while one is in force is fullscreen at its size. Ending it ends every window's
// fullscreen state.
void SetFullscreenMode(OutputMode mode);
void EndFullscreenMode();
// A frame of the window has reached the compositor (the GL module's swap).
void FrameCommitted(WindowRecord& window);

// cursor.cpp: ShowCursor's display counter.
int CursorCount();

// decorations.cpp: libdecor's context where the compositor offers no server-side
// decorations; null where it does, or where libdecor cannot start.
libdecor* ClientSideDecorations();

}  // namespace wayland
