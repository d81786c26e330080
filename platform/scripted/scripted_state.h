// The scripted layer's inside: the objects it pretends the window system holds,
// and the bookkeeping every call goes through.
#pragma once

#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/handle_values.h"
#include "platform/scripted/offscreen_gl.h"
#include "platform/scripted/scripted_platform.h"
#include "platform/win32_model/posted_messages.h"
#include "platform/win32_model/window_classes.h"

namespace scripted {

struct Window {
    win32_model::WindowClass* windowClass = nullptr;
    WNDPROC procedure = nullptr;
    DWORD style = 0;
    DWORD extendedStyle = 0;
    int x = 0, y = 0;
    int width = 0, height = 0;  // outer frame
    int pixelFormat = 0;        // 0 until SetPixelFormat; then fixed for the window's life
    HWND owner = nullptr;
    bool ownsDeviceContext = false;  // its class has CS_OWNDC
    HDC ownDeviceContext = nullptr;  // made by the first GetDC
    bool needsSize = false;          // WM_SIZE and WM_MOVE wait for the first showing
    bool alive = true;
    bool beingDestroyed = false;     // inside DestroyWindow, or its creation refused
    bool visible = false;
    bool minimised = false;
};

struct DeviceContext {
    HWND window = nullptr;
    bool alive = true;
    bool ownedByWindow = false;  // a CS_OWNDC window's own
};

struct RenderContext {
    HWND window = nullptr;  // whose pixel format it was made for
    int pixelFormat = 0;
    std::unique_ptr<OffscreenGlContext> gl;
};

struct QueuedMessage {
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    HWND window = nullptr;  // null: the newest live window when it is taken
    std::optional<bool> minimised;  // the window's new state, set just before delivery
    bool clientSize = false;        // lParam is the window's client size when delivered
};

struct ResultRule {
    int occurrence = everyCall;
    std::intptr_t result = 0;
};

struct PlatformState {
    // Records
    std::vector<CallRecord> calls;
    std::vector<WindowClassRecord> classRegistrations;
    std::vector<CreateWindowRecord> windowCreations;
    std::vector<AdjustRectRecord> rectAdjustments;
    std::vector<DisplayChangeRecord> displayChanges;
    std::vector<PixelFormatRecord> pixelFormatCalls;
    std::vector<MessageBoxRecord> messageBoxes;
    std::vector<DeliveredMessage> deliveredMessages;
    std::vector<SwapRecord> swaps;
    std::map<std::string, int> callCounts;
    int screenSaverStarts = 0;
    int depth = 0;
    std::vector<std::string> callsInProgress;

    // Scripts
    std::map<std::string, std::vector<ResultRule>> resultRules;
    std::optional<LONG> displayRefusal;
    std::deque<int> messageBoxAnswers;
    std::vector<KeyStroke> boxStrokes;
    std::vector<QueuedMessage> boxMessages;
    std::vector<QueuedMessage> createMessages;
    std::optional<LPARAM> shownClientSize;
    std::function<void(int)> passHook;
    int passLimit = 2000;
    int passes = 0;
    FloatingPointControl createWindowControl{0x027F, 0x1F80 | 0x6000};  // 53-bit, rounding toward zero

    // The window system
    win32_model::WindowClasses classes;
    std::map<std::uintptr_t, Window> windows;
    std::map<std::uintptr_t, DeviceContext> deviceContexts;
    std::map<std::uintptr_t, RenderContext> renderContexts;
    std::uintptr_t nextWindow = 1, nextDeviceContext = 1, nextRenderContext = 1;
    HWND activeWindow = nullptr;
    HWND focusWindow = nullptr;
    HGLRC currentContext = nullptr;
    // A message posted with no window is for the newest live window when it is taken.
    win32_model::PostedMessages<> posted;
    std::deque<QueuedMessage> sent;
    DisplayMode desktopMode{1920, 1080, 32};
    DisplayMode currentMode{1920, 1080, 32};
    int cursorCounter = 0;
    std::set<WPARAM> keysHeld;  // by virtual key: the thread's key state
    LONGLONG clockCount = clockCountAtReset;
};

PlatformState& State();

// Handles are small numbers in ranges of their own, so that one kind can never be
// taken for another and a dead handle is never handed out again before Reset.
constexpr std::uintptr_t windowBase = 0x10000;
constexpr std::uintptr_t deviceContextBase = 0x20000;
constexpr std::uintptr_t renderContextBase = 0x30000;
constexpr int pixelFormatCount = 3;
constexpr int chosenPixelFormat = 2;

Window* FindWindow(HWND window);  // null when dead or never made
// The client area's size as WM_SIZE words it: the window less its frame.
LPARAM ClientSize(const Window& window);
DeviceContext* FindDeviceContext(HDC deviceContext);
RenderContext* FindRenderContext(HGLRC renderContext);
HWND NewestLiveWindow();

// Runs the window's procedure as Win32's SendMessage would, and records it.
LRESULT SendToWindow(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

std::u16string TextOf(LPCWSTR text);  // empty for null or a number (an atom)
std::string Quote(LPCWSTR text);
std::string Describe(const void* handle);

// Brackets one platform call: records it on entry, keeps the nesting depth, and
// tells whether the test has forced its result.
class CallScope {
public:
    CallScope(const char* name, std::string arguments);
    ~CallScope();
    CallScope(const CallScope&) = delete;
    CallScope& operator=(const CallScope&) = delete;

    const std::optional<std::intptr_t>& Forced() const { return forced_; }
    template <typename Handle>
    Handle ForcedHandle() const {
        return MakeHandle<Handle>(static_cast<std::uintptr_t>(*forced_));
    }
    std::size_t Index() const { return index_; }

    template <typename Value>
    Value Return(Value value) {
        if constexpr (std::is_pointer_v<Value>) {
            State().calls[index_].result = Describe(value);
        } else {
            State().calls[index_].result = std::to_string(value);
        }
        return value;
    }

private:
    std::size_t index_;
    std::optional<std::intptr_t> forced_;
};

}  // namespace scripted
