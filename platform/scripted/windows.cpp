// Classes, windows, activation and focus, and the default window procedure.
#include <cfenv>

#include "platform/scripted/scripted_state.h"
#include "platform/win32_model/default_procedure.h"
#include "platform/win32_model/focus.h"
#include "platform/win32_model/system_resources.h"

namespace scripted {
namespace {

// The frame Win32 puts around a client area, from the system metrics: a sizing
// border (or a thin fixed one under a caption without it) with its padding, and
// the caption above.
RECT FrameOf(DWORD style, BOOL hasMenu) {
    // With WS_OVERLAPPEDWINDOW the border is 4 + 4 = 8 on each side and the top is 8 + 23 = 31, or
    // 31 + 20 = 51 with a menu.
    const SystemMetrics& metrics = systemMetrics;
    RECT frame{0, 0, 0, 0};
    LONG border = 0;
    if (style & WS_THICKFRAME) {
        border = metrics.sizeFrameWidth + metrics.paddedBorder;
    } else if ((style & WS_CAPTION) != 0) {
        // WS_CAPTION is two bits, WS_BORDER and WS_DLGFRAME. Either one is enough for the thin
        // border of 3 + 4 = 7, while the caption's height below needs both. A style with neither
        // these bits nor WS_THICKFRAME, such as plain WS_POPUP, keeps a border of 0.
        border = metrics.fixedFrameWidth + metrics.paddedBorder;
    }
    frame.left = frame.right = frame.bottom = frame.top = border;
    if ((style & WS_CAPTION) == WS_CAPTION) {
        frame.top += metrics.captionHeight;
    }
    if (hasMenu) {
        frame.top += metrics.menuHeight;
    }
    return frame;
}

// The frame stays as it is; the window grows or shrinks around the new client area.
void ResizeClientArea(Window& window, LPARAM clientSize) {
    // The size comes packed as WM_SIZE packs it, width in the low word and height in the high one.
    // For a WS_OVERLAPPEDWINDOW window, 800 by 600 gives an outer size of 800 + 8 + 8 = 816 by 600
    // + 31 + 8 = 639. Window keeps no menu, so the frame is taken without one here, and ClientSize
    // must do the same to get the same size back.
    const RECT frame = FrameOf(window.style, FALSE);
    window.width = LOWORD(clientSize) + frame.left + frame.right;
    window.height = HIWORD(clientSize) + frame.top + frame.bottom;
}

// Screen position of the client area's top-left corner, packed as WM_MOVE carries it: a
// WS_OVERLAPPEDWINDOW window at (100, 50) gives (108, 81). The casts keep the low 16 bits, so a
// negative coordinate travels as a signed 16-bit value.
LPARAM ClientOrigin(const Window& window) {
    const RECT frame = FrameOf(window.style, FALSE);
    return MAKELPARAM(static_cast<WORD>(window.x + frame.left), static_cast<WORD>(window.y + frame.top));
}

// Win32 sends the first WM_SIZE and WM_MOVE of a window that is neither a popup
// nor a child when it is first shown, and those of any other inside CreateWindowExW.
bool SizedWhenShown(DWORD style) { return (style & (WS_POPUP | WS_CHILD)) == 0; }

// The window is looked up again after WM_SIZE because its procedure may have destroyed it. The
// origin is worked out only then, so WM_MOVE reports the position as that message left it.
void SendSizeAndPlace(HWND handle, LPARAM clientSize) {
    SendToWindow(handle, WM_SIZE, SIZE_RESTORED, clientSize);
    if (Window* window = FindWindow(handle)) {
        SendToWindow(handle, WM_MOVE, 0, ClientOrigin(*window));
    }
}

// Builds the wParam of WM_ACTIVATE: the WA_ value in the low word, the minimised flag in the high
// word. WA_ACTIVE for a minimised window gives 0x10001.
WPARAM ActivationState(WORD state, const Window& window) {
    return static_cast<WPARAM>(MAKELPARAM(state, window.minimised ? 1 : 0));
}

// A window procedure may destroy its window inside any message it is sent, so the
// functions that send one look the window up again afterwards and stop when it has
// gone (false); Bury takes the activation and the focus with it.
bool MoveFocus(HWND window) {
    PlatformState& state = State();
    if (state.focusWindow == window) {
        return true;
    }
    HWND previous = state.focusWindow;
    // The new focus is in force before either message goes out. A procedure that asks during
    // WM_KILLFOCUS sees the new window, and a nested request for the same window returns at once
    // instead of sending the messages again.
    state.focusWindow = window;
    if (FindWindow(previous) != nullptr) {
        SendToWindow(previous, WM_KILLFOCUS, HandleValue(window), 0);
    }
    // A null window means the focus is taken away and given to none; there is nobody to tell and
    // nothing that could have vanished, so this counts as success.
    if (window == nullptr) {
        return true;
    }
    SendToWindow(window, WM_SETFOCUS, HandleValue(previous), 0);
    return FindWindow(window) != nullptr;
}

// As on Win32, the window the activation moves to takes the focus too, unless its
// procedure has given the activation away meanwhile.
bool Activate(HWND window) {
    PlatformState& state = State();
    // An already active window gets no messages, and its focus is not touched either. A caller
    // that needs the focus as well must call MoveFocus itself, as ShowWindow does.
    if (state.activeWindow == window) {
        return true;
    }
    HWND previous = state.activeWindow;
    state.activeWindow = window;
    if (Window* old = FindWindow(previous)) {
        SendToWindow(previous, WM_ACTIVATE, ActivationState(WA_INACTIVE, *old), 0);
    }
    // The WM_ACTIVATE sent to the previous window may have run code that destroyed the new one. A
    // null window also ends here with false, after the old one has been deactivated.
    Window* activated = FindWindow(window);
    if (activated == nullptr) {
        return false;
    }
    SendToWindow(window, WM_ACTIVATE, ActivationState(WA_ACTIVE, *activated), 0);
    if (FindWindow(window) == nullptr) {
        return false;
    }
    // True means that the window still exists, not that it is active: when its procedure has
    // passed the activation on, the focus is left alone and the answer is still true.
    return state.activeWindow != window || MoveFocus(window);
}

// Takes the window out of the window system: what DestroyWindow does after its
// messages, and what a failed creation does.
void Bury(HWND handle) {
    // The handle must be that of a live window, as the lookup is not checked. Both callers set
    // beingDestroyed first, which keeps a nested DestroyWindow from burying the window before they
    // do.
    PlatformState& state = State();
    Window* window = FindWindow(handle);
    // The entry stays in the map, only marked dead, so its number is not reused and FindWindow
    // answers null for the old handle.
    window->alive = false;
    // Balances the increment in CreateWindowExW, so each window must be buried exactly once.
    window->windowClass->liveWindows -= 1;
    state.posted.Forget(handle);
    for (auto& entry : state.deviceContexts) {
        if (entry.second.window == handle) {
            entry.second.alive = false;  // a window's device contexts go with it
        }
    }
    // DestroyWindow has already cleared these before its last messages, but a procedure may have
    // taken the activation or the focus back while handling them, and a refused window may hold
    // them too.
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

// A window its procedure refused (FALSE from WM_NCCREATE, -1 from WM_CREATE) gets
// WM_NCDESTROY alone, as under Wine: it was never made, so it is not destroyed.
void EndRefusedWindow(HWND handle) {
    FindWindow(handle)->beingDestroyed = true;  // a DestroyWindow from the procedure now fails
    SendToWindow(handle, WM_NCDESTROY, 0, 0);
    Bury(handle);
}

// The messages Win32 sends inside CreateWindowExW; false when the window is not
// there at the end, refused or destroyed by its procedure.
bool SendCreationMessages(HWND handle) {
    // Zero from WM_NCCREATE refuses the window and skips WM_CREATE, whereas WM_CREATE refuses only
    // with -1, so a procedure that answers 0 there lets the creation go on.
    bool refused = SendToWindow(handle, WM_NCCREATE, 0, 0) == 0;
    if (!refused && FindWindow(handle) != nullptr) {
        refused = SendToWindow(handle, WM_CREATE, 0, 0) == -1;
    }
    // This test has to come before the one for refusal: a procedure may destroy its window and
    // also answer with a refusal, and EndRefusedWindow needs a live window.
    if (FindWindow(handle) == nullptr) {
        return false;
    }
    if (refused) {
        EndRefusedWindow(handle);
        return false;
    }
    // The loop runs over a copy, since a procedure called from it may lead to changes in the
    // scripted list. If the window is destroyed halfway, SendToWindow drops the remaining
    // messages.
    for (const QueuedMessage& queued : std::vector<QueuedMessage>(State().createMessages)) {
        SendToWindow(handle, queued.message, queued.wParam, queued.lParam);
    }
    Window* window = FindWindow(handle);
    // A popup or child has needsSize false from the start and is sized here; for a framed window
    // ShowWindow does it later.
    if (window != nullptr && !window->needsSize) {
        SendSizeAndPlace(handle, ClientSize(*window));
    }
    return FindWindow(handle) != nullptr;
}

// Answers handles rather than pointers because DestroyWindow runs window procedures between one
// owned window and the next, and any of them may already be dead when its turn comes. The order is
// that of creation.
std::vector<HWND> OwnedBy(HWND owner) {
    std::vector<HWND> owned;
    for (const auto& entry : State().windows) {
        if (entry.second.alive && entry.second.owner == owner) {
            owned.push_back(MakeHandle<HWND>(windowBase + entry.first));
        }
    }
    return owned;
}

// The liveness test also turns away a null handle, which in the queue would stand for the newest
// live window.
bool PostToLiveWindow(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
    return FindWindow(handle) != nullptr && State().posted.Post(handle, message, wParam, lParam);
}

// The members are filled by position, so their order must follow that of FocusCalls. The lambdas
// capture nothing and fetch State() at each call.
constexpr win32_model::FocusCalls focusCalls = {
    [] { return State().focusWindow; },
    [](HWND handle) { return FindWindow(handle) != nullptr; },
    Activate,
    MoveFocus,
};

// The default procedure's calls are the layer's own, recorded as nested calls where
// the program's would be.
constexpr win32_model::DefaultProcedureCalls defaultProcedureCalls = {
    ::DestroyWindow,
    SendToWindow,
    PostToLiveWindow,
    [](WPARAM, LPARAM) { State().screenSaverStarts += 1; },
};

}  // namespace

// The inverse of ResizeClientArea: 816 by 639 with a WS_OVERLAPPEDWINDOW frame gives 800 by 600. A
// window smaller than its frame reports 0; without the clamp a width of 10 - 16 = -6 would become
// 65530 in the 16-bit word.
LPARAM ClientSize(const Window& window) {
    const RECT frame = FrameOf(window.style, FALSE);
    const int width = window.width - frame.left - frame.right;
    const int height = window.height - frame.top - frame.bottom;
    return MAKELPARAM(static_cast<WORD>(width < 0 ? 0 : width), static_cast<WORD>(height < 0 ? 0 : height));
}

// A null handle wraps round in the unsigned subtraction to a huge key that no window has, so
// callers may pass null freely. The pointer survives the creation of other windows, as std::map
// does not move its elements, but after a message has been sent the window behind it may be dead.
Window* FindWindow(HWND handle) {
    auto found = State().windows.find(HandleValue(handle) - windowBase);
    return found != State().windows.end() && found->second.alive ? &found->second : nullptr;
}

// Window numbers only grow and the map is sorted by them, so the first live entry from the end is
// the newest.
HWND NewestLiveWindow() {
    const auto& windows = State().windows;
    for (auto entry = windows.rbegin(); entry != windows.rend(); ++entry) {
        if (entry->second.alive) {
            return MakeHandle<HWND>(windowBase + entry->first);
        }
    }
    return nullptr;
}

// A dead or null window gets nothing: the answer is 0 and no delivery is recorded.
LRESULT SendToWindow(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
    Window* window = FindWindow(handle);
    if (window == nullptr) {
        return 0;
    }
    PlatformState& state = State();
    // The record is added before the procedure runs, so an outer message stands ahead of those
    // sent while it is handled. Its position is kept instead of a reference because such nested
    // deliveries can make the vector reallocate.
    const std::size_t index = state.deliveredMessages.size();
    DeliveredMessage delivered{handle, message, wParam, lParam, 0,
                               state.callsInProgress.empty() ? std::string() : state.callsInProgress.front()};
    state.deliveredMessages.push_back(delivered);
    const LRESULT result = window->procedure(handle, message, wParam, lParam);
    state.deliveredMessages[index].result = result;
    return result;
}

// Stored in WM_SIZE's packing, which ResizeClientArea unpacks: 800 by 600 becomes 0x02580320.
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
    return call.Return(win32_model::ModuleHandle(moduleName));
}

ATOM RegisterClassW(const WNDCLASSW* windowClass) {
    CallScope call("RegisterClassW", windowClass == nullptr ? "null" : Quote(windowClass->lpszClassName));
    PlatformState& state = State();
    WindowClassRecord record;
    if (windowClass != nullptr) {
        record.fields = *windowClass;
        record.className = TextOf(windowClass->lpszClassName);
    }
    // Recorded before the forced result is looked at, so registrations that fail or are forced
    // show up too; a null argument leaves a record with empty fields.
    state.classRegistrations.push_back(record);
    auto finish = [&](ATOM atom) {
        state.classRegistrations.back().result = atom;
        return call.Return(atom);
    };
    if (call.Forced()) {
        return finish(static_cast<ATOM>(*call.Forced()));
    }
    return finish(state.classes.Register(windowClass));
}

BOOL UnregisterClassW(LPCWSTR className, HINSTANCE instance) {
    CallScope call("UnregisterClassW", Quote(className) + ", " + Describe(instance));
    if (call.Forced()) {
        return static_cast<BOOL>(*call.Forced());
    }
    return call.Return(State().classes.Unregister(className, instance));
}

HICON LoadIconW(HINSTANCE instance, LPCWSTR name) {
    CallScope call("LoadIconW", Describe(instance) + ", " + Quote(name));
    if (call.Forced()) {
        return call.ForcedHandle<HICON>();
    }
    return call.Return(win32_model::SystemIcon(instance, name));
}

HCURSOR LoadCursorW(HINSTANCE instance, LPCWSTR name) {
    CallScope call("LoadCursorW", Describe(instance) + ", " + Quote(name));
    if (call.Forced()) {
        return call.ForcedHandle<HCURSOR>();
    }
    return call.Return(win32_model::SystemCursor(instance, name));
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
    // Calls that are forced or pass a null rectangle add no record. The extended style is noted
    // but does not change the frame.
    AdjustRectRecord record{*rect, *rect, style, hasMenu, extendedStyle};
    const RECT frame = FrameOf(style, hasMenu);
    // The client rectangle grows outwards: {0, 0, 800, 600} with WS_OVERLAPPEDWINDOW and no menu
    // becomes {-8, -31, 808, 608}.
    rect->left -= frame.left;
    rect->top -= frame.top;
    rect->right += frame.right;
    rect->bottom += frame.bottom;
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
    // The index is kept because a procedure may create another window before this call ends; the
    // last record would then belong to that window, and a reference could dangle.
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
    win32_model::WindowClass* windowClass = state.classes.Find(className, instance);
    // A refused request uses up no window number and sends no message. A null parent is fine, but
    // one that is given must be alive.
    if (windowClass == nullptr || width < 0 || height < 0 || (parent != nullptr && FindWindow(parent) == nullptr)) {
        return finish(nullptr);
    }
    const std::uintptr_t id = state.nextWindow++;
    Window window;
    window.windowClass = windowClass;
    window.procedure = windowClass->fields.lpfnWndProc;
    window.style = style;
    window.extendedStyle = extendedStyle;
    window.x = x;
    window.y = y;
    window.width = width;
    window.height = height;
    window.owner = parent;
    window.ownsDeviceContext = (windowClass->fields.style & CS_OWNDC) != 0;
    window.needsSize = SizedWhenShown(style);
    // The window must be in the map and counted in its class before the first message:
    // SendToWindow finds it through the map, and a refusal leads to Bury, which lowers the count
    // again.
    state.windows[id] = window;
    windowClass->liveWindows += 1;
    HWND handle = MakeHandle<HWND>(windowBase + id);
    return finish(SendCreationMessages(handle) ? handle : nullptr);
}

BOOL DestroyWindow(HWND handle) {
    CallScope call("DestroyWindow", Describe(handle));
    if (call.Forced()) {
        return static_cast<BOOL>(*call.Forced());
    }
    Window* window = FindWindow(handle);
    // A second call for a window already on its way out answers FALSE, which stops the recursion
    // when a procedure calls DestroyWindow from WM_DESTROY.
    if (window == nullptr || window->beingDestroyed) {
        return call.Return(FALSE);
    }
    // From here a DestroyWindow from a procedure fails, so the window stays until
    // its last message.
    window->beingDestroyed = true;
    // Owned windows go first, as Win32 destroys them with their owner.
    for (HWND owned : OwnedBy(handle)) {
        // Goes through the platform call itself, so each owned window takes its own owned windows
        // with it and gets the full run of messages. One that has died meanwhile just answers
        // FALSE.
        DestroyWindow(owned);
    }
    window = FindWindow(handle);
    PlatformState& state = State();
    if (state.activeWindow == handle) {
        // Cleared before the message, so the procedure already finds its window inactive; the
        // focus below is handled the same way.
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
    // The answer is whether the window was visible before, not whether the call succeeded, so it
    // is read before any message can change it and returned on each path below.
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
    // MoveFocus is called as well because Activate leaves the focus alone when the window is
    // already active. Either one answering false means that the window was destroyed on the way.
    if (FindWindow(handle) == nullptr || !Activate(handle) || !MoveFocus(handle)) {
        return call.Return(wasVisible);
    }
    window = FindWindow(handle);
    if (window->needsSize) {
        // Cleared before the messages go out, so that a ShowWindow called from the procedure does
        // not send the first size again.
        window->needsSize = false;
        if (State().shownClientSize) {
            // The window really takes the scripted size, so that later client sizes agree with the
            // one reported: 1024 by 768 in a WS_OVERLAPPEDWINDOW frame makes it 1040 by 807
            // outside.
            ResizeClientArea(*window, *State().shownClientSize);
        }
        SendSizeAndPlace(handle, ClientSize(*window));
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
    // The outcome is not passed on: TRUE tells only that the window was alive when the call began.
    Activate(handle);
    return call.Return(TRUE);
}

HWND SetFocus(HWND handle) {
    CallScope call("SetFocus", Describe(handle));
    if (call.Forced()) {
        return call.ForcedHandle<HWND>();
    }
    return call.Return(win32_model::SetFocusBy(focusCalls, handle));
}

LRESULT DefWindowProcW(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
    CallScope call("DefWindowProcW", Describe(handle) + ", " + Hex(message) + ", " + Hex(wParam) + ", " + Hex(lParam));
    // A forced result skips the default handling altogether, so no window is destroyed and no
    // screen saver start is counted.
    if (call.Forced()) {
        return static_cast<LRESULT>(*call.Forced());
    }
    return call.Return(win32_model::DefaultWindowProcedure(defaultProcedureCalls, handle, message, wParam, lParam));
}
