// The scripted layer's bookkeeping: recording calls, forced results, Reset, and the
// read-back side of the test interface.
#include <cfenv>
#include <cstdio>

#include <GL/gl.h>

#include "platform/scripted/scripted_state.h"
#include "platform/decisions/utf16_text.h"
#include "platform/win32_model/system_resources.h"

namespace scripted {
namespace {

// The control the process started with, put back by Reset so that one test's
// floating-point settings never leak into the next.
const FloatingPointControl processStartControl = ReadFloatingPointControl();

// A rule for this exact occurrence wins over one for everyCall, whichever was added first. With
// GetDC ruled to give 5 on everyCall and 0 on occurrence 2, the calls give 5, 0, 5. Between two
// rules for the same occurrence the earlier one holds.
std::optional<std::intptr_t> ForcedResult(const std::string& name, int occurrence) {
    auto rules = State().resultRules.find(name);
    if (rules == State().resultRules.end()) {
        return std::nullopt;
    }
    for (const ResultRule& rule : rules->second) {
        if (rule.occurrence == occurrence) {
            return rule.result;
        }
    }
    for (const ResultRule& rule : rules->second) {
        if (rule.occurrence == everyCall) {
            return rule.result;
        }
    }
    return std::nullopt;
}

}  // namespace

PlatformState& State() {
    static PlatformState state;
    return state;
}

// Call this with no CallScope open: the state is replaced whole, so a scope ending afterwards
// would pop its name from a list that no longer holds it.
void Reset() {
    OffscreenGlContext::ReleaseCurrent();
    State() = PlatformState{};  // destroys every offscreen context still alive
    LoadFloatingPointControl(processStartControl);
}

HINSTANCE ModuleInstance() { return win32_model::ModuleHandle(nullptr); }

// The floating-point control, the pending exceptions and the viewport are read on entry, so the
// record shows what the program had set when it made the call. The viewport is asked for only
// while a context is current, as GL has nothing to answer from otherwise.
CallScope::CallScope(const char* name, std::string arguments) {
    PlatformState& state = State();
    CallRecord record;
    record.name = name;
    record.arguments = std::move(arguments);
    record.depth = state.depth;
    record.control = ReadFloatingPointControl();
    record.pendingExceptions = std::fetestexcept(FE_ALL_EXCEPT);
    if (state.currentContext != nullptr) {
        glGetIntegerv(GL_VIEWPORT, record.viewport.data());
    }
    // An index and not a reference, because nested calls append to the same vector and may move
    // its records.
    index_ = state.calls.size();
    state.calls.push_back(std::move(record));
    // Occurrences count from 1 for each name, nested calls included: a new name starts at 0 in the
    // map and is raised before the look-up.
    forced_ = ForcedResult(name, ++state.callCounts[name]);
    if (forced_) {
        state.calls[index_].result = "forced " + std::to_string(*forced_);
    }
    // Raised only after the record took its depth, so an outermost call is recorded at 0 and the
    // calls made inside it at 1.
    ++state.depth;
    state.callsInProgress.push_back(name);
}

// Scopes end in the reverse of the order they began, so the last name is this call's own. This
// also runs when an exception leaves the call, as PeekMessageW's does past the pass limit.
CallScope::~CallScope() {
    --State().depth;
    State().callsInProgress.pop_back();
}

// ---------------------------------------------------------------------------
// Formatting
// ---------------------------------------------------------------------------
std::string Utf8(const std::u16string& text) { return decisions::Utf16ToUtf8(std::u16string_view(text)); }

// IS_INTRESOURCE holds for null as well as for atoms, so neither is read as a string; both give
// empty text.
std::u16string TextOf(LPCWSTR text) { return IS_INTRESOURCE(text) ? std::u16string() : std::u16string(text); }

std::string Quote(LPCWSTR text) {
    // Null has to be tested first, or it would pass for a resource number and print as #0.
    if (text == nullptr) {
        return "null";
    }
    if (IS_INTRESOURCE(text)) {
        return "#" + std::to_string(HandleValue(text));
    }
    return "\"" + Utf8(text) + "\"";
}

std::string Hex(std::uintmax_t value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "0x%jx", value);
    return buffer;
}

std::string Describe(const void* handle) {
    const std::uintptr_t value = HandleValue(handle);
    struct Range {
        std::uintptr_t base;
        const char* name;
    };
    static const Range ranges[] = {{windowBase, "hwnd#"}, {deviceContextBase, "hdc#"}, {renderContextBase, "hglrc#"}};
    if (value == 0) {
        return "null";
    }
    if (handle == ModuleInstance()) {
        return "hinstance";
    }
    // A system icon or cursor by its place among them, from 1.
    if (const WORD icon = win32_model::SystemIconId(MakeHandle<HICON>(value))) {
        return "hicon#" + std::to_string(icon - 32511);
    }
    if (const WORD cursor = win32_model::SystemCursorId(MakeHandle<HCURSOR>(value))) {
        return "hcursor#" + std::to_string(cursor - 32511);
    }
    for (const Range& range : ranges) {
        // The base itself is no handle, so numbers run from 1 to 0xFFFF: windowBase + 3 prints as
        // hwnd#3. A value outside these ranges falls through to plain hex.
        if (value > range.base && value < range.base + 0x10000) {
            return range.name + std::to_string(value - range.base);
        }
    }
    return Hex(value);
}

// ---------------------------------------------------------------------------
// Scripting
// ---------------------------------------------------------------------------
void SetResult(const std::string& call, std::intptr_t result, int occurrence) {
    State().resultRules[call].push_back({occurrence, result});
}

// Stays in force until Reset. ChangeMode looks at it after the null mode, so going back to the
// desktop mode still succeeds.
void RefuseDisplayModes(LONG refusal) { State().displayRefusal = refusal; }

// Answers queue up behind those still waiting, and each box that needs one takes the front. MB_OK
// boxes, forced results and boxes answered by typed keys take none; once the queue is empty the
// answer is IDNO.
void AnswerMessageBoxes(std::initializer_list<int> answers) {
    State().messageBoxAnswers.insert(State().messageBoxAnswers.end(), answers);
}

// The window is left null because RunModalLoop fills in the one it runs for. A box with a forced
// result runs no loop, so the messages wait for a later box.
void SendDuringNextMessageBox(UINT message, WPARAM wParam, LPARAM lParam) {
    State().boxMessages.push_back({message, wParam, lParam, nullptr, std::nullopt});
}

void SetControlLoadedByCreateWindow(FloatingPointControl control) { State().createWindowControl = control; }
FloatingPointControl ControlLoadedByCreateWindow() { return State().createWindowControl; }

// The hook gets the pass number, from 1, before PeekMessageW delivers sent messages, so what it
// sends arrives in that same pass.
void SetPassHook(std::function<void(int)> hook) { State().passHook = std::move(hook); }
// With a limit of 10, ten passes run and the eleventh throws before its hook is called.
void SetPassLimit(int passes) { State().passLimit = passes; }
int Passes() { return State().passes; }

// ---------------------------------------------------------------------------
// Reading back
// ---------------------------------------------------------------------------
const std::vector<CallRecord>& Calls() { return State().calls; }

// Nested calls are those made while another was in progress, such as the TranslateMessage calls of
// a message box's modal loop.
std::vector<std::string> CallNames(bool includeNested) {
    std::vector<std::string> names;
    for (const CallRecord& call : State().calls) {
        if (includeNested || call.depth == 0) {
            names.push_back(call.name);
        }
    }
    return names;
}

// The search includes from itself, so pass the last hit plus 1 to go on. Test for npos before
// adding, since npos + 1 wraps to 0 and starts the search again.
std::size_t FindCall(const std::string& name, std::size_t from) {
    const auto& calls = State().calls;
    for (std::size_t index = from; index < calls.size(); ++index) {
        if (calls[index].name == name) {
            return index;
        }
    }
    return std::string::npos;
}

std::size_t CountCalls(const std::string& name) {
    std::size_t count = 0;
    for (const CallRecord& call : State().calls) {
        count += call.name == name ? 1 : 0;
    }
    return count;
}

// These references are to the live vectors: they show later calls too, and Reset empties them. A
// reference to a single element may dangle once another record is added.
const std::vector<WindowClassRecord>& ClassRegistrations() { return State().classRegistrations; }
const std::vector<CreateWindowRecord>& WindowCreations() { return State().windowCreations; }
const std::vector<AdjustRectRecord>& RectAdjustments() { return State().rectAdjustments; }
const std::vector<DisplayChangeRecord>& DisplayChanges() { return State().displayChanges; }
const std::vector<PixelFormatRecord>& PixelFormatCalls() { return State().pixelFormatCalls; }
const std::vector<MessageBoxRecord>& MessageBoxes() { return State().messageBoxes; }
const std::vector<DeliveredMessage>& DeliveredMessages() { return State().deliveredMessages; }
const std::vector<SwapRecord>& Swaps() { return State().swaps; }
int ScreenSaverStarts() { return State().screenSaverStarts; }

DisplayMode DesktopDisplayMode() { return State().desktopMode; }
DisplayMode CurrentDisplayMode() { return State().currentMode; }
int CursorCounter() { return State().cursorCounter; }

bool ClassRegistered(const std::u16string& name) { return State().classes.Registered(name.c_str()); }

int LiveWindows() {
    int count = 0;
    for (const auto& entry : State().windows) {
        count += entry.second.alive ? 1 : 0;
    }
    return count;
}

// A released device context stays in the map with alive cleared, so the map's size would count too
// many. A window's own device context still counts after ReleaseDC.
int LiveDeviceContexts() {
    int count = 0;
    for (const auto& entry : State().deviceContexts) {
        count += entry.second.alive ? 1 : 0;
    }
    return count;
}

// wglDeleteContext erases its entry, so here the size is the count.
int LiveRenderContexts() { return static_cast<int>(State().renderContexts.size()); }
bool IsLiveWindow(HWND window) { return FindWindow(window) != nullptr; }
HGLRC CurrentRenderContext() { return State().currentContext; }
bool QuitPosted() { return State().posted.QuitPosted(); }

}  // namespace scripted
