// The test side of the scripted platform layer. The layer implements every call
// of platform/win32.h in memory: it records each call with its arguments, follows
// the rules the real window system enforces (a class registered once, a handle
// released once, a pixel format set once), runs the window procedure where Win32
// runs it, and backs every rendering context with a real offscreen OpenGL context.
// Tests script what it answers and read back what it saw.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/fpu_control.h"
#include "platform/win32.h"

namespace scripted {

// ---------------------------------------------------------------------------
// Records
// ---------------------------------------------------------------------------
struct CallRecord {
    std::string name;       // "CreateWindowExW"
    std::string arguments;  // formatted: handles as hwnd#1, hdc#2, ...; texts quoted
    std::string result;     // formatted like the arguments
    // 0 for a call made by the code under test; more for a call made from a window
    // procedure that runs inside another platform call (DefWindowProcW inside
    // DestroyWindow, PostQuitMessage inside DispatchMessageW).
    int depth = 0;
    FloatingPointControl control{};  // in force when the call began
    int pendingExceptions = 0;       // fetestexcept(FE_ALL_EXCEPT) when the call began
    // The viewport of the rendering context current when the call began; all zero
    // when none was.
    std::array<int, 4> viewport{};
};

struct WindowClassRecord {
    WNDCLASSW fields{};  // as passed; the text pointers are only good for comparing with null
    std::u16string className;
    ATOM result = 0;
};

struct CreateWindowRecord {
    DWORD extendedStyle = 0;
    std::u16string className;
    std::u16string title;
    DWORD style = 0;
    int x = 0, y = 0, width = 0, height = 0;
    HWND parent = nullptr;
    HMENU menu = nullptr;
    HINSTANCE instance = nullptr;
    void* createParameter = nullptr;
    HWND result = nullptr;
};

struct AdjustRectRecord {
    RECT before{};
    RECT after{};
    DWORD style = 0;
    BOOL hasMenu = FALSE;
    DWORD extendedStyle = 0;
};

struct DisplayChangeRecord {
    bool hadMode = false;
    DEVMODEW mode{};  // a copy of the record passed, when there was one
    DWORD flags = 0;
    LONG result = 0;
};

struct PixelFormatRecord {
    bool set = false;  // false: ChoosePixelFormat, true: SetPixelFormat
    HDC deviceContext = nullptr;
    int format = 0;  // the one passed to SetPixelFormat, or the one ChoosePixelFormat answered
    bool hadRequest = false;
    PIXELFORMATDESCRIPTOR request{};
    int result = 0;
};

struct MessageBoxRecord {
    HWND owner = nullptr;
    std::u16string text;
    std::u16string caption;
    UINT type = 0;
    int answer = 0;
    bool windowExisted = false;  // some window was alive while the box was up
    std::size_t callIndex = 0;   // position in Calls()
};

struct DeliveredMessage {
    HWND window = nullptr;
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    LRESULT result = 0;
    std::string during;  // the platform call that ran the procedure ("CreateWindowExW"), or "" for none
};

struct SwapRecord {
    HDC deviceContext = nullptr;
    BOOL result = FALSE;
    std::array<unsigned char, 4> pixel{};  // the bottom-left pixel of the current context when swapped
};

struct DisplayMode {
    DWORD width = 0;
    DWORD height = 0;
    DWORD bits = 0;
    bool operator==(const DisplayMode& other) const {
        return width == other.width && height == other.height && bits == other.bits;
    }
};

// Thrown from PeekMessageW when a loop runs past the pass limit, so that a test
// whose loop never ends fails instead of hanging.
struct PassLimitExceeded : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// ---------------------------------------------------------------------------
// Set-up
// ---------------------------------------------------------------------------
// A fresh platform (no classes, windows, contexts, queued messages, scripts or
// records; desktop display mode; cursor counter 0; the process's original
// floating-point control). The application's own state is the tests' to reset.
void Reset();

// What GetModuleHandleW(null) answers, without recording a call: for tests that
// stand in for the process start-up.
HINSTANCE ModuleInstance();

// ---------------------------------------------------------------------------
// Scripting results
// ---------------------------------------------------------------------------
constexpr int everyCall = 0;
// Forces the result of the named call: every call, or only its n-th (counted
// from 1, including nested calls). A forced call is recorded but does nothing
// else, as a failing call would not; handles are given as their integer value.
void SetResult(const std::string& call, std::intptr_t result, int occurrence = everyCall);
// Every ChangeDisplaySettingsW with a mode record answers this refusal.
void RefuseDisplayModes(LONG refusal = DISP_CHANGE_BADMODE);

// Answers for the next message boxes that offer a choice (MB_YESNO), in order.
// With none left such a box answers IDNO; an MB_OK box answers IDOK.
void AnswerMessageBoxes(std::initializer_list<int> answers);
// Sent to the window, as the box's modal loop would deliver it, by the next box
// shown while a window exists.
void SendDuringNextMessageBox(UINT message, WPARAM wParam, LPARAM lParam);

// The floating-point control that CreateWindowExW loads inside the call, the way a
// driver loaded behind window creation might; it also leaves a pending inexact flag.
void SetControlLoadedByCreateWindow(FloatingPointControl control);
FloatingPointControl ControlLoadedByCreateWindow();

// ---------------------------------------------------------------------------
// The message queue
// ---------------------------------------------------------------------------
// Posted to the newest live window (resolved when PeekMessageW takes it, so it may
// be queued before any window exists); null window when none is alive then.
void Post(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
void PostKeyDown(WPARAM virtualKey);
void PostKeyUp(WPARAM virtualKey);
// The keyboard as a user holds its keys, with the key state Win32 keeps for the
// thread: a key held is down for whichever window has the keyboard when its next
// stroke comes. HoldKey posts a key-down for the window that has the keyboard (the
// newest live window; with none, another program has the keyboard and nothing is
// posted), the previous-state bit set when the key was down already; a window that gets the keyboard while the key is held gets no
// key-down for it, only its repeats and its release. ReleaseKey posts the key-up of a
// held key; RepeatHeldKeys the keyboard's typematic repeat, a key-down with the
// previous-state bit for each key held. The key data carry no scan code.
void HoldKey(WPARAM virtualKey);
void ReleaseKey(WPARAM virtualKey);
void RepeatHeldKeys();
// Strokes typed into the next message box once it has the keyboard (down: a press),
// in order. The box answers the first key that goes down while it is up and answers
// it as Win32's does (a button's letter, Enter, Escape where it has a Cancel); a key
// held when it came, and that key's repeats, are none. With no such key, the box
// gives its scripted answer (AnswerMessageBoxes).
struct KeyStroke {
    WPARAM virtualKey;
    bool down;
};
void TypeDuringNextMessageBox(std::vector<KeyStroke> strokes);
// Sent straight to the window procedure by the next PeekMessageW, before it looks at
// the posted queue, as Win32 delivers sent messages.
void SendDuringNextPeek(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
// Sent to the window being created inside CreateWindowExW, after WM_CREATE (and
// before a popup's first WM_SIZE, which Win32 sends there).
void SendDuringCreate(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
// The client size the first WM_SIZE of a framed window reports, which Win32 sends
// from its first ShowWindow, as if something had resized the new window; by
// default the size it was created with. A popup's comes inside CreateWindowExW.
void SetShownClientSize(int width, int height);
// What the window system sends when the user minimises or restores the newest window;
// the restore's WM_SIZE carries the window's client size.
void SendMinimiseDuringNextPeek();
void SendRestoreDuringNextPeek();

// Called at the start of every PeekMessageW with the pass number (from 1).
void SetPassHook(std::function<void(int pass)> hook);
// PeekMessageW throws PassLimitExceeded past this many passes (default 2000).
void SetPassLimit(int passes);
int Passes();

// ---------------------------------------------------------------------------
// The clock
// ---------------------------------------------------------------------------
// QueryPerformanceCounter counts clockFrequency a second and stands still until a
// test moves it, so that every time the program reads is one the test chose. Reset
// sets it to a count far from 0, as a real counter's start is, not the program's.
// Its reads are not among the recorded calls: a program reads it on every frame, and
// the records are for the window system's calls and their order.
constexpr LONGLONG clockFrequency = 10'000'000;
constexpr LONGLONG clockCountAtReset = 500 * clockFrequency;
void AdvanceClock(double seconds);  // to the nearest count
LONGLONG ClockCount();

// ---------------------------------------------------------------------------
// Reading back
// ---------------------------------------------------------------------------
const std::vector<CallRecord>& Calls();
// Names of the calls in order; nested calls (depth > 0) only when asked.
std::vector<std::string> CallNames(bool includeNested = false);
// Index in Calls() of the first call with this name at or after `from`; npos if none.
std::size_t FindCall(const std::string& name, std::size_t from = 0);
std::size_t CountCalls(const std::string& name);

const std::vector<WindowClassRecord>& ClassRegistrations();
const std::vector<CreateWindowRecord>& WindowCreations();
const std::vector<AdjustRectRecord>& RectAdjustments();
const std::vector<DisplayChangeRecord>& DisplayChanges();
const std::vector<PixelFormatRecord>& PixelFormatCalls();
const std::vector<MessageBoxRecord>& MessageBoxes();
const std::vector<DeliveredMessage>& DeliveredMessages();
const std::vector<SwapRecord>& Swaps();
// SC_SCREENSAVE and SC_MONITORPOWER that reached DefWindowProcW: each would have
// let the saver start or the monitor power down.
int ScreenSaverStarts();

DisplayMode DesktopDisplayMode();
DisplayMode CurrentDisplayMode();
int CursorCounter();  // the pointer shows while it is 0 or more
bool ClassRegistered(const std::u16string& name);  // compared without regard to case
int LiveWindows();
int LiveDeviceContexts();
int LiveRenderContexts();
bool IsLiveWindow(HWND window);
HGLRC CurrentRenderContext();
bool QuitPosted();

// The system metrics AdjustWindowRectEx builds a frame from, as Windows 10 has them
// at 96 dots per inch: a sizing border, the padding around it, the caption and a
// menu bar.
struct SystemMetrics {
    LONG sizeFrameWidth = 4;   // SM_CXSIZEFRAME, SM_CYSIZEFRAME
    LONG paddedBorder = 4;     // SM_CXPADDEDBORDER
    LONG fixedFrameWidth = 3;  // SM_CXFIXEDFRAME, SM_CYFIXEDFRAME
    LONG captionHeight = 23;   // SM_CYCAPTION
    LONG menuHeight = 20;      // SM_CYMENU
};
constexpr SystemMetrics systemMetrics{};
// The frame they give a WS_OVERLAPPEDWINDOW window (none for WS_POPUP).
constexpr LONG frameSide = systemMetrics.sizeFrameWidth + systemMetrics.paddedBorder;
constexpr LONG frameBottom = frameSide;
constexpr LONG frameTop = frameSide + systemMetrics.captionHeight;

// The display modes the display lists, each at 16 and 32 bits per pixel; the first
// is the desktop's.
constexpr DisplayMode listedModes[] = {{1920, 1080, 32}, {1024, 768, 32}, {800, 600, 32}, {640, 480, 32}};

std::string Utf8(const std::u16string& text);
// As the call records format numbers: 0x1f.
std::string Hex(std::uintmax_t value);

}  // namespace scripted
