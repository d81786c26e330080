// What the layer's files share: the connection's globals, the window records, the
// queue of messages waiting for the program, and the helpers that send to a window
// procedure. No other part of the program includes this.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "platform/handle_values.h"
#include "platform/win32.h"

struct wl_display;
struct wl_registry;
struct wl_compositor;
struct wl_seat;
struct wl_keyboard;
struct wl_output;
struct wl_surface;
struct wl_callback;
struct wl_shm;
struct wl_egl_window;
struct xdg_wm_base;
struct xdg_surface;
struct xdg_toplevel;
struct zxdg_decoration_manager_v1;
struct zxdg_toplevel_decoration_v1;
struct wp_viewporter;
struct wp_viewport;
struct zwp_idle_inhibit_manager_v1;
struct ext_idle_notifier_v1;
struct libdecor;
struct libdecor_frame;

namespace wayland {

using Clock = std::chrono::steady_clock;

struct OutputMode {
    int width = 0;
    int height = 0;
};

struct Globals {
    wl_display* display = nullptr;
    wl_registry* registry = nullptr;
    wl_compositor* compositor = nullptr;
    xdg_wm_base* shell = nullptr;
    wl_seat* seat = nullptr;
    wl_output* output = nullptr;
    zxdg_decoration_manager_v1* decorations = nullptr;
    wp_viewporter* viewporter = nullptr;
    wl_shm* shm = nullptr;
    zwp_idle_inhibit_manager_v1* idleInhibit = nullptr;
    ext_idle_notifier_v1* idleNotifier = nullptr;
    OutputMode outputMode;  // the output's current mode, 0 x 0 until it says
    int outputScale = 1;    // pixels a surface unit on the output
};
Globals& Connection();
bool Connected();

// Reads and dispatches what the compositor has sent, waiting at most `wait` for
// the first of it. A connection that fails ends the program as a lost X server
// does: a line on standard error and exit status 1.
void PumpEvents(std::chrono::milliseconds wait = std::chrono::milliseconds(0));
// Sends the requests made so far and waits until the compositor has answered them.
void RoundTrip();

struct WindowClass {
    std::u16string name;
    WNDPROC procedure = nullptr;
    HINSTANCE instance = nullptr;
    UINT style = 0;
    int liveWindows = 0;
};

struct WindowRecord {
    std::u16string classKey;  // the class's name, lower case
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
    int pixelFormat = 0;
    wl_egl_window* eglWindow = nullptr;
    void* eglSurface = nullptr;
    wl_callback* frameCallback = nullptr;
};

// A window's record while it lives; null for a handle that names none (any more).
WindowRecord* FindWindow(HWND window);
HWND WindowOfSurface(wl_surface* surface);
HWND NewestLiveWindow();
// Every live window, oldest first.
std::vector<HWND> LiveWindows();

// Calls the window's procedure now; 0 when the window does not exist.
LRESULT SendToWindow(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// What the compositor tells asynchronously reaches the program through PeekMessageW
// (as Win32 sends to a window inside it), never from inside another call.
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
void Post(const QueuedMessage& message);

// The activation and focus as Win32 keeps them, with the messages of each change.
HWND ActiveWindow();
HWND FocusWindow();
void Activate(HWND window);
void Deactivate(HWND window);
void MoveFocus(HWND window);
// The compositor stopped showing the window (xdg-shell's suspended state), or shows
// it again: what Win32 sends on minimise and restore.
void Suspend(HWND window);
void Resume(HWND window);
// The window whose surface has the keyboard, if any (keyboard.cpp).
HWND KeyboardWindow();

// Per-module steps the window module runs on a window's end, before its surface goes.
void ReleaseWindowGl(WindowRecord& window);  // gl.cpp
void ForgetQueuedMessages(HWND window);      // messages.cpp
void StopKeyRepeat();                        // keyboard.cpp

// The keyboard: binds to the seat's keyboard and turns keys into key messages.
void StartKeyboard(wl_seat* seat, std::uint32_t capabilities);
// The message box up, if any, takes the keyboard when the compositor gives its
// surface the keys (message_box.cpp).
bool IsBoxSurface(wl_surface* surface);
void BoxGetsKeyboard(const std::vector<std::uint32_t>& heldCodes);
void BoxKey(std::uint32_t evdev, std::uint32_t keysym, bool shift, bool pressed);
// The pointer's left button over the box, at a point in the box's units.
void BoxPointerButton(int x, int y, bool pressed);
// The pointer: binds to the seat's and follows it over the box (pointer.cpp).
void StartPointer(wl_seat* seat, std::uint32_t capabilities);
// The screen saver (screen_saver.cpp): the input the user gave, the question to the
// window when due, DefWindowProcW's part in it, and a surface that goes.
void NoteUserInput();
void PollScreenSaver(Clock::time_point now);
void ScreenSaverCommandPassedOn();
void ForgetSurfaceForSaver(wl_surface* surface);

// ShowCursor's display counter (windows.cpp), and what the pointer does when it moves.
int CursorCount();
void CursorCountChanged();

// Delivers what the compositor said and the program's posted messages to their
// window procedures, leaving the quit message queued: a modal loop's step.
void DispatchProgramMessages();

// Posts the repeat's key-downs that are due.
void RepeatKeys(Clock::time_point now);
// The character TranslateMessage makes of a key-down: what the keymap gave for
// the key when the keyboard pressed it, else what the virtual key stands for; 0 for none.
std::uint32_t CharacterOf(WPARAM virtualKey, LPARAM keyData);

// The display mode the program switched to, if any (width 0: none).
OutputMode FullscreenMode();
// A configure's size bounded to what a buffer can be.
int BoundedDimension(int value);

// libdecor's context where the compositor offers no server-side decorations;
// null where it does, or where libdecor cannot start (decorations.cpp).
libdecor* ClientSideDecorations();

// Handles (platform/handle_values.h): never reused, so that a stale one names nothing.
constexpr std::uintptr_t windowBase = 0x10000;
constexpr std::uintptr_t deviceContextBase = 0x4000000;  // a window's one device context: base + its number
constexpr std::uintptr_t renderContextBase = 0x8000000;
HINSTANCE ModuleInstance();
std::u16string LowerCase(std::u16string_view text);

}  // namespace wayland
