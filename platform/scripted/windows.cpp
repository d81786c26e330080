// Classes, windows, activation and focus, and the default window procedure.
#include <cfenv>

#include "platform/scripted/scripted_state.h"

namespace scripted {
namespace {

bool HasFrame(DWORD style) { return (style & (WS_CAPTION | WS_THICKFRAME)) != 0; }

LPARAM ClientSize(const Window& window) {
    int width = window.width;
    int height = window.height;
    if (HasFrame(window.style)) {
        width -= 2 * frameSide;
        height -= frameTop + frameBottom;
    }
    return MAKELPARAM(static_cast<WORD>(width < 0 ? 0 : width), static_cast<WORD>(height < 0 ? 0 : height));
}

WPARAM ActivationState(WORD state, const Window& window) {
    return static_cast<WPARAM>(MAKELPARAM(state, window.minimised ? 1 : 0));
}

bool KnownSystemIcon(WORD id) { return id >= 32512 && id <= 32518; }
bool KnownSystemCursor(WORD id) { return (id >= 32512 && id <= 32516) || (id >= 32640 && id <= 32651); }

void Activate(HWND window) {
    PlatformState& state = State();
    if (state.activeWindow == window) {
        return;
    }
    HWND previous = state.activeWindow;
    state.activeWindow = window;
    if (Window* old = FindWindow(previous)) {
        SendToWindow(previous, WM_ACTIVATE, ActivationState(WA_INACTIVE, *old), 0);
    }
    SendToWindow(window, WM_ACTIVATE, ActivationState(WA_ACTIVE, *FindWindow(window)), 0);
}

void MoveFocus(HWND window) {
    PlatformState& state = State();
    if (state.focusWindow == window) {
        return;
    }
    HWND previous = state.focusWindow;
    state.focusWindow = window;
    if (FindWindow(previous) != nullptr) {
        SendToWindow(previous, WM_KILLFOCUS, HandleValue(window), 0);
    }
    if (window != nullptr) {
        SendToWindow(window, WM_SETFOCUS, HandleValue(previous), 0);
    }
}

// Takes the window out of the window system: what DestroyWindow does after its
// messages, and what a failed creation does.
void Bury(HWND handle) {
    PlatformState& state = State();
    Window* window = FindWindow(handle);
    window->alive = false;
    state.classes[window->classKey].liveWindows -= 1;
    for (auto& entry : state.deviceContexts) {
        if (entry.second.window == handle) {
            entry.second.alive = false;  // a window's device contexts go with it
        }
    }
    if (state.activeWindow == handle) {
        state.activeWindow = nullptr;
    }
    if (state.focusWindow == handle) {
        state.focusWindow = nullptr;
    }
}

std::string FormatRect(const RECT* rect) {
    if (rect == nullptr) {
        return "null";
    }
    return "{" + std::to_string(rect->left) + ", " + std::to_string(rect->top) + ", " + std::to_string(rect->right) +
           ", " + std::to_string(rect->bottom) + "}";
}

std::string FormatCreateArguments(DWORD extendedStyle, LPCWSTR className, LPCWSTR title, DWORD style, int x, int y,
                                  int width, int height, HWND parent, HMENU menu, HINSTANCE instance, void* parameter) {
    return Hex(extendedStyle) + ", " + Quote(className) + ", " + Quote(title) + ", " + Hex(style) + ", " +
           std::to_string(x) + ", " + std::to_string(y) + ", " + std::to_string(width) + ", " +
           std::to_string(height) + ", " + Describe(parent) + ", " + Describe(menu) + ", " + Describe(instance) +
           ", " + Describe(parameter);
}

// The messages Win32 sends inside CreateWindowExW; false when the procedure
// refused the creation.
bool SendCreationMessages(HWND handle) {
    if (SendToWindow(handle, WM_NCCREATE, 0, 0) == 0) {
        SendToWindow(handle, WM_NCDESTROY, 0, 0);
        return false;
    }
    if (SendToWindow(handle, WM_CREATE, 0, 0) == -1) {
        SendToWindow(handle, WM_DESTROY, 0, 0);
        SendToWindow(handle, WM_NCDESTROY, 0, 0);
        return false;
    }
    for (const QueuedMessage& queued : std::vector<QueuedMessage>(State().createMessages)) {
        SendToWindow(handle, queued.message, queued.wParam, queued.lParam);
    }
    if (Window* window = FindWindow(handle)) {
        SendToWindow(handle, WM_SIZE, SIZE_RESTORED, ClientSize(*window));
    }
    return FindWindow(handle) != nullptr;
}

}  // namespace

Window* FindWindow(HWND handle) {
    auto found = State().windows.find(HandleValue(handle) - windowBase);
    return found != State().windows.end() && found->second.alive ? &found->second : nullptr;
}

HWND NewestLiveWindow() {
    const auto& windows = State().windows;
    for (auto entry = windows.rbegin(); entry != windows.rend(); ++entry) {
        if (entry->second.alive) {
            return MakeHandle<HWND>(windowBase + entry->first);
        }
    }
    return nullptr;
}

LRESULT SendToWindow(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
    Window* window = FindWindow(handle);
    if (window == nullptr) {
        return 0;
    }
    PlatformState& state = State();
    const std::size_t index = state.deliveredMessages.size();
    DeliveredMessage delivered{handle, message, wParam, lParam, 0,
                               state.callsInProgress.empty() ? std::string() : state.callsInProgress.front()};
    state.deliveredMessages.push_back(delivered);
    const LRESULT result = window->procedure(handle, message, wParam, lParam);
    state.deliveredMessages[index].result = result;
    return result;
}

void SetShownClientSize(int width, int height) {
    State().shownClientSize = MAKELPARAM(static_cast<WORD>(width), static_cast<WORD>(height));
}

}  // namespace scripted

using namespace scripted;

HINSTANCE GetModuleHandleW(LPCWSTR moduleName) {
    CallScope call("GetModuleHandleW", Quote(moduleName));
    if (call.Forced()) {
        return call.ForcedHandle<HINSTANCE>();
    }
    return call.Return(moduleName == nullptr ? ModuleInstance() : nullptr);
}

ATOM RegisterClassW(const WNDCLASSW* windowClass) {
    CallScope call("RegisterClassW", windowClass == nullptr ? "null" : Quote(windowClass->lpszClassName));
    PlatformState& state = State();
    WindowClassRecord record;
    if (windowClass != nullptr) {
        record.fields = *windowClass;
        record.className = TextOf(windowClass->lpszClassName);
    }
    state.classRegistrations.push_back(record);
    auto finish = [&](ATOM atom) {
        state.classRegistrations.back().result = atom;
        return call.Return(atom);
    };
    if (call.Forced()) {
        return finish(static_cast<ATOM>(*call.Forced()));
    }
    if (windowClass == nullptr || windowClass->lpfnWndProc == nullptr || windowClass->lpszClassName == nullptr ||
        IS_INTRESOURCE(windowClass->lpszClassName) || windowClass->cbClsExtra < 0 || windowClass->cbWndExtra < 0) {
        return finish(0);
    }
    const std::u16string key = LowerCase(record.className);
    if (state.classes.count(key) != 0) {
        return finish(0);  // the name is taken, whatever its case
    }
    state.classes[key] = WindowClass{record.className, *windowClass, 0};
    return finish(state.nextAtom++);
}

BOOL UnregisterClassW(LPCWSTR className, HINSTANCE instance) {
    CallScope call("UnregisterClassW", Quote(className) + ", " + Describe(instance));
    if (call.Forced()) {
        return static_cast<BOOL>(*call.Forced());
    }
    if (className == nullptr || IS_INTRESOURCE(className)) {
        return call.Return(FALSE);
    }
    auto found = State().classes.find(LowerCase(className));
    if (found == State().classes.end() || found->second.fields.hInstance != instance ||
        found->second.liveWindows > 0) {
        return call.Return(FALSE);
    }
    State().classes.erase(found);
    return call.Return(TRUE);
}

HICON LoadIconW(HINSTANCE instance, LPCWSTR name) {
    CallScope call("LoadIconW", Describe(instance) + ", " + Quote(name));
    if (call.Forced()) {
        return call.ForcedHandle<HICON>();
    }
    const bool systemIcon = instance == nullptr && IS_INTRESOURCE(name) && KnownSystemIcon(HandleValue(name));
    return call.Return(systemIcon ? MakeHandle<HICON>(iconBase + HandleValue(name) - 32511) : nullptr);
}

HCURSOR LoadCursorW(HINSTANCE instance, LPCWSTR name) {
    CallScope call("LoadCursorW", Describe(instance) + ", " + Quote(name));
    if (call.Forced()) {
        return call.ForcedHandle<HCURSOR>();
    }
    const bool systemCursor = instance == nullptr && IS_INTRESOURCE(name) && KnownSystemCursor(HandleValue(name));
    return call.Return(systemCursor ? MakeHandle<HCURSOR>(cursorBase + HandleValue(name) - 32511) : nullptr);
}

BOOL AdjustWindowRectEx(RECT* rect, DWORD style, BOOL hasMenu, DWORD extendedStyle) {
    CallScope call("AdjustWindowRectEx", FormatRect(rect) + ", " + Hex(style) + ", " + std::to_string(hasMenu) + ", " +
                                             Hex(extendedStyle));
    if (call.Forced()) {
        return static_cast<BOOL>(*call.Forced());
    }
    if (rect == nullptr) {
        return call.Return(FALSE);
    }
    AdjustRectRecord record{*rect, *rect, style, hasMenu, extendedStyle};
    if (HasFrame(style)) {
        rect->left -= frameSide;
        rect->right += frameSide;
        rect->top -= frameTop;
        rect->bottom += frameBottom;
    }
    if (hasMenu) {
        rect->top -= 20;
    }
    record.after = *rect;
    State().rectAdjustments.push_back(record);
    return call.Return(TRUE);
}

HWND CreateWindowExW(DWORD extendedStyle, LPCWSTR className, LPCWSTR title, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, void* createParameter) {
    CallScope call("CreateWindowExW", FormatCreateArguments(extendedStyle, className, title, style, x, y, width, height,
                                                            parent, menu, instance, createParameter));
    PlatformState& state = State();
    state.windowCreations.push_back({extendedStyle, TextOf(className), TextOf(title), style, x, y, width, height,
                                     parent, menu, instance, createParameter, nullptr});
    const std::size_t record = state.windowCreations.size() - 1;
    auto finish = [&](HWND result) {
        State().windowCreations[record].result = result;
        return call.Return(result);
    };
    // Whatever the outcome, the call leaves another control in force, as a driver might.
    LoadFloatingPointControl(state.createWindowControl);
    std::feraiseexcept(FE_INEXACT);
    if (call.Forced()) {
        return finish(call.ForcedHandle<HWND>());
    }
    if (className == nullptr || IS_INTRESOURCE(className) || width < 0 || height < 0 ||
        (parent != nullptr && FindWindow(parent) == nullptr)) {
        return finish(nullptr);
    }
    auto windowClass = state.classes.find(LowerCase(className));
    if (windowClass == state.classes.end() || windowClass->second.fields.hInstance != instance) {
        return finish(nullptr);
    }
    const std::uintptr_t id = state.nextWindow++;
    Window window;
    window.classKey = windowClass->first;
    window.procedure = windowClass->second.fields.lpfnWndProc;
    window.style = style;
    window.extendedStyle = extendedStyle;
    window.width = width;
    window.height = height;
    state.windows[id] = window;
    windowClass->second.liveWindows += 1;
    HWND handle = MakeHandle<HWND>(windowBase + id);
    if (!SendCreationMessages(handle)) {
        if (FindWindow(handle) != nullptr) {
            Bury(handle);
        }
        return finish(nullptr);
    }
    return finish(handle);
}

BOOL DestroyWindow(HWND handle) {
    CallScope call("DestroyWindow", Describe(handle));
    if (call.Forced()) {
        return static_cast<BOOL>(*call.Forced());
    }
    Window* window = FindWindow(handle);
    if (window == nullptr) {
        return call.Return(FALSE);
    }
    PlatformState& state = State();
    if (state.activeWindow == handle) {
        state.activeWindow = nullptr;
        SendToWindow(handle, WM_ACTIVATE, ActivationState(WA_INACTIVE, *window), 0);
    }
    if (state.focusWindow == handle) {
        state.focusWindow = nullptr;
        SendToWindow(handle, WM_KILLFOCUS, 0, 0);
    }
    SendToWindow(handle, WM_DESTROY, 0, 0);
    SendToWindow(handle, WM_NCDESTROY, 0, 0);
    Bury(handle);
    return call.Return(TRUE);
}

BOOL ShowWindow(HWND handle, int command) {
    CallScope call("ShowWindow", Describe(handle) + ", " + std::to_string(command));
    if (call.Forced()) {
        return static_cast<BOOL>(*call.Forced());
    }
    Window* window = FindWindow(handle);
    if (window == nullptr) {
        return call.Return(FALSE);
    }
    const BOOL wasVisible = window->visible ? TRUE : FALSE;
    if (command == SW_HIDE) {
        if (wasVisible) {
            window->visible = false;
            SendToWindow(handle, WM_SHOWWINDOW, FALSE, 0);
        }
        return call.Return(wasVisible);
    }
    if (!wasVisible) {
        window->visible = true;
        SendToWindow(handle, WM_SHOWWINDOW, TRUE, 0);
    }
    Activate(handle);
    MoveFocus(handle);
    if (!wasVisible && FindWindow(handle) != nullptr) {
        const LPARAM clientSize = State().shownClientSize ? *State().shownClientSize : ClientSize(*FindWindow(handle));
        SendToWindow(handle, WM_SIZE, SIZE_RESTORED, clientSize);
    }
    return call.Return(wasVisible);
}

BOOL SetForegroundWindow(HWND handle) {
    CallScope call("SetForegroundWindow", Describe(handle));
    if (call.Forced()) {
        return static_cast<BOOL>(*call.Forced());
    }
    if (FindWindow(handle) == nullptr) {
        return call.Return(FALSE);
    }
    Activate(handle);
    return call.Return(TRUE);
}

HWND SetFocus(HWND handle) {
    CallScope call("SetFocus", Describe(handle));
    if (call.Forced()) {
        return call.ForcedHandle<HWND>();
    }
    if (handle != nullptr && FindWindow(handle) == nullptr) {
        return call.Return(static_cast<HWND>(nullptr));
    }
    HWND previous = State().focusWindow;
    MoveFocus(handle);
    return call.Return(previous);
}

LRESULT DefWindowProcW(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
    CallScope call("DefWindowProcW", Describe(handle) + ", " + Hex(message) + ", " + Hex(wParam) + ", " + Hex(lParam));
    if (call.Forced()) {
        return static_cast<LRESULT>(*call.Forced());
    }
    switch (message) {
        case WM_NCCREATE:
            return call.Return(static_cast<LRESULT>(TRUE));
        case WM_CLOSE:
            DestroyWindow(handle);
            return call.Return(static_cast<LRESULT>(0));
        case WM_SYSKEYDOWN:
            if (wParam == VK_F4) {  // Alt+F4
                SendToWindow(handle, WM_SYSCOMMAND, SC_CLOSE, 0);
            }
            return call.Return(static_cast<LRESULT>(0));
        case WM_SYSCOMMAND:
            // The window system looks only at the command's upper twelve bits.
            switch (wParam & 0xFFF0) {
                case SC_CLOSE:
                    SendToWindow(handle, WM_CLOSE, 0, 0);
                    break;
                case SC_SCREENSAVE:
                case SC_MONITORPOWER:
                    State().screenSaverStarts += 1;
                    break;
                default:
                    break;
            }
            return call.Return(static_cast<LRESULT>(0));
        default:
            return call.Return(static_cast<LRESULT>(0));
    }
}
