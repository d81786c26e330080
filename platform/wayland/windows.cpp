// Classes, windows as xdg toplevels, showing, activation and focus, and the default
// window procedure.
#include <algorithm>
#include <cstdio>

#include <libdecor.h>
#include <wayland-client.h>
#include <wayland-egl.h>

#include "platform/decisions/utf16_text.h"
#include "platform/wayland/wayland_layer.h"
#include "platform/wayland/wayland_state.h"
#include "viewporter-client-protocol.h"
#include "xdg-decoration-unstable-v1-client-protocol.h"
#include "xdg-shell-client-protocol.h"

namespace wayland {
namespace {

std::map<std::u16string, WindowClass> classes;
std::map<std::uintptr_t, WindowRecord> windows;  // live windows only, by number
std::uintptr_t nextWindow = 1;
ATOM nextAtom = 0xC000;
HWND activeWindow = nullptr;
HWND focusWindow = nullptr;
int cursorCount = 0;

constexpr std::size_t longestClassName = 255;  // an atom's name
// How long a showing waits for the compositor's first configure: it comes after one
// round trip on any working compositor; one that sends none is not waited for.
constexpr auto firstConfigureLimit = std::chrono::milliseconds(2000);
// The largest window Win32 makes; a buffer larger would cost what a huge configure
// asks in memory, so the layer holds every size within it.
constexpr int largestDimension = 16384;

bool KnownSystemIcon(WORD id) { return id >= 32512 && id <= 32518; }
bool KnownSystemCursor(WORD id) { return (id >= 32512 && id <= 32516) || (id >= 32640 && id <= 32651); }
constexpr std::uintptr_t iconBase = 0x1000, cursorBase = 0x2000;
constexpr LPARAM altDown = LPARAM{1} << 29;  // the key data's context code

HINSTANCE InstanceOrModule(HINSTANCE instance) { return instance != nullptr ? instance : ModuleInstance(); }

HWND HandleOf(std::uintptr_t number) { return MakeHandle<HWND>(windowBase + number); }

// A framed window's first size and place wait for its first showing; a popup's and
// a child's come inside CreateWindowExW.
bool SizedWhenShown(DWORD style) { return (style & (WS_POPUP | WS_CHILD)) == 0; }

LPARAM SizeParameter(int width, int height) {
    return MAKELPARAM(static_cast<WORD>(std::max(width, 0)), static_cast<WORD>(std::max(height, 0)));
}

void SendSizeAndPlace(HWND handle) {
    WindowRecord* window = FindWindow(handle);
    if (window == nullptr) return;
    SendToWindow(handle, WM_SIZE, SIZE_RESTORED, SizeParameter(window->width, window->height));
    window = FindWindow(handle);
    if (window == nullptr) return;
    // The compositor places the window and tells no client where: the place is the
    // one the program asked for.
    SendToWindow(handle, WM_MOVE, 0, SizeParameter(window->x, window->y));
}

WPARAM ActivationState(WORD state) { return static_cast<WPARAM>(state); }

// The fullscreen buffer keeps the mode's aspect on the output: the largest
// rectangle of that shape inside it, which the compositor centres on black.
void ScaleFullscreenBuffer(WindowRecord& window) {
    if (window.viewport == nullptr || window.configuredWidth <= 0 || window.configuredHeight <= 0) return;
    const long long wide = static_cast<long long>(window.configuredWidth) * window.height;
    const long long tall = static_cast<long long>(window.configuredHeight) * window.width;
    int width = window.configuredWidth, height = window.configuredHeight;
    if (wide > tall && window.height > 0) {
        width = static_cast<int>(tall / window.height);
    } else if (window.width > 0) {
        height = static_cast<int>(wide / window.width);
    }
    wp_viewport_set_destination(window.viewport, std::max(width, 1), std::max(height, 1));
}

// A size the compositor asks for after the first: the buffer follows at the next
// swap, the program hears of it through WM_SIZE.
void ApplyConfiguredSize(HWND handle, WindowRecord& window) {
    if (window.fullscreen) {
        ScaleFullscreenBuffer(window);
        return;
    }
    if (window.configuredWidth <= 0 || window.configuredHeight <= 0) return;
    if (window.configuredWidth == window.width && window.configuredHeight == window.height) return;
    window.width = window.configuredWidth;
    window.height = window.configuredHeight;
    if (window.eglWindow != nullptr) wl_egl_window_resize(window.eglWindow, window.width, window.height, 0, 0);
    AddPending(Pending::Resize, QueuedMessage{handle, WM_SIZE, SIZE_RESTORED, SizeParameter(window.width, window.height)});
}

// No pixel beyond the output can be seen, and a software renderer pays for every
// pixel it draws: a configure larger than the output (or than Win32's largest
// window) is taken at that bound, in WM_SIZE and in the buffer alike.
int ConfiguredDimension(int32_t value, int outputDimension) {
    if (value <= 0) return 0;  // the client chooses
    const int bounded = BoundedDimension(value);
    return outputDimension > 0 ? std::min(bounded, outputDimension) : bounded;
}

bool HasState(const wl_array* states, std::uint32_t wanted) {
    const std::uint32_t* state = static_cast<const std::uint32_t*>(states->data);
    for (std::size_t i = 0; i < states->size / sizeof *state; ++i) {
        if (state[i] == wanted) return true;
    }
    return false;
}

void ToplevelConfigure(void* data, xdg_toplevel*, int32_t width, int32_t height, wl_array* states) {
    WindowRecord* window = FindWindow(static_cast<HWND>(data));
    if (window == nullptr) return;
    window->configuredSuspended = HasState(states, XDG_TOPLEVEL_STATE_SUSPENDED);
    const OutputMode output = Connection().outputMode;
    window->configuredWidth = ConfiguredDimension(width, output.width);
    window->configuredHeight = ConfiguredDimension(height, output.height);
}

// The compositor's close (a title bar's button, a key of its own) reaches the
// program as Win32's close command does.
void ToplevelClose(void* data, xdg_toplevel*) {
    HWND handle = static_cast<HWND>(data);
    AddPending(Pending::Send, QueuedMessage{handle, WM_SYSCOMMAND, SC_CLOSE, 0});
}
// The bounds and the compositor's window menu's capabilities change nothing the
// program can be told.
void ToplevelBounds(void*, xdg_toplevel*, int32_t, int32_t) {}
void ToplevelCapabilities(void*, xdg_toplevel*, wl_array*) {}
const xdg_toplevel_listener toplevelListener = {ToplevelConfigure, ToplevelClose, ToplevelBounds,
                                                ToplevelCapabilities};

// Win32 has no state for a window the compositor does not draw; a minimised window
// is the nearest: the program hears of it as of a minimise, at the configure that
// says so, and of a restore at the one that ends it.
void ApplySuspended(HWND handle, WindowRecord& window) {
    if (window.configuredSuspended == window.suspended) return;
    window.suspended = window.configuredSuspended;
    AddPending(window.suspended ? Pending::Suspend : Pending::Resume, QueuedMessage{handle, 0, 0, 0});
}

void SurfaceConfigure(void* data, xdg_surface* shellSurface, std::uint32_t serial) {
    HWND handle = static_cast<HWND>(data);
    WindowRecord* window = FindWindow(handle);
    if (window == nullptr) return;
    xdg_surface_ack_configure(shellSurface, serial);
    const bool first = !window->configured;
    window->configured = true;
    if (!first) ApplyConfiguredSize(handle, *window);
    ApplySuspended(handle, *window);
}
const xdg_surface_listener surfaceListener = {SurfaceConfigure};

// libdecor's frame: the same configure and close as a bare toplevel's, through
// libdecor, which acknowledges the configure when the frame is committed.
void FrameConfigure(libdecor_frame* frame, libdecor_configuration* configuration, void* data) {
    HWND handle = static_cast<HWND>(data);
    WindowRecord* window = FindWindow(handle);
    if (window == nullptr) return;
    int width = 0, height = 0;
    if (!libdecor_configuration_get_content_size(configuration, frame, &width, &height)) width = height = 0;
    const OutputMode output = Connection().outputMode;
    window->configuredWidth = ConfiguredDimension(width, output.width);
    window->configuredHeight = ConfiguredDimension(height, output.height);
    const bool first = !window->configured;
    window->configured = true;
    if (!first) ApplyConfiguredSize(handle, *window);
    const bool sized = window->configuredWidth > 0 && window->configuredHeight > 0;
    libdecor_state* state = libdecor_state_new(sized ? window->configuredWidth : window->width,
                                               sized ? window->configuredHeight : window->height);
    libdecor_frame_commit(frame, state, configuration);
    libdecor_state_free(state);
}

void FrameClose(libdecor_frame*, void* data) { ToplevelClose(data, nullptr); }

// The frame's plugin changed what it draws beside the window: the window's surface
// carries those changes to the screen.
void FrameCommit(libdecor_frame*, void* data) {
    if (WindowRecord* window = FindWindow(static_cast<HWND>(data))) wl_surface_commit(window->surface);
}

void FrameDismissPopup(libdecor_frame*, const char*, void*) {}

libdecor_frame_interface* FrameInterface() {
    static libdecor_frame_interface events = [] {
        libdecor_frame_interface made{};
        made.configure = FrameConfigure;
        made.close = FrameClose;
        made.commit = FrameCommit;
        made.dismiss_popup = FrameDismissPopup;
        return made;
    }();
    return &events;
}

// A framed window on a compositor that draws no title bars gets libdecor's.
bool FramedByLibdecor(const WindowRecord& window) {
    return (window.style & WS_POPUP) == 0 && ClientSideDecorations() != nullptr;
}

void MakeFrame(HWND handle, WindowRecord& window) {
    window.frame = libdecor_decorate(ClientSideDecorations(), window.surface, FrameInterface(), handle);
    libdecor_frame_set_title(window.frame, window.title.c_str());
    libdecor_frame_set_app_id(window.frame, window.appId.c_str());
    if (WindowRecord* owner = FindWindow(window.owner)) {
        if (owner->frame != nullptr) libdecor_frame_set_parent(window.frame, owner->frame);
    }
    libdecor_frame_unset_capabilities(window.frame, LIBDECOR_ACTION_FULLSCREEN);
    if ((window.style & WS_THICKFRAME) == 0) {
        libdecor_frame_unset_capabilities(window.frame, LIBDECOR_ACTION_RESIZE);
        libdecor_frame_set_min_content_size(window.frame, window.width, window.height);
        libdecor_frame_set_max_content_size(window.frame, window.width, window.height);
    }
    window.toplevel = libdecor_frame_get_xdg_toplevel(window.frame);
}

void MakeToplevel(HWND handle, WindowRecord& window) {
    Globals& connection = Connection();
    window.surface = wl_compositor_create_surface(connection.compositor);
    wl_surface_set_user_data(window.surface, handle);
    // libdecor's frame commits the surface as it is made, which maps the window
    // at its first swap: it is made when the window is shown.
    if (FramedByLibdecor(window)) return;
    window.shellSurface = xdg_wm_base_get_xdg_surface(connection.shell, window.surface);
    xdg_surface_add_listener(window.shellSurface, &surfaceListener, handle);
    window.toplevel = xdg_surface_get_toplevel(window.shellSurface);
    xdg_toplevel_add_listener(window.toplevel, &toplevelListener, handle);
    xdg_toplevel_set_title(window.toplevel, window.title.c_str());
    xdg_toplevel_set_app_id(window.toplevel, window.appId.c_str());
    if (WindowRecord* owner = FindWindow(window.owner)) xdg_toplevel_set_parent(window.toplevel, owner->toplevel);
    // A window without a sizing frame keeps its size, as Win32's does.
    if ((window.style & WS_THICKFRAME) == 0 && (window.style & WS_POPUP) == 0) {
        xdg_toplevel_set_min_size(window.toplevel, window.width, window.height);
        xdg_toplevel_set_max_size(window.toplevel, window.width, window.height);
    }
    if (connection.decorations != nullptr) {
        window.decoration =
            zxdg_decoration_manager_v1_get_toplevel_decoration(connection.decorations, window.toplevel);
        // A popup has no frame; the layer draws none, so "client side" means none.
        zxdg_toplevel_decoration_v1_set_mode(window.decoration, (window.style & WS_POPUP) != 0
                                                                    ? ZXDG_TOPLEVEL_DECORATION_V1_MODE_CLIENT_SIDE
                                                                    : ZXDG_TOPLEVEL_DECORATION_V1_MODE_SERVER_SIDE);
    }
}

void DestroyToplevel(WindowRecord& window) {
    ForgetSurfaceForSaver(window.surface);
    if (window.viewport != nullptr) wp_viewport_destroy(window.viewport);
    if (window.decoration != nullptr) zxdg_toplevel_decoration_v1_destroy(window.decoration);
    if (window.frame != nullptr) {
        libdecor_frame_unref(window.frame);  // its toplevel with it
        window.toplevel = nullptr;
    }
    if (window.toplevel != nullptr) xdg_toplevel_destroy(window.toplevel);
    if (window.shellSurface != nullptr) xdg_surface_destroy(window.shellSurface);
    if (window.surface != nullptr) wl_surface_destroy(window.surface);
    window.viewport = nullptr;
    window.decoration = nullptr;
    window.frame = nullptr;
    window.toplevel = nullptr;
    window.shellSurface = nullptr;
    window.surface = nullptr;
}

// Takes the window out of the layer: what DestroyWindow does after its messages,
// and what a refused creation does.
void Bury(HWND handle) {
    auto found = windows.find(HandleValue(handle) - windowBase);
    if (found == windows.end()) return;
    WindowRecord& window = found->second;
    ReleaseWindowGl(window);
    DestroyToplevel(window);
    auto windowClass = classes.find(window.classKey);
    if (windowClass != classes.end()) windowClass->second.liveWindows -= 1;
    if (activeWindow == handle) activeWindow = nullptr;
    if (focusWindow == handle) {
        focusWindow = nullptr;
        StopKeyRepeat();
    }
    windows.erase(found);
    ForgetQueuedMessages(handle);
    if (Connected()) wl_display_flush(Connection().display);
}

// The messages Win32 sends inside CreateWindowExW; false when the procedure
// refused the creation.
bool SendCreationMessages(HWND handle) {
    if (SendToWindow(handle, WM_NCCREATE, 0, 0) == 0) {
        SendToWindow(handle, WM_NCDESTROY, 0, 0);
        return false;
    }
    if (SendToWindow(handle, WM_CREATE, 0, 0) == -1) {
        SendToWindow(handle, WM_NCDESTROY, 0, 0);  // alone, as Win32 has it: the window was never created
        return false;
    }
    WindowRecord* window = FindWindow(handle);
    if (window != nullptr && !window->needsSize) SendSizeAndPlace(handle);
    return FindWindow(handle) != nullptr;
}

std::vector<HWND> OwnedBy(HWND owner) {
    std::vector<HWND> owned;
    for (const auto& entry : windows) {
        if (entry.second.owner == owner) owned.push_back(HandleOf(entry.first));
    }
    return owned;
}

// The first commit without a buffer asks the compositor for its configure; nothing
// may be drawn before it is acknowledged.
void MapAndAwaitConfigure(HWND handle, WindowRecord& window) {
    const OutputMode mode = FullscreenMode();
    window.fullscreen = mode.width != 0 && (window.style & WS_POPUP) != 0;
    if (window.fullscreen) {
        xdg_toplevel_set_fullscreen(window.toplevel, Connection().output);
        if (Connection().viewporter != nullptr && window.viewport == nullptr) {
            window.viewport = wp_viewporter_get_viewport(Connection().viewporter, window.surface);
        }
    }
    if (FramedByLibdecor(window)) {
        if (window.frame == nullptr) MakeFrame(handle, window);
        libdecor_frame_map(window.frame);
    } else {
        wl_surface_commit(window.surface);
    }
    const auto deadline = Clock::now() + firstConfigureLimit;
    while (FindWindow(handle) != nullptr && !FindWindow(handle)->configured && Clock::now() < deadline) {
        PumpEvents(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()));
    }
    WindowRecord* shown = FindWindow(handle);
    if (shown == nullptr) return;
    if (shown->fullscreen) {
        ScaleFullscreenBuffer(*shown);
    } else if (shown->configuredWidth > 0 && shown->configuredHeight > 0) {
        shown->width = shown->configuredWidth;
        shown->height = shown->configuredHeight;
        if (shown->eglWindow != nullptr) wl_egl_window_resize(shown->eglWindow, shown->width, shown->height, 0, 0);
    }
}

void Unmap(WindowRecord& window) {
    wl_surface_attach(window.surface, nullptr, 0, 0);
    wl_surface_commit(window.surface);
    window.configured = false;
    if (window.frame != nullptr) {
        // An unmapped toplevel starts again from its first configure; libdecor's
        // frame knows no such return, so the window gets a new one when shown.
        libdecor_frame_unref(window.frame);
        window.frame = nullptr;
        window.toplevel = nullptr;
    }
    if (window.fullscreen) xdg_toplevel_unset_fullscreen(window.toplevel);
    window.fullscreen = false;
}

}  // namespace

HINSTANCE ModuleInstance() { return MakeHandle<HINSTANCE>(0x400000); }

std::u16string LowerCase(std::u16string_view text) {
    std::u16string lower(text);
    for (char16_t& unit : lower) {
        if (unit >= u'A' && unit <= u'Z') unit = static_cast<char16_t>(unit - u'A' + u'a');
    }
    return lower;
}

int BoundedDimension(int value) { return std::clamp(value, 1, largestDimension); }

WindowRecord* FindWindow(HWND handle) {
    const std::uintptr_t value = HandleValue(handle);
    if (value < windowBase) return nullptr;
    auto found = windows.find(value - windowBase);
    return found != windows.end() ? &found->second : nullptr;
}

HWND WindowOfSurface(wl_surface* surface) {
    for (auto& entry : windows) {
        if (entry.second.surface == surface && surface != nullptr) return HandleOf(entry.first);
    }
    return nullptr;
}

HWND NewestLiveWindow() { return windows.empty() ? nullptr : HandleOf(windows.rbegin()->first); }

std::vector<HWND> LiveWindows() {
    std::vector<HWND> live;
    for (const auto& entry : windows) live.push_back(HandleOf(entry.first));
    return live;
}

LRESULT SendToWindow(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
    WindowRecord* window = FindWindow(handle);
    if (window == nullptr || window->procedure == nullptr) return 0;
    // The record may move or go while the procedure runs: nothing of it is kept.
    return window->procedure(handle, message, wParam, lParam);
}

HWND ActiveWindow() { return activeWindow; }
HWND FocusWindow() { return focusWindow; }

void Activate(HWND handle) {
    if (activeWindow == handle || FindWindow(handle) == nullptr) return;
    HWND previous = activeWindow;
    activeWindow = handle;
    if (FindWindow(previous) != nullptr) SendToWindow(previous, WM_ACTIVATE, ActivationState(WA_INACTIVE), 0);
    SendToWindow(handle, WM_ACTIVATE, ActivationState(WA_ACTIVE), 0);
}

void Suspend(HWND handle) {
    if (FindWindow(handle) == nullptr) return;
    if (activeWindow == handle) {
        activeWindow = nullptr;
        SendToWindow(handle, WM_ACTIVATE, static_cast<WPARAM>(MAKELPARAM(WA_INACTIVE, 1)), 0);  // the high word: minimised
    }
    if (focusWindow == handle) {
        focusWindow = nullptr;
        StopKeyRepeat();
        SendToWindow(handle, WM_KILLFOCUS, 0, 0);
    }
    SendToWindow(handle, WM_SIZE, SIZE_MINIMIZED, 0);
}

void Resume(HWND handle) {
    WindowRecord* window = FindWindow(handle);
    if (window == nullptr) return;
    SendToWindow(handle, WM_SIZE, SIZE_RESTORED, SizeParameter(window->width, window->height));
    // The keyboard may have stayed on the surface all along: the window is active again.
    if (KeyboardWindow() == handle) {
        Activate(handle);
        MoveFocus(handle);
    }
}

void Deactivate(HWND handle) {
    if (activeWindow == handle && handle != nullptr) {
        activeWindow = nullptr;
        SendToWindow(handle, WM_ACTIVATE, ActivationState(WA_INACTIVE), 0);
    }
    if (focusWindow == handle && handle != nullptr) {
        focusWindow = nullptr;
        StopKeyRepeat();
        SendToWindow(handle, WM_KILLFOCUS, 0, 0);
    }
}

void MoveFocus(HWND handle) {
    if (focusWindow == handle) return;
    if (handle != nullptr && FindWindow(handle) == nullptr) return;  // destroyed by a procedure meanwhile
    HWND previous = focusWindow;
    focusWindow = handle;
    if (FindWindow(previous) != nullptr) SendToWindow(previous, WM_KILLFOCUS, HandleValue(handle), 0);
    if (handle != nullptr) SendToWindow(handle, WM_SETFOCUS, HandleValue(previous), 0);
}

HINSTANCE GetModuleHandleW(LPCWSTR moduleName) { return moduleName == nullptr ? ModuleInstance() : nullptr; }

ATOM RegisterClassW(const WNDCLASSW* windowClass) {
    // A class without a window procedure registers (its windows would crash on
    // their first message); a name is 1 to 255 characters, an atom's length.
    if (windowClass == nullptr || windowClass->lpszClassName == nullptr || IS_INTRESOURCE(windowClass->lpszClassName) ||
        windowClass->cbClsExtra < 0 || windowClass->cbWndExtra < 0) {
        return 0;
    }
    const std::u16string name(windowClass->lpszClassName);
    if (name.empty() || name.size() > longestClassName) return 0;
    const std::u16string key = LowerCase(name);
    if (classes.count(key) != 0) return 0;  // the name is taken, whatever its case
    classes[key] = WindowClass{name, windowClass->lpfnWndProc, InstanceOrModule(windowClass->hInstance),
                               windowClass->style, 0};
    return nextAtom++;
}

BOOL UnregisterClassW(LPCWSTR className, HINSTANCE instance) {
    if (className == nullptr || IS_INTRESOURCE(className)) return FALSE;
    auto found = classes.find(LowerCase(className));
    if (found == classes.end() || found->second.instance != InstanceOrModule(instance) ||
        found->second.liveWindows > 0) {
        return FALSE;
    }
    classes.erase(found);
    return TRUE;
}

HICON LoadIconW(HINSTANCE instance, LPCWSTR name) {
    const bool systemIcon = instance == nullptr && IS_INTRESOURCE(name) && KnownSystemIcon(HandleValue(name));
    return systemIcon ? MakeHandle<HICON>(iconBase + HandleValue(name) - 32511) : nullptr;
}

HCURSOR LoadCursorW(HINSTANCE instance, LPCWSTR name) {
    const bool systemCursor = instance == nullptr && IS_INTRESOURCE(name) && KnownSystemCursor(HandleValue(name));
    return systemCursor ? MakeHandle<HCURSOR>(cursorBase + HandleValue(name) - 32511) : nullptr;
}

// The compositor draws the frame outside the surface, which is the client area.
BOOL AdjustWindowRectEx(RECT* rect, DWORD, BOOL, DWORD) { return rect != nullptr ? TRUE : FALSE; }

HWND CreateWindowExW(DWORD, LPCWSTR className, LPCWSTR title, DWORD style, int x, int y, int width, int height,
                     HWND parent, HMENU, HINSTANCE instance, void*) {
    if (!Connected() || className == nullptr || IS_INTRESOURCE(className) || width < 0 || height < 0 ||
        (parent != nullptr && FindWindow(parent) == nullptr)) {
        return nullptr;
    }
    auto windowClass = classes.find(LowerCase(className));
    if (windowClass == classes.end() || windowClass->second.instance != InstanceOrModule(instance)) return nullptr;
    const std::uintptr_t number = nextWindow++;
    HWND handle = HandleOf(number);
    WindowRecord& window = windows[number];
    window.classKey = windowClass->first;
    window.procedure = windowClass->second.procedure;
    window.style = style;
    window.x = x;
    window.y = y;
    window.width = BoundedDimension(width);
    window.height = BoundedDimension(height);
    window.owner = parent;
    window.title = decisions::Utf16ToUtf8(title);
    window.appId = decisions::Utf16ToUtf8(windowClass->second.name.c_str());
    window.needsSize = SizedWhenShown(style);
    windowClass->second.liveWindows += 1;
    MakeToplevel(handle, window);
    if (!SendCreationMessages(handle)) {
        Bury(handle);
        return nullptr;
    }
    return handle;
}

BOOL DestroyWindow(HWND handle) {
    if (FindWindow(handle) == nullptr) return FALSE;
    // Owned windows go first, as Win32 destroys them with their owner.
    for (HWND owned : OwnedBy(handle)) wayland::DestroyWindow(owned);
    if (FindWindow(handle) == nullptr) return TRUE;  // an owned window's procedure destroyed its owner
    if (activeWindow == handle) {
        activeWindow = nullptr;
        SendToWindow(handle, WM_ACTIVATE, ActivationState(WA_INACTIVE), 0);
    }
    if (focusWindow == handle) {
        focusWindow = nullptr;
        StopKeyRepeat();
        SendToWindow(handle, WM_KILLFOCUS, 0, 0);
    }
    SendToWindow(handle, WM_DESTROY, 0, 0);
    SendToWindow(handle, WM_NCDESTROY, 0, 0);
    Bury(handle);
    return TRUE;
}

BOOL ShowWindow(HWND handle, int command) {
    WindowRecord* window = FindWindow(handle);
    if (window == nullptr) return FALSE;
    const BOOL wasVisible = window->visible ? TRUE : FALSE;
    if (command == SW_HIDE) {
        if (!wasVisible) return FALSE;
        window->visible = false;
        SendToWindow(handle, WM_SHOWWINDOW, FALSE, 0);
        if (WindowRecord* hidden = FindWindow(handle)) Unmap(*hidden);
        Deactivate(handle);
        return TRUE;
    }
    // The procedure may destroy its window in any message sent here: the call then
    // ends, with nothing more sent.
    if (!wasVisible) {
        window->visible = true;
        SendToWindow(handle, WM_SHOWWINDOW, TRUE, 0);
        WindowRecord* shown = FindWindow(handle);
        if (shown == nullptr) return FALSE;
        MapAndAwaitConfigure(handle, *shown);
    }
    Activate(handle);
    MoveFocus(handle);
    window = FindWindow(handle);
    if (window == nullptr) return FALSE;
    if (window->needsSize) {
        window->needsSize = false;
        SendSizeAndPlace(handle);
    }
    return wasVisible;
}

// The activation brings the focus with it, as on Win32; a window its procedure
// destroys meanwhile gets nothing more, and the call succeeds all the same.
BOOL SetForegroundWindow(HWND handle) {
    if (FindWindow(handle) == nullptr) return FALSE;
    Activate(handle);
    MoveFocus(handle);
    return TRUE;
}

// Win32 activates the top-level window it gives the focus to; when the procedure
// destroys its window on the way, SetFocus gives up with no result.
HWND SetFocus(HWND handle) {
    const HWND previous = focusWindow;
    if (handle == nullptr) {
        MoveFocus(nullptr);
        return previous;
    }
    if (FindWindow(handle) == nullptr) return nullptr;
    Activate(handle);
    MoveFocus(handle);
    return FindWindow(handle) != nullptr ? previous : nullptr;
}

int CursorCount() { return cursorCount; }

int ShowCursor(BOOL show) {
    cursorCount += show ? 1 : -1;
    CursorCountChanged();
    return cursorCount;
}

LRESULT DefWindowProcW(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_NCCREATE: return TRUE;
        case WM_CLOSE: wayland::DestroyWindow(handle); return 0;
        case WM_SYSKEYDOWN:
            // Alt+F4 only when the key data says Alt is down; the close command is
            // posted, not sent.
            if (wParam == VK_F4 && (lParam & altDown) != 0 && FindWindow(handle) != nullptr) {
                Post(QueuedMessage{handle, WM_SYSCOMMAND, SC_CLOSE, 0});
            }
            return 0;
        case WM_SYSCOMMAND:
            // The window system looks only at the command's upper twelve bits.
            if ((wParam & 0xFFF0) == SC_CLOSE) SendToWindow(handle, WM_CLOSE, 0, 0);
            if ((wParam & 0xFFF0) == SC_SCREENSAVE || (wParam & 0xFFF0) == SC_MONITORPOWER) {
                ScreenSaverCommandPassedOn();
            }
            return 0;
        default: return 0;
    }
}

}  // namespace wayland
