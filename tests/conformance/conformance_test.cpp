// One set of cases for the calls of platform/win32.h that the program makes, with
// the results it acts on and the messages its window procedure gets. The same
// source is built against the scripted layer, the X11 layer and real Win32 (run
// under Wine), so that each rule is written once and every layer is held to it.
//
// Each case states what Win32 does. Where the X11 layer cannot do the same because
// of what X is, the case says so for that layer, with the reason, and checks what
// the layer does instead.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/conformance/conformance_layer.h"
#include "tests/support/case_name.h"

namespace conformance {
namespace {

using Text = std::basic_string<WCHAR>;

// Says, in the output and the test's XML record, where a layer does otherwise than
// Win32 because its platform makes it.
void PlatformDifference(const char* reason) {
    // The property holds one value per key in a test, so a second reason given in the same test
    // would replace the first in the XML record; the printed lines keep both.
    std::printf("[ DIFFERS  ] %s\n", reason);
    ::testing::Test::RecordProperty("platform_difference", reason);
}

bool OnX11() { return LayerUnderTest() == Layer::X11; }
bool OnWayland() { return LayerUnderTest() == Layer::Wayland; }
bool OnWeb() { return LayerUnderTest() == Layer::Web; }

// The Win32 cases run under Wine here; where Wine's user32 is known to do otherwise
// than Windows, a case says so and holds Wine to what it does.
bool UnderWine() {
#ifdef _WIN32
    HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
#else
    return false;
#endif
}

// ---------------------------------------------------------------------------
// A window procedure that writes down the messages the program acts on, or that
// tell the order of creation, activation, focus and destruction.
// ---------------------------------------------------------------------------
struct Seen {
    // The handle is kept only to be compared. It stays here after the window has gone, and for a
    // creation that failed it is the one place a case can still learn which window got the
    // messages.
    HWND window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

// One list for both window procedures of these cases. SetUp empties it; a case then notes its size
// as a mark before the call it measures and reads from that mark on, which leaves out what the
// preparation sent. An element's reference must not be held across a call that can send messages,
// since push_back may move the elements.
std::vector<Seen>& SeenMessages() {
    static std::vector<Seen> seen;
    return seen;
}

bool Watched(UINT message) {
    switch (message) {
        case WM_NCCREATE:
        case WM_CREATE:
        case WM_SIZE:
        case WM_MOVE:
        case WM_SHOWWINDOW:
        case WM_ACTIVATE:
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
        case WM_DESTROY:
        case WM_NCDESTROY:
        case WM_CLOSE:
        case WM_CHAR:
        case WM_SYSCOMMAND:
        case WM_KEYDOWN:
        case WM_KEYUP:
            return true;
        default:
            return false;
    }
}

// Records before passing the message on, because the default handling can send further messages
// from inside. WM_CLOSE, for example, makes DefWindowProcW destroy the window; recorded
// afterwards, it would be listed behind the WM_DESTROY it caused.
LRESULT CALLBACK RecordingProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (Watched(message)) SeenMessages().push_back(Seen{window, message, wParam, lParam});
    return DefWindowProcW(window, message, wParam, lParam);
}

// The window every case makes, and where its client area should be.
constexpr int windowX = 0, windowY = 0, windowWidth = 300, windowHeight = 200;
// Neither this style nor popupStyle has WS_VISIBLE, so a new window stays hidden until ShowWindow.
// The expected lists for creation depend on that: they hold no WM_SHOWWINDOW and no activation.
constexpr DWORD overlappedStyle = WS_OVERLAPPEDWINDOW | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
constexpr DWORD popupStyle = WS_POPUP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;

// CreateWindowExW is given the outer size, so the frame comes off it. With a side of 8, a top of
// 31 and a bottom of 8, 300 x 200 leaves 300 - 16 = 284 by 200 - 39 = 161; a popup has no frame
// and keeps 300 x 200. The result is packed as WM_SIZE packs it, width in the low word.
LPARAM ClientSizeOf(DWORD style) {
    const Frame frame = (style & WS_POPUP) != 0 ? Frame{0, 0, 0} : OverlappedWindowFrame();
    return MAKELPARAM(static_cast<WORD>(windowWidth - 2 * frame.side),
                      static_cast<WORD>(windowHeight - frame.top - frame.bottom));
}

// Only the left and top parts of the frame move the client area: with a side of 8 and a top of 31,
// a window at 0,0 has its client area at 8,31. A popup's stays at 0,0.
LPARAM ClientOriginOf(DWORD style) {
    const Frame frame = (style & WS_POPUP) != 0 ? Frame{0, 0, 0} : OverlappedWindowFrame();
    return MAKELPARAM(static_cast<WORD>(windowX + frame.side), static_cast<WORD>(windowY + frame.top));
}

// A message as the tables below write it.
std::string Describe(const Seen& seen, DWORD style) {
    switch (seen.message) {
        case WM_NCCREATE: return "WM_NCCREATE";
        case WM_CREATE: return "WM_CREATE";
        case WM_SIZE:
            return seen.lParam == ClientSizeOf(style) ? "WM_SIZE client"
                                                      : "WM_SIZE " + std::to_string(LOWORD(seen.lParam)) + "x" +
                                                            std::to_string(HIWORD(seen.lParam));
        case WM_MOVE:
            return seen.lParam == ClientOriginOf(style) ? "WM_MOVE client"
                                                        : "WM_MOVE " + std::to_string(LOWORD(seen.lParam)) + "," +
                                                              std::to_string(HIWORD(seen.lParam));
        case WM_SHOWWINDOW: return seen.wParam ? "WM_SHOWWINDOW shown" : "WM_SHOWWINDOW hidden";
        case WM_ACTIVATE:
            return std::string("WM_ACTIVATE ") + (LOWORD(seen.wParam) == WA_INACTIVE ? "inactive" : "active") +
                   (HIWORD(seen.wParam) != 0 ? " minimised" : "");
        case WM_SETFOCUS: return "WM_SETFOCUS";
        case WM_KILLFOCUS: return "WM_KILLFOCUS";
        case WM_DESTROY: return "WM_DESTROY";
        case WM_NCDESTROY: return "WM_NCDESTROY";
        case WM_CLOSE: return "WM_CLOSE";
        case WM_CHAR: return "WM_CHAR " + std::to_string(seen.wParam);
        case WM_KEYDOWN: return "WM_KEYDOWN " + std::to_string(seen.wParam);
        case WM_KEYUP: return "WM_KEYUP " + std::to_string(seen.wParam);
        case WM_SYSCOMMAND: return "WM_SYSCOMMAND " + std::to_string(seen.wParam & 0xFFF0);
        default: return "message " + std::to_string(seen.message);
    }
}

using Messages = std::vector<std::string>;

// Describes the messages recorded from the mark on. A null window means no filter, so a caller
// that wants one window's messages must make sure its handle is not null. One style serves for the
// whole stretch, so the windows in it should share it.
Messages SeenSince(std::size_t from, DWORD style, HWND window = nullptr) {
    Messages described;
    const std::vector<Seen>& seen = SeenMessages();
    for (std::size_t i = from; i < seen.size(); ++i) {
        if (window == nullptr || seen[i].window == window) described.push_back(Describe(seen[i], style));
    }
    return described;
}

// ---------------------------------------------------------------------------
// The fixture: fresh layer state, and whatever a case made is gone afterwards.
// ---------------------------------------------------------------------------
const WCHAR* const className = UTF16_TEXT("ConformanceClass");

class ConformanceTest : public ::testing::Test {
protected:
    void SetUp() override {
        StartCase();
        SeenMessages().clear();
        // A message left from before, a quit message included, would otherwise be the first one
        // this case takes from the queue.
        DrainQueue();
    }

    void TearDown() override {
        // The newest goes first, so an owned window is destroyed by its own call and not through
        // its owner. Handles the case has already destroyed are still in the list; DestroyWindow
        // just returns FALSE for them. Windows must go before the classes, since a class with a
        // live window cannot be unregistered.
        for (auto window = windows_.rbegin(); window != windows_.rend(); ++window) DestroyWindow(*window);
        // A class the case has unregistered itself is still listed; the call then fails, and the
        // result is ignored.
        for (const Text& name : classes_) UnregisterClassW(name.c_str(), GetModuleHandleW(nullptr));
        // A null mode brings back the desktop's own. It covers a case that ended between its
        // switch and its restore.
        ChangeDisplaySettingsW(nullptr, 0);
        DrainQueue();
    }

    static void DrainQueue() {
        MSG message;
        // PeekMessageW returns TRUE for WM_QUIT as well, unlike GetMessageW, so the loop ends only
        // when the queue is empty. The messages are dropped, not dispatched: no window procedure
        // gets the posted ones.
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        }
    }

    // Returns 0 when the class is refused, and lists only the names that were accepted. The
    // default style, CS_OWNDC, is what the device context cases rest on: the window keeps one
    // context for its whole life.
    ATOM Register(const Text& name, WNDPROC procedure = RecordingProcedure, UINT style = CS_OWNDC) {
        WNDCLASSW windowClass{};
        windowClass.style = style;
        windowClass.lpfnWndProc = procedure;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = name.c_str();
        const ATOM atom = RegisterClassW(&windowClass);
        if (atom != 0) classes_.push_back(name);
        return atom;
    }

    HWND Create(DWORD style = overlappedStyle, HWND parent = nullptr, HINSTANCE instance = GetModuleHandleW(nullptr),
                const WCHAR* ofClass = className, const WCHAR* title = UTF16_TEXT("Conformance window")) {
        HWND window = CreateWindowExW(0, ofClass, title, style, windowX, windowY, windowWidth, windowHeight, parent,
                                      nullptr, instance, nullptr);
        if (window != nullptr) windows_.push_back(window);
        return window;
    }

    // A registered class and a window of it, with its device context.
    HWND MakeWindow(DWORD style = overlappedStyle) {
        // Registers only when the case has registered nothing yet, so a second call makes a second
        // window of the same class without failing on a duplicate name. Create looks for
        // className, so a case that registers a different name first has to name its class to
        // Create itself.
        if (classes_.empty()) {
            EXPECT_NE(Register(className), 0);
        }
        return Create(style);
    }

    // The program's request, with the colour depth left to the case: double-buffered RGBA drawn to
    // a window by OpenGL. The fields not set here stay 0, which asks for nothing in particular.
    static PIXELFORMATDESCRIPTOR FormatRequest(BYTE colourBits, BYTE depthBits = 16) {
        PIXELFORMATDESCRIPTOR request{};
        request.nSize = sizeof request;
        request.nVersion = 1;
        request.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
        request.iPixelType = PFD_TYPE_RGBA;
        request.cColorBits = colourBits;
        request.cDepthBits = depthBits;
        return request;
    }

    // A window whose device context has the program's pixel format set.
    HDC MakeFormattedDeviceContext(HWND* window) {
        *window = MakeWindow();
        // No ReleaseDC matches this: the class is CS_OWNDC, so the context belongs to the window
        // and goes with it.
        const HDC deviceContext = GetDC(*window);
        const PIXELFORMATDESCRIPTOR request = FormatRequest(32);
        // ChoosePixelFormat gives 0 when it finds nothing, and 0 is no valid format, so this one
        // check catches a failure of either call. It is an EXPECT because ASSERT can only be used
        // in a function that returns void.
        EXPECT_TRUE(SetPixelFormat(deviceContext, ChoosePixelFormat(deviceContext, &request), &request));
        return deviceContext;
    }

    // In order of creation, which TearDown walks backwards. A handle stays here after a case
    // destroys its window.
    std::vector<HWND> windows_;
    // The names are copies, so TearDown can still unregister by name when the caller's text has
    // gone.
    std::vector<Text> classes_;
};

// ---------------------------------------------------------------------------
// Window classes
// ---------------------------------------------------------------------------
class ClassTest : public ConformanceTest {};

TEST_F(ClassTest, RegisterTwiceFails) {
    EXPECT_NE(Register(className), 0);
    EXPECT_EQ(Register(className), 0);
}

TEST_F(ClassTest, RegisterInAnotherCaseFails) {
    EXPECT_NE(Register(UTF16_TEXT("OpenGl")), 0);
    EXPECT_EQ(Register(UTF16_TEXT("OPENGL")), 0) << "class names are compared without regard to case";
}

// Win32 compares the names by their upper case, beyond ASCII too.
TEST_F(ClassTest, RegisterInAnotherCaseBeyondAsciiFails) {
    EXPECT_NE(Register(UTF16_TEXT("\u00C4pfel\u03A3")), 0);
    EXPECT_EQ(Register(UTF16_TEXT("\u00E4PFEL\u03C3")), 0);
}

// A class is its module's: another module registers its own of the same name.
TEST_F(ClassTest, AnotherModuleRegistersTheSameName) {
    ASSERT_NE(Register(className), 0);
    const HINSTANCE otherModule = reinterpret_cast<HINSTANCE>(std::uintptr_t{0x12340000});
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = RecordingProcedure;
    windowClass.hInstance = otherModule;
    windowClass.lpszClassName = className;
    EXPECT_NE(RegisterClassW(&windowClass), 0);
    EXPECT_TRUE(UnregisterClassW(className, otherModule));
    EXPECT_TRUE(UnregisterClassW(className, GetModuleHandleW(nullptr))) << "the program's own is still there";
}

TEST_F(ClassTest, RegisterWithNegativeExtraBytesFails) {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = RecordingProcedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = className;
    windowClass.cbClsExtra = -1;
    EXPECT_EQ(RegisterClassW(&windowClass), 0);
    windowClass.cbClsExtra = 0;
    windowClass.cbWndExtra = -4;
    EXPECT_EQ(RegisterClassW(&windowClass), 0);
}

// The procedure is not looked at when the class is registered. No window of this class is made,
// since its messages would have nowhere to go.
TEST_F(ClassTest, RegisterWithoutWindowProcedureSucceeds) { EXPECT_NE(Register(className, nullptr), 0); }

// A class name is an atom's name: 1 to 255 characters.
TEST_F(ClassTest, RegisterNameLengths) {
    EXPECT_NE(Register(Text(255, 'a')), 0);
    // A different letter from the line above, so that the length alone can be the cause. A layer
    // that cut 256 letters to 255 would refuse a second run of 'a' as a duplicate and seem right;
    // with 'b' it would accept the name and fail here.
    EXPECT_EQ(Register(Text(256, 'b')), 0);
    EXPECT_EQ(Register(Text()), 0);
}

TEST_F(ClassTest, UnregisterInAnotherCaseSucceeds) {
    ASSERT_NE(Register(UTF16_TEXT("OpenGl")), 0);
    EXPECT_TRUE(UnregisterClassW(UTF16_TEXT("OpenGL"), GetModuleHandleW(nullptr)));
    EXPECT_NE(Register(UTF16_TEXT("OpenGl")), 0) << "the name is free again";
}

TEST_F(ClassTest, UnregisterWithLiveWindowFails) {
    ASSERT_NE(MakeWindow(), nullptr);
    // The class is in use, so it must stay registered. The last check shows that the refusal came
    // from the live window: once that is destroyed, the same call succeeds.
    EXPECT_FALSE(UnregisterClassW(className, GetModuleHandleW(nullptr)));
    ASSERT_TRUE(DestroyWindow(windows_.back()));
    EXPECT_TRUE(UnregisterClassW(className, GetModuleHandleW(nullptr)));
}

TEST_F(ClassTest, UnregisterTwiceFails) {
    ASSERT_NE(Register(className), 0);
    EXPECT_TRUE(UnregisterClassW(className, GetModuleHandleW(nullptr)));
    EXPECT_FALSE(UnregisterClassW(className, GetModuleHandleW(nullptr)));
}

TEST_F(ClassTest, UnregisterWithNullInstanceMeansTheProgram) {
    ASSERT_NE(Register(className), 0);
    EXPECT_TRUE(UnregisterClassW(className, nullptr));
}

TEST_F(ClassTest, UnregisterWithAnotherInstanceFails) {
    ASSERT_NE(Register(className), 0);
    // The name is right and only the instance differs. The refusal leaves the class registered, so
    // TearDown still finds it to remove under the program's own instance.
    EXPECT_FALSE(UnregisterClassW(className, reinterpret_cast<HINSTANCE>(std::uintptr_t{0x12340000})));
}

// The system's icons and cursors, each the same handle on every load.
TEST_F(ClassTest, EverySystemIconAndCursorLoads) {
    for (WORD id = 32512; id <= 32518; ++id) {  // IDI_APPLICATION to IDI_SHIELD
        const HICON icon = LoadIconW(nullptr, MAKEINTRESOURCEW(id));
        EXPECT_NE(icon, nullptr) << id;
        EXPECT_EQ(LoadIconW(nullptr, MAKEINTRESOURCEW(id)), icon) << id;
    }
    // IDC_ARROW to IDC_UPARROW, then IDC_SIZE to IDC_HELP.
    for (WORD id : {32512, 32513, 32514, 32515, 32516, 32640, 32641, 32642, 32643, 32644, 32645, 32646, 32648, 32649,
                    32650, 32651}) {
        const HCURSOR cursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(id));
        EXPECT_NE(cursor, nullptr) << id;
        EXPECT_EQ(LoadCursorW(nullptr, MAKEINTRESOURCEW(id)), cursor) << id;
    }
}

TEST_F(ClassTest, SystemIconArrowAndModule) {
    EXPECT_NE(GetModuleHandleW(nullptr), nullptr);
    EXPECT_NE(LoadIconW(nullptr, IDI_WINLOGO), nullptr);
    EXPECT_NE(LoadCursorW(nullptr, IDC_ARROW), nullptr);
    EXPECT_EQ(LoadIconW(nullptr, MAKEINTRESOURCEW(1)), nullptr) << "no such system icon";
    // The identifier is the one that succeeded two lines above with a null instance. With a module
    // given, the cursor is looked for in that module's resources and not among the system's.
    EXPECT_EQ(LoadCursorW(GetModuleHandleW(nullptr), IDC_ARROW), nullptr) << "the program has no cursor resources";
}

// ---------------------------------------------------------------------------
// Windows
// ---------------------------------------------------------------------------
class WindowTest : public ConformanceTest {};

TEST_F(WindowTest, CreateWithNullInstanceFindsTheProgramsClass) {
    ASSERT_NE(Register(className), 0);
    EXPECT_NE(Create(overlappedStyle, nullptr, nullptr), nullptr);
}

TEST_F(WindowTest, CreateWithAnotherInstanceFails) {
    ASSERT_NE(Register(className), 0);
    EXPECT_EQ(Create(overlappedStyle, nullptr, reinterpret_cast<HINSTANCE>(std::uintptr_t{0x12340000})), nullptr);
}

// The atom RegisterClassW answers stands for the class's name.
TEST_F(WindowTest, CreateAndUnregisterByTheClassAtom) {
    const ATOM atom = Register(className);
    ASSERT_NE(atom, 0);
    HWND window = Create(overlappedStyle, nullptr, GetModuleHandleW(nullptr), MAKEINTATOM(atom));
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(DestroyWindow(window));
    EXPECT_TRUE(UnregisterClassW(MAKEINTATOM(atom), GetModuleHandleW(nullptr)));
    EXPECT_NE(Register(className), 0) << "the name is free again";
}

TEST_F(WindowTest, CreateWithUnregisteredClassFails) {
    // Nothing is registered in this case, so there is no class that could be found by mistake.
    EXPECT_EQ(Create(overlappedStyle, nullptr, GetModuleHandleW(nullptr), UTF16_TEXT("NoSuchClass")), nullptr);
}

// A parent without WS_CHILD makes an owned window, which goes before its owner.
TEST_F(WindowTest, CreateWithParentMakesAnOwnedWindow) {
    HWND owner = MakeWindow();
    ASSERT_NE(owner, nullptr);
    HWND owned = Create(overlappedStyle, owner);
    ASSERT_NE(owned, nullptr);
    // Taken after both windows exist, so that only what the destruction sends is looked at.
    const std::size_t mark = SeenMessages().size();
    ASSERT_TRUE(DestroyWindow(owner));
    EXPECT_FALSE(DestroyWindow(owned)) << "destroyed with its owner";
    Messages order;
    for (std::size_t i = mark; i < SeenMessages().size(); ++i) {
        const Seen& seen = SeenMessages()[i];
        // Only WM_DESTROY is compared. The case fixes the order of the two windows and leaves
        // aside how their other messages fall between.
        if (seen.message == WM_DESTROY) order.push_back(seen.window == owned ? "owned" : "owner");
    }
    EXPECT_EQ(order, (Messages{"owned", "owner"}));
}

TEST_F(WindowTest, CreateWithDestroyedParentFails) {
    HWND parent = MakeWindow();
    ASSERT_TRUE(DestroyWindow(parent));
    // The class is still registered after the parent has gone, so null can only come from the dead
    // parent.
    EXPECT_EQ(Create(overlappedStyle, parent), nullptr);
}

TEST_F(WindowTest, DestroyTwiceFails) {
    HWND window = MakeWindow();
    EXPECT_TRUE(DestroyWindow(window));
    EXPECT_FALSE(DestroyWindow(window));
}

// A handle kept past its window's end names nothing, even once another window
// has been made in its place.
TEST_F(WindowTest, StaleHandleNamesNoNewerWindow) {
    HWND first = MakeWindow();
    ASSERT_TRUE(DestroyWindow(first));
    // Create and not MakeWindow is enough here, as the class outlives its first window.
    HWND second = Create();
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_EQ(GetDC(first), nullptr);
    // FALSE is also what ShowWindow gives for a live window that was hidden, so this line alone
    // does not prove the handle dead. GetDC before it and DestroyWindow after it do.
    EXPECT_FALSE(ShowWindow(first, SW_SHOW));
    EXPECT_FALSE(DestroyWindow(first));
    EXPECT_NE(GetDC(second), nullptr) << "the newer window is untouched";
}

// A null window takes the focus away: the window that had it hears so, and stays active.
TEST_F(WindowTest, SetFocusToNoneTakesTheFocusAway) {
    HWND window = MakeWindow();
    ShowWindow(window, SW_SHOW);
    SetForegroundWindow(window);
    ASSERT_EQ(SetFocus(window), window);
    const std::size_t mark = SeenMessages().size();
    EXPECT_EQ(SetFocus(nullptr), window);
    EXPECT_EQ(SeenSince(mark, overlappedStyle, window), Messages{"WM_KILLFOCUS"});
    EXPECT_EQ(SetFocus(nullptr), nullptr) << "none has it now";
}

TEST_F(WindowTest, ShowWindowTellsWhetherItWasVisible) {
    HWND window = MakeWindow();
    // The result is the visibility before the call, not success: FALSE for the new, hidden window,
    // then TRUE for the same call on the window now shown.
    EXPECT_FALSE(ShowWindow(window, SW_SHOW));
    EXPECT_TRUE(ShowWindow(window, SW_SHOW));
}

// The rectangle for a 640 x 480 client area.
struct AdjustCase {
    const char* name;
    DWORD style;
    DWORD extendedStyle;
    // Whether Win32 puts a frame around this style. It decides both the expected growth and
    // whether a layer without frames has a difference to report.
    bool framed;
};

class AdjustWindowRectTest : public ConformanceTest, public ::testing::WithParamInterface<AdjustCase> {};

TEST_P(AdjustWindowRectTest, GrowsTheRectangleByTheFrame) {
    RECT rect{0, 0, 640, 480};
    ASSERT_TRUE(AdjustWindowRectEx(&rect, GetParam().style, FALSE, GetParam().extendedStyle));
    Frame frame = GetParam().framed ? OverlappedWindowFrame() : Frame{0, 0, 0};
    if (GetParam().framed && OnX11()) {
        PlatformDifference("X11: the frame belongs to the window manager and lies outside the X window, which is "
                           "the client area, so AdjustWindowRectEx adds nothing");
        frame = Frame{0, 0, 0};
    }
    if (GetParam().framed && OnWayland()) {
        PlatformDifference("Wayland: the compositor draws the frame outside the surface, which is the client area, "
                           "so AdjustWindowRectEx adds nothing");
        frame = Frame{0, 0, 0};
    }
    if (GetParam().framed && OnWeb()) {
        PlatformDifference("Web: the browser draws no frame; the canvas is the client area, so AdjustWindowRectEx "
                           "adds nothing");
        frame = Frame{0, 0, 0};
    }
    EXPECT_EQ(rect.left, -frame.side);
    EXPECT_EQ(rect.top, -frame.top);
    EXPECT_EQ(rect.right, 640 + frame.side);
    EXPECT_EQ(rect.bottom, 480 + frame.bottom);
    if (GetParam().framed && !OnX11() && !OnWayland() && !OnWeb()) {
        EXPECT_GT(frame.top, frame.side) << "the caption is above";
    }
}

INSTANTIATE_TEST_SUITE_P(Styles, AdjustWindowRectTest,
                         ::testing::Values(AdjustCase{"Overlapped", overlappedStyle,
                                                      WS_EX_APPWINDOW | WS_EX_WINDOWEDGE, true},
                                           AdjustCase{"Popup", popupStyle, WS_EX_APPWINDOW, false}),
                         vorntest::CaseName());

// ---------------------------------------------------------------------------
// The messages the window procedure gets inside each call the program makes
// ---------------------------------------------------------------------------
enum class Step { Create, Show, Foreground, Focus, Destroy, MessageBox };

// One row: the steps in `before` bring a new window to its starting state, then `measured` is
// carried out and the window's messages are compared with `expected` whole and in order, so a
// surplus message fails as much as a missing one. When creation itself is measured, `before` is
// not used.
struct MessageCase {
    const char* name;
    DWORD style;
    std::vector<Step> before;  // after creation, not recorded
    Step measured;
    Messages expected;
};

class WindowMessageTest : public ConformanceTest, public ::testing::WithParamInterface<MessageCase> {
protected:
    // The calls' results are dropped, because these cases are about messages only; InsideCallTest
    // checks results. Creation goes through the fixture, so TearDown destroys the window.
    void Run(Step step) {
        switch (step) {
            case Step::Create: window_ = Create(GetParam().style); break;
            case Step::Show: ShowWindow(window_, SW_SHOW); break;
            case Step::Foreground: SetForegroundWindow(window_); break;
            case Step::Focus: SetFocus(window_); break;
            case Step::Destroy: DestroyWindow(window_); break;
            case Step::MessageBox: ShowBox(); break;
        }
    }

    // A box with no owner while the window exists: a key-down translated just
    // before leaves a character queued, which the box's modal loop dispatches.
    void ShowBox() {
        MSG escape{};
        escape.hwnd = window_;
        escape.message = WM_KEYDOWN;
        escape.wParam = VK_ESCAPE;
        // Repeat count 1 in the low word and scan code 1, the Escape key, in the byte above it.
        // The key-down itself is not queued: only the character TranslateMessage makes of it is,
        // and that is the "WM_CHAR 27" in the table.
        escape.lParam = 0x00010001;
        TranslateMessage(&escape);
        // Has to be arranged first, because MessageBoxW does not return until the box is answered.
        // A failed ASSERT leaves only this function: the test goes on and compares the messages as
        // well.
        ASSERT_TRUE(AnswerNextMessageBox());
        const std::string caption(boxCaption);
        // Widens the caption one char at a time, which is right only while it is plain ASCII.
        const Text wideCaption(caption.begin(), caption.end());
        EXPECT_EQ(MessageBoxW(nullptr, UTF16_TEXT("A box with no owner."), wideCaption.c_str(), MB_OK), IDOK);
        EXPECT_TRUE(MessageBoxWasAnswered());
    }

    HWND window_ = nullptr;
};

TEST_P(WindowMessageTest, TheProcedureGetsTheseMessagesInOrder) {
    const MessageCase& c = GetParam();
    ASSERT_NE(Register(className), 0);
    if (c.measured != Step::Create) {
        Run(Step::Create);
        ASSERT_NE(window_, nullptr);
        for (Step step : c.before) Run(step);
    }
    const std::size_t mark = SeenMessages().size();
    Run(c.measured);
    if (c.measured == Step::Create) {
        ASSERT_NE(window_, nullptr);
    }
    const bool sized = std::find(c.expected.begin(), c.expected.end(), "WM_SIZE client") != c.expected.end();
    if (sized && (c.style & WS_POPUP) == 0 && OnX11()) {
        PlatformDifference("X11: the client size and origin are the X window's own, as the window manager's frame "
                           "lies outside it");
    }
    if (sized && (c.style & WS_POPUP) == 0 && OnWayland()) {
        PlatformDifference("Wayland: the client size is the surface's own, as the compositor's frame lies outside "
                           "it, and no client learns where it is placed: WM_MOVE gives the place asked for");
    }
    if (sized && (c.style & WS_POPUP) == 0 && OnWeb()) {
        PlatformDifference("Web: the client size is the canvas's own, with no frame around it, and its place is "
                           "the one asked for in the page's screen element");
    }
    EXPECT_EQ(SeenSince(mark, c.style, window_), c.expected);
}

// An empty list means that the call sends nothing that is watched, as for a window that is already
// shown or focused. In the message box row, the box takes the activation and the focus, its loop
// dispatches the character queued just before it, and the window gets both back when the box
// closes; so "WM_CHAR 27" stands between the two pairs.
const MessageCase messageCases[] = {
    // A framed window's first size and place wait for its first showing.
    {"CreateOverlapped", overlappedStyle, {}, Step::Create, {"WM_NCCREATE", "WM_CREATE"}},
    {"CreatePopup", popupStyle, {}, Step::Create, {"WM_NCCREATE", "WM_CREATE", "WM_SIZE client", "WM_MOVE client"}},
    {"ShowOverlapped",
     overlappedStyle,
     {},
     Step::Show,
     {"WM_SHOWWINDOW shown", "WM_ACTIVATE active", "WM_SETFOCUS", "WM_SIZE client", "WM_MOVE client"}},
    {"ShowPopup", popupStyle, {}, Step::Show, {"WM_SHOWWINDOW shown", "WM_ACTIVATE active", "WM_SETFOCUS"}},
    {"ShowAgain", overlappedStyle, {Step::Show}, Step::Show, {}},
    // The program's calls after ShowWindow find the window active and focused.
    {"SetForegroundWindowWhenShown", overlappedStyle, {Step::Show}, Step::Foreground, {}},
    {"SetFocusWhenShown", overlappedStyle, {Step::Show, Step::Foreground}, Step::Focus, {}},
    {"DestroyShown",
     overlappedStyle,
     {Step::Show, Step::Foreground, Step::Focus},
     Step::Destroy,
     {"WM_ACTIVATE inactive", "WM_KILLFOCUS", "WM_DESTROY", "WM_NCDESTROY"}},
    {"DestroyHidden", overlappedStyle, {}, Step::Destroy, {"WM_DESTROY", "WM_NCDESTROY"}},
    {"MessageBoxWithoutOwner",
     overlappedStyle,
     {Step::Show, Step::Foreground, Step::Focus},
     Step::MessageBox,
     {"WM_ACTIVATE inactive", "WM_KILLFOCUS", "WM_CHAR 27", "WM_ACTIVATE active", "WM_SETFOCUS"}},
};

INSTANTIATE_TEST_SUITE_P(Calls, WindowMessageTest, ::testing::ValuesIn(messageCases),
                         vorntest::CaseName());

// ---------------------------------------------------------------------------
// A window procedure that destroys its own window, or refuses its creation, while
// it handles a message sent inside one of the program's calls. The call ends there:
// nothing more is sent to the window, and the call says what Win32 says.
// ---------------------------------------------------------------------------
enum class Reaction { DestroyItself, RefuseCreation };

// One row: `before` prepares the window, then `call` is made while the procedure waits for
// `reactOn` and answers it with `reaction`. `reactOn` has to be a message that `call` sends, or
// the test fails for want of a reaction. `expected` covers the whole call, including what the
// reaction itself sends.
struct InsideCallCase {
    const char* name;
    DWORD style;
    std::vector<Step> before;  // after creation, not recorded
    Step call;
    UINT reactOn;
    Reaction reaction;
    Messages expected;
    const char* result;  // as InsideCallTest::Call words it
};

// GoogleTest finds this by the argument's type and prints a row by its name; without it a failure
// would show the bytes of the struct.
void PrintTo(const InsideCallCase& insideCall, std::ostream* out) { *out << insideCall.name; }

// These three are globals because a window procedure is a plain function and cannot see the
// fixture. The test sets them just before the measured call.
UINT reactOn = 0;  // 0: the procedure has reacted, or is not to
HWND reactingWindow = nullptr;  // null: whichever gets the message (one being created)
Reaction reaction = Reaction::DestroyItself;

LRESULT CALLBACK ReactingProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (Watched(message)) SeenMessages().push_back(Seen{window, message, wParam, lParam});
    // Anything but the awaited message to the awaited window gets the default handling, so until
    // it reacts this procedure behaves as RecordingProcedure does.
    if (reactOn == 0 || message != reactOn || (reactingWindow != nullptr && window != reactingWindow)) {
        return DefWindowProcW(window, message, wParam, lParam);
    }
    // Cleared before acting, because DestroyWindow below sends its messages to this same procedure
    // before it returns. The procedure thus reacts once, and the test reads the 0 as proof that
    // the message came.
    reactOn = 0;
    // The two messages refuse in different ways: WM_NCCREATE with FALSE, WM_CREATE with -1. A 0
    // from WM_CREATE would let the creation go on.
    if (reaction == Reaction::RefuseCreation) return message == WM_NCCREATE ? FALSE : -1;
    DestroyWindow(window);
    // The answer that would let the call carry on: TRUE for WM_NCCREATE, 0 for the others. A null
    // result from CreateWindowExW must therefore come from the layer noticing that the window has
    // gone, not from a refusal.
    return message == WM_NCCREATE ? TRUE : 0;
}

// Runs one call during which the window's own procedure ends the window, then checks three things:
// the messages sent, the call's result, and that nothing still refers to the window, whether as a
// handle, as the focus or as a use of its class.
class InsideCallTest : public ConformanceTest, public ::testing::WithParamInterface<InsideCallCase> {
protected:
    void SetUp() override {
        ConformanceTest::SetUp();
        // An earlier case whose message never came leaves these set, and the first window made
        // here would react during its preparation. `reaction` needs no reset, as it is read only
        // once reactOn is set.
        reactOn = 0;
        reactingWindow = nullptr;
        ASSERT_NE(Register(className, ReactingProcedure), 0);
    }

    void Run(Step step) {
        switch (step) {
            case Step::Show: ShowWindow(window_, SW_SHOW); break;
            case Step::Foreground: SetForegroundWindow(window_); break;
            case Step::Focus: SetFocus(window_); break;
            // Creation is done by the test itself, and a window destroyed or covered by a box
            // beforehand would leave nothing to measure, so a row that names such a step is
            // reported.
            default: ADD_FAILURE() << "not a step before the call"; break;
        }
    }

    // Calls that activate the window take the activation and the focus from another.
    void ShowAnother() {
        // The other window is shown and so becomes active, while the window under test is made
        // afterwards and left hidden. SetForegroundWindow or SetFocus then has an activation to
        // move, which sends the WM_ACTIVATE that the rows react to.
        another_ = Create(GetParam().style);
        ASSERT_NE(another_, nullptr);
        ShowWindow(another_, SW_SHOW);
    }

    // What the measured call returned, in the table's words.
    std::string Call(Step step) {
        switch (step) {
            case Step::Create:
                // On a failed creation window_ is null, and the test has to take the handle from
                // the recorded messages.
                window_ = Create(GetParam().style);
                // Wine hands back the handle of a window destroyed in WM_NCCREATE; a
                // handle that names no window is none all the same.
                return window_ != nullptr && GetDC(window_) != nullptr ? "window" : "null";
            case Step::Show: return ShowWindow(window_, SW_SHOW) ? "TRUE" : "FALSE";
            case Step::Foreground: return SetForegroundWindow(window_) ? "TRUE" : "FALSE";
            case Step::Focus: {
                // On success SetFocus returns the window that had the focus before, which would be
                // "another" here. The rows expect "null", since the window that was to get the
                // focus ended during the call.
                const HWND previous = SetFocus(window_);
                return previous == nullptr ? "null" : previous == another_ ? "another" : "this";
            }
            case Step::Destroy: return DestroyWindow(window_) ? "TRUE" : "FALSE";
            case Step::MessageBox: return ShowBox();
        }
        // No step gets here; it gives the function a result on the path behind the switch.
        return "?";
    }

    // A box with no owner, answered from outside, over the active window.
    std::string ShowBox() {
        // The function returns text, so it cannot ASSERT. These words appear in no row, so the
        // comparison of results fails and names the cause.
        if (!AnswerNextMessageBox()) return "not answered";
        const std::string caption(boxCaption);
        const Text wideCaption(caption.begin(), caption.end());
        const int answer = MessageBoxW(nullptr, UTF16_TEXT("A box with no owner."), wideCaption.c_str(), MB_OK);
        if (!MessageBoxWasAnswered()) return "not answered";
        return answer == IDOK ? "IDOK" : std::to_string(answer);
    }

    HWND window_ = nullptr;
    HWND another_ = nullptr;
};

TEST_P(InsideCallTest, TheCallEndsWithTheWindow) {
    const InsideCallCase& c = GetParam();
    // Comes before the window under test is made. Its messages lie before the mark, and those it
    // gets during the call are left out by the handle given to SeenSince.
    if (c.call == Step::Foreground || c.call == Step::Focus) ShowAnother();
    if (c.call != Step::Create) {
        window_ = Create(c.style);
        ASSERT_NE(window_, nullptr);
        for (Step step : c.before) Run(step);
    }
    const std::size_t mark = SeenMessages().size();
    // Armed only after the preparation. In MessageBoxDestroyedAtSetFocus the Show step already
    // sends WM_SETFOCUS; armed earlier, the procedure would destroy the window there and not when
    // the box hands the focus back.
    reactOn = c.reactOn;
    // Null when creation is measured, as there is no handle yet; the procedure then reacts to the
    // first window that gets the message.
    reactingWindow = window_;
    reaction = c.reaction;
    const std::string result = Call(c.call);
    EXPECT_EQ(reactOn, 0u) << "the procedure got the message it reacts to";
    // An ASSERT, because the next line reads the element at the mark.
    ASSERT_GT(SeenMessages().size(), mark);
    // A failed creation returns no handle, so it is taken from the first message recorded during
    // the call, the new window's WM_NCCREATE.
    const HWND gone = c.call == Step::Create ? SeenMessages()[mark].window : window_;
    if ((c.style & WS_POPUP) == 0 && OnX11() &&
        std::find(c.expected.begin(), c.expected.end(), "WM_SIZE client") != c.expected.end()) {
        PlatformDifference("X11: the client size and origin are the X window's own, as the window manager's frame "
                           "lies outside it");
    }
    EXPECT_EQ(SeenSince(mark, c.style, gone), c.expected);
    EXPECT_EQ(result, c.result);
    EXPECT_FALSE(DestroyWindow(gone)) << "the window has gone";
    EXPECT_EQ(GetDC(gone), nullptr);
    // Taking the focus away returns the window that had it. That may be the other window or none,
    // but a layer that forgot to clear its focus would return the dead handle here.
    EXPECT_NE(SetFocus(nullptr), gone) << "the focus names no window that has gone";
    if (another_ != nullptr) {
        // Has to go before the class is unregistered, as it is a window of the same class.
        EXPECT_TRUE(DestroyWindow(another_));
    }
    // Succeeds only if the layer's count of the class's windows is back to none, so it shows that
    // a creation that was refused or cut short did not leave its window counted.
    const bool unregistered = UnregisterClassW(className, GetModuleHandleW(nullptr)) != FALSE;
    EXPECT_TRUE(unregistered) << "the class has no window left";
    if (unregistered) classes_.clear();
}

// No WM_KILLFOCUS: WM_ACTIVATE is sent before the focus is given, so a window destroyed while
// handling it has no focus to lose. This list and the next must stay above the table, because
// globals in one source file are initialised in the order they are written.
const Messages destroyedWhileActive = {"WM_ACTIVATE inactive", "WM_DESTROY", "WM_NCDESTROY"};
const Messages destroyedWhileFocused = {"WM_ACTIVATE inactive", "WM_KILLFOCUS", "WM_DESTROY", "WM_NCDESTROY"};

// Joins what the call sent up to the reaction with what the destruction sends. The first list is
// taken by value, so the shared lists above are not changed.
Messages Then(Messages first, const Messages& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

// As an example, ShowDestroyedAtActivate: WM_SHOWWINDOW and WM_ACTIVATE active come, the procedure
// destroys the window, and WM_ACTIVATE inactive, WM_DESTROY and WM_NCDESTROY follow. WM_SETFOCUS,
// WM_SIZE and WM_MOVE, which a plain showing would go on to send, must not come. The later the
// message reacted to, the longer the first part of the list.
const InsideCallCase insideCallCases[] = {
    // A refused window was never made: it gets WM_NCDESTROY alone.
    {"CreateRefusedAtNcCreate", overlappedStyle, {}, Step::Create, WM_NCCREATE, Reaction::RefuseCreation,
     {"WM_NCCREATE", "WM_NCDESTROY"}, "null"},
    {"CreateRefusedAtCreate", overlappedStyle, {}, Step::Create, WM_CREATE, Reaction::RefuseCreation,
     {"WM_NCCREATE", "WM_CREATE", "WM_NCDESTROY"}, "null"},
    {"CreateDestroyedAtNcCreate", overlappedStyle, {}, Step::Create, WM_NCCREATE, Reaction::DestroyItself,
     {"WM_NCCREATE", "WM_DESTROY", "WM_NCDESTROY"}, "null"},
    {"CreateDestroyedAtCreate", overlappedStyle, {}, Step::Create, WM_CREATE, Reaction::DestroyItself,
     {"WM_NCCREATE", "WM_CREATE", "WM_DESTROY", "WM_NCDESTROY"}, "null"},
    {"CreatePopupDestroyedAtCreate", popupStyle, {}, Step::Create, WM_CREATE, Reaction::DestroyItself,
     {"WM_NCCREATE", "WM_CREATE", "WM_DESTROY", "WM_NCDESTROY"}, "null"},
    {"CreatePopupDestroyedAtSize", popupStyle, {}, Step::Create, WM_SIZE, Reaction::DestroyItself,
     {"WM_NCCREATE", "WM_CREATE", "WM_SIZE client", "WM_DESTROY", "WM_NCDESTROY"}, "null"},
    {"CreatePopupDestroyedAtMove", popupStyle, {}, Step::Create, WM_MOVE, Reaction::DestroyItself,
     {"WM_NCCREATE", "WM_CREATE", "WM_SIZE client", "WM_MOVE client", "WM_DESTROY", "WM_NCDESTROY"}, "null"},
    // ShowWindow says the window was hidden before the call.
    {"ShowDestroyedAtShowWindow", overlappedStyle, {}, Step::Show, WM_SHOWWINDOW, Reaction::DestroyItself,
     {"WM_SHOWWINDOW shown", "WM_DESTROY", "WM_NCDESTROY"}, "FALSE"},
    {"ShowDestroyedAtActivate", overlappedStyle, {}, Step::Show, WM_ACTIVATE, Reaction::DestroyItself,
     Then({"WM_SHOWWINDOW shown", "WM_ACTIVATE active"}, destroyedWhileActive), "FALSE"},
    {"ShowDestroyedAtSetFocus", overlappedStyle, {}, Step::Show, WM_SETFOCUS, Reaction::DestroyItself,
     Then({"WM_SHOWWINDOW shown", "WM_ACTIVATE active", "WM_SETFOCUS"}, destroyedWhileFocused), "FALSE"},
    {"ShowDestroyedAtSize", overlappedStyle, {}, Step::Show, WM_SIZE, Reaction::DestroyItself,
     Then({"WM_SHOWWINDOW shown", "WM_ACTIVATE active", "WM_SETFOCUS", "WM_SIZE client"}, destroyedWhileFocused),
     "FALSE"},
    {"ShowDestroyedAtMove", overlappedStyle, {}, Step::Show, WM_MOVE, Reaction::DestroyItself,
     Then({"WM_SHOWWINDOW shown", "WM_ACTIVATE active", "WM_SETFOCUS", "WM_SIZE client", "WM_MOVE client"},
          destroyedWhileFocused),
     "FALSE"},
    {"ShowPopupDestroyedAtSetFocus", popupStyle, {}, Step::Show, WM_SETFOCUS, Reaction::DestroyItself,
     Then({"WM_SHOWWINDOW shown", "WM_ACTIVATE active", "WM_SETFOCUS"}, destroyedWhileFocused), "FALSE"},
    // SetForegroundWindow succeeds all the same; SetFocus gives up with no result.
    {"ForegroundDestroyedAtActivate", overlappedStyle, {}, Step::Foreground, WM_ACTIVATE, Reaction::DestroyItself,
     Then({"WM_ACTIVATE active"}, destroyedWhileActive), "TRUE"},
    {"ForegroundDestroyedAtSetFocus", overlappedStyle, {}, Step::Foreground, WM_SETFOCUS, Reaction::DestroyItself,
     Then({"WM_ACTIVATE active", "WM_SETFOCUS"}, destroyedWhileFocused), "TRUE"},
    {"FocusDestroyedAtActivate", overlappedStyle, {}, Step::Focus, WM_ACTIVATE, Reaction::DestroyItself,
     Then({"WM_ACTIVATE active"}, destroyedWhileActive), "null"},
    {"FocusDestroyedAtSetFocus", overlappedStyle, {}, Step::Focus, WM_SETFOCUS, Reaction::DestroyItself,
     Then({"WM_ACTIVATE active", "WM_SETFOCUS"}, destroyedWhileFocused), "null"},
    // A DestroyWindow inside DestroyWindow's own messages changes nothing of them.
    // (Inside its WM_ACTIVATE or WM_DESTROY, Wine sends that message once more: no
    // program counts on it, so those are left out.)
    {"DestroyAgainAtKillFocus", overlappedStyle, {Step::Show}, Step::Destroy, WM_KILLFOCUS, Reaction::DestroyItself,
     destroyedWhileFocused, "TRUE"},
    // The window gets the activation and the focus back when the box has gone.
    {"MessageBoxDestroyedAtSetFocus", overlappedStyle, {Step::Show, Step::Foreground, Step::Focus}, Step::MessageBox,
     WM_SETFOCUS, Reaction::DestroyItself,
     Then({"WM_ACTIVATE inactive", "WM_KILLFOCUS", "WM_ACTIVATE active", "WM_SETFOCUS"}, destroyedWhileFocused),
     "IDOK"},
};

INSTANTIATE_TEST_SUITE_P(Calls, InsideCallTest, ::testing::ValuesIn(insideCallCases), vorntest::CaseName());

// ---------------------------------------------------------------------------
// The default window procedure and the queue
// ---------------------------------------------------------------------------
constexpr LPARAM f4KeyData = 0x003E0001;            // scan code 0x3E, one press
// Bit 29 is set while Alt is down. Joined to f4KeyData it gives 0x203E0001.
constexpr LPARAM altHeld = LPARAM{1} << 29;          // the key data's context code

class DefaultProcedureTest : public ConformanceTest {
protected:
    HWND window_ = nullptr;
    void SetUp() override {
        ConformanceTest::SetUp();
        // The window is never shown in these cases, so destroying it sends no deactivation and no
        // WM_KILLFOCUS; the expected lists are shorter for that.
        window_ = MakeWindow();
    }
    // The two equal bounds let PeekMessageW take WM_SYSCOMMAND alone and leave everything else
    // queued. The message is removed, so a second call tells whether another was posted.
    bool TakeCloseCommand() {
        MSG message;
        return PeekMessageW(&message, window_, WM_SYSCOMMAND, WM_SYSCOMMAND, PM_REMOVE) &&
               message.hwnd == window_ && (message.wParam & 0xFFF0) == SC_CLOSE;
    }
};

// Alt+F4 posts the close command; it is not sent from inside the call.
TEST_F(DefaultProcedureTest, AltF4PostsTheCloseCommand) {
    const std::size_t mark = SeenMessages().size();
    EXPECT_EQ(DefWindowProcW(window_, WM_SYSKEYDOWN, VK_F4, f4KeyData | altHeld), 0);
    // Nothing was sent while the call ran. The next line then finds the command in the queue,
    // which together shows that it was posted.
    EXPECT_EQ(SeenSince(mark, overlappedStyle), Messages{});
    EXPECT_TRUE(TakeCloseCommand());
}

TEST_F(DefaultProcedureTest, F4WithoutTheAltBitDoesNothing) {
    const std::size_t mark = SeenMessages().size();
    // The message is the same WM_SYSKEYDOWN; only bit 29 is missing, so the key data decides and
    // not the message's number.
    DefWindowProcW(window_, WM_SYSKEYDOWN, VK_F4, f4KeyData);
    EXPECT_EQ(SeenSince(mark, overlappedStyle), Messages{});
    EXPECT_FALSE(TakeCloseCommand());
    EXPECT_TRUE(DestroyWindow(window_)) << "still there";
}

TEST_F(DefaultProcedureTest, CloseCommandSendsCloseWhichDestroys) {
    const std::size_t mark = SeenMessages().size();
    // The call goes straight to the default procedure, so WM_SYSCOMMAND itself is not recorded.
    // The WM_CLOSE it sends does go through RecordingProcedure, which passes it to the default
    // procedure, and that destroys the window: hence the three messages in this order.
    DefWindowProcW(window_, WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_EQ(SeenSince(mark, overlappedStyle), (Messages{"WM_CLOSE", "WM_DESTROY", "WM_NCDESTROY"}));
    EXPECT_FALSE(DestroyWindow(window_));
}

TEST_F(DefaultProcedureTest, CloseDestroysTheWindow) {
    const std::size_t mark = SeenMessages().size();
    EXPECT_EQ(DefWindowProcW(window_, WM_CLOSE, 0, 0), 0);
    EXPECT_EQ(SeenSince(mark, overlappedStyle), (Messages{"WM_DESTROY", "WM_NCDESTROY"}));
    EXPECT_FALSE(DestroyWindow(window_));
}

// The quit message comes once every posted message has been taken, whenever it
// was posted.
TEST_F(DefaultProcedureTest, QuitComesAfterThePostedMessages) {
    // Posted before the close command on purpose: a layer that kept the quit message in the queue
    // in order of arrival would hand it out first and fail below.
    PostQuitMessage(3);
    // Serves here only as a way to have a message posted.
    DefWindowProcW(window_, WM_SYSKEYDOWN, VK_F4, f4KeyData | altHeld);
    MSG message;
    ASSERT_TRUE(PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(message.message, WM_SYSCOMMAND);
    ASSERT_TRUE(PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(message.message, WM_QUIT);
    EXPECT_EQ(message.wParam, 3u);
    // The quit message belongs to the thread, so it names no window.
    EXPECT_EQ(message.hwnd, nullptr);
    EXPECT_FALSE(PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) << "one quit, taken once";
}

// A destroyed window's posted messages go with it.
TEST_F(DefaultProcedureTest, PostedMessagesGoWithTheirWindow) {
    DefWindowProcW(window_, WM_SYSKEYDOWN, VK_F4, f4KeyData | altHeld);
    MSG message;
    ASSERT_TRUE(PeekMessageW(&message, window_, WM_SYSCOMMAND, WM_SYSCOMMAND, PM_NOREMOVE)) << "posted";
    ASSERT_TRUE(DestroyWindow(window_));
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        EXPECT_NE(message.message, WM_SYSCOMMAND) << "the destroyed window's close command";
    }
}

// PeekMessageW gives the quit message whatever range it is asked for; a posted
// message outside the range does not keep it back.
TEST_F(DefaultProcedureTest, QuitComesWhateverTheRange) {
    DefWindowProcW(window_, WM_SYSKEYDOWN, VK_F4, f4KeyData | altHeld);
    PostQuitMessage(4);
    MSG message;
    ASSERT_TRUE(PeekMessageW(&message, nullptr, WM_KEYDOWN, WM_KEYUP, PM_REMOVE));
    EXPECT_EQ(message.message, WM_QUIT);
    EXPECT_EQ(message.wParam, 4u);
    EXPECT_TRUE(TakeCloseCommand()) << "still waiting";
}

// `translated` and `character` are separate because TranslateMessage tells whether it was given a
// key message, not whether it posted a character: F1 gives TRUE and posts nothing.
struct TranslateCase {
    const char* name;
    UINT message;
    WPARAM virtualKey;
    LPARAM keyData;
    BOOL translated;
    WPARAM character;  // 0: none posted
};

class TranslateTest : public ConformanceTest, public ::testing::WithParamInterface<TranslateCase> {};

TEST_P(TranslateTest, PostsTheCharacterOfAKeyDown) {
    HWND window = MakeWindow();
    const TranslateCase& c = GetParam();
    MSG key{};
    key.hwnd = window;
    key.message = c.message;
    key.wParam = c.virtualKey;
    key.lParam = c.keyData;
    // Compared as truth values, since Win32 promises only a nonzero result and not the number 1.
    EXPECT_EQ(TranslateMessage(&key) != FALSE, c.translated != FALSE);
    MSG message;
    // Bounds of 0 and 0 mean no filter by message, so a row that expects no character fails on
    // anything at all queued for the window.
    const bool posted = PeekMessageW(&message, window, 0, 0, PM_REMOVE) != FALSE;
    EXPECT_EQ(posted, c.character != 0);
    if (posted && c.character != 0) {
        EXPECT_EQ(message.message, WM_CHAR);
        EXPECT_EQ(message.wParam, c.character);
        // The character carries the key data of the press it came from, unchanged.
        EXPECT_EQ(message.lParam, c.keyData);
    }
}

// The key data follows Win32's layout: 0x00010001 is one press of scan code 1, and 0xC0010001 adds
// bits 30 and 31, which mark a key that was down and is now released. A release is still a key
// message, so it counts as translated though it types nothing.
INSTANTIATE_TEST_SUITE_P(
    Keys, TranslateTest,
    ::testing::Values(TranslateCase{"EscapeDown", WM_KEYDOWN, VK_ESCAPE, 0x00010001, TRUE, 0x1B},
                      TranslateCase{"F1Down", WM_KEYDOWN, VK_F1, 0x003B0001, TRUE, 0},
                      TranslateCase{"EscapeUp", WM_KEYUP, VK_ESCAPE, static_cast<LPARAM>(0xC0010001u), TRUE, 0},
                      TranslateCase{"NotAKey", WM_SIZE, 0, 0, FALSE, 0}),
    vorntest::CaseName());

// ---------------------------------------------------------------------------
// Device contexts, pixel formats, rendering contexts and swapping
// ---------------------------------------------------------------------------
class DeviceContextTest : public ConformanceTest {};

TEST_F(DeviceContextTest, GetDCTwiceOnAnOwnDCWindowGivesTheSameOne) {
    HWND window = MakeWindow();
    const HDC first = GetDC(window);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(GetDC(window), first);
}

// Releasing a CS_OWNDC window's device context releases nothing: it succeeds every
// time, and the context stays usable.
TEST_F(DeviceContextTest, ReleaseDCTwiceSucceeds) {
    HWND window = MakeWindow();
    const HDC deviceContext = GetDC(window);
    EXPECT_EQ(ReleaseDC(window, deviceContext), 1);
    EXPECT_EQ(ReleaseDC(window, deviceContext), 1);
    const PIXELFORMATDESCRIPTOR request = FormatRequest(32);
    // Shows that the context still works after two releases, which their results alone would not.
    EXPECT_NE(ChoosePixelFormat(deviceContext, &request), 0);
}

TEST_F(DeviceContextTest, ReleaseDCWithAnotherWindowSucceeds) {
    HWND window = MakeWindow();
    HWND other = Create();
    const HDC deviceContext = GetDC(window);
    // The window is not matched against the context: another window's handle, or null, gives the
    // same result as the right one.
    EXPECT_EQ(ReleaseDC(other, deviceContext), 1);
    EXPECT_EQ(ReleaseDC(nullptr, deviceContext), 1);
}

// `size` and `version` go into the request's nSize and nVersion as they stand. 40 is the
// structure's true size; the rows with other values show that neither field is held against the
// request.
struct FormatCase {
    const char* name;
    BYTE colourBits;
    WORD size;
    WORD version;
};

class ChoosePixelFormatTest : public ConformanceTest, public ::testing::WithParamInterface<FormatCase> {};

// The program's request, double-buffered RGBA with a 16-bit depth buffer, always
// finds a format, whatever nSize and nVersion say, and the format can be set.
TEST_P(ChoosePixelFormatTest, FindsAFormatThatCanBeSet) {
    HWND window = MakeWindow();
    const HDC deviceContext = GetDC(window);
    PIXELFORMATDESCRIPTOR request = FormatRequest(GetParam().colourBits);
    request.nSize = GetParam().size;
    request.nVersion = GetParam().version;
    const int format = ChoosePixelFormat(deviceContext, &request);
    // Formats are numbered from 1, and 0 means that none was found, which could not be set.
    ASSERT_GT(format, 0);
    EXPECT_TRUE(SetPixelFormat(deviceContext, format, &request));
}

INSTANTIATE_TEST_SUITE_P(Requests, ChoosePixelFormatTest,
                         ::testing::Values(FormatCase{"Colour32Depth16", 32, 40, 1},
                                           FormatCase{"Colour16Depth16", 16, 40, 1},
                                           FormatCase{"SizeAndVersionZero", 32, 0, 0},
                                           FormatCase{"SizeAndVersionOdd", 32, 1234, 7}),
                         vorntest::CaseName());

TEST_F(DeviceContextTest, SetPixelFormatAgainOnlyWithTheSameFormat) {
    HWND window = MakeWindow();
    const HDC deviceContext = GetDC(window);
    const PIXELFORMATDESCRIPTOR request = FormatRequest(32);
    const int format = ChoosePixelFormat(deviceContext, &request);
    ASSERT_TRUE(SetPixelFormat(deviceContext, format, &request));
    EXPECT_TRUE(SetPixelFormat(deviceContext, format, &request)) << "the same format again is no change";
    // Picks a number that is sure to differ from the one set: 2 when the format is 1, else 1.
    // Whether or not that format exists, setting it has to fail.
    EXPECT_FALSE(SetPixelFormat(deviceContext, format == 1 ? 2 : 1, &request)) << "a window's format is set once";
}

TEST_F(DeviceContextTest, SetPixelFormatOutsideTheListFails) {
    HWND window = MakeWindow();
    const HDC deviceContext = GetDC(window);
    const PIXELFORMATDESCRIPTOR request = FormatRequest(32);
    // One number below the list, which starts at 1, and one far above it. The valid format set
    // afterwards would be refused if either failure had counted as the window's one setting.
    EXPECT_FALSE(SetPixelFormat(deviceContext, 0, &request));
    EXPECT_FALSE(SetPixelFormat(deviceContext, 100000, &request));
    EXPECT_TRUE(SetPixelFormat(deviceContext, ChoosePixelFormat(deviceContext, &request), &request))
        << "nothing was set by the failures";
}

TEST_F(DeviceContextTest, SwapBuffersWithoutFormatFails) {
    HWND window = MakeWindow();
    EXPECT_FALSE(SwapBuffers(GetDC(window)));
}

class RenderContextTest : public ConformanceTest {};

TEST_F(RenderContextTest, CreateContextBeforeAFormatFails) {
    HWND window = MakeWindow();
    EXPECT_EQ(wglCreateContext(GetDC(window)), nullptr);
}

// With nothing current, releasing through a device context succeeds, and with
// neither a device context nor a current context there is nothing to do: it fails.
TEST_F(RenderContextTest, MakeCurrentNullWithNothingCurrent) {
    HWND window = nullptr;
    const HDC deviceContext = MakeFormattedDeviceContext(&window);
    EXPECT_TRUE(wglMakeCurrent(deviceContext, nullptr));
    EXPECT_FALSE(wglMakeCurrent(nullptr, nullptr));
}

TEST_F(RenderContextTest, MakeCurrentNullReleasesTheCurrentOne) {
    HWND window = nullptr;
    const HDC deviceContext = MakeFormattedDeviceContext(&window);
    const HGLRC context = wglCreateContext(deviceContext);
    ASSERT_NE(context, nullptr);
    ASSERT_TRUE(wglMakeCurrent(deviceContext, context));
    // The same call that fails with nothing current succeeds here, because there is a context to
    // release. That makes it the means by which these cases ask whether a context is current.
    EXPECT_TRUE(wglMakeCurrent(nullptr, nullptr));
    EXPECT_FALSE(wglMakeCurrent(nullptr, nullptr)) << "nothing is current any more";
    EXPECT_TRUE(wglDeleteContext(context));
}

// Deleting the current context releases it first; a deleted context is gone.
TEST_F(RenderContextTest, DeleteTheCurrentContextTwice) {
    HWND window = nullptr;
    const HDC deviceContext = MakeFormattedDeviceContext(&window);
    const HGLRC context = wglCreateContext(deviceContext);
    ASSERT_TRUE(wglMakeCurrent(deviceContext, context));
    EXPECT_TRUE(wglDeleteContext(context));
    EXPECT_FALSE(wglMakeCurrent(nullptr, nullptr)) << "none is current after the delete";
    EXPECT_FALSE(wglDeleteContext(context));
    // The device context is still good and has its format, so the failure can only come from the
    // deleted rendering context.
    EXPECT_FALSE(wglMakeCurrent(deviceContext, context));
}

TEST_F(RenderContextTest, SwapBuffersWithAFormatSucceeds) {
    HWND window = nullptr;
    const HDC deviceContext = MakeFormattedDeviceContext(&window);
    const HGLRC context = wglCreateContext(deviceContext);
    ASSERT_TRUE(wglMakeCurrent(deviceContext, context));
    EXPECT_TRUE(SwapBuffers(deviceContext));
    // The context is still current; the delete releases it before TearDown destroys the window it
    // draws into.
    EXPECT_TRUE(wglDeleteContext(context));
}

// ---------------------------------------------------------------------------
// Keys held when a window or a box gets the keyboard. Win32 keeps the key state for
// the thread: a key that went down while the keyboard was elsewhere (another window,
// before the program had one) makes no key-down in the window that gets the keyboard,
// which sees only what the key does from then on: its repeats, the previous-state
// bit set (the keyboard's typematic repeat goes to whichever window has the focus),
// and its release, a key-up. A message box answers no key held from before it.
// ---------------------------------------------------------------------------
constexpr const char* firstTitle = "Conformance window";
constexpr const char* secondTitle = "Conformance second window";

bool PreviousStateBit(LPARAM keyData) { return ((static_cast<std::uint32_t>(keyData) >> 30) & 1) != 0; }
bool TransitionBit(LPARAM keyData) { return ((static_cast<std::uint32_t>(keyData) >> 31) & 1) != 0; }

enum class HeldWhere { OnAnotherWindow, BeforeAnyWindow };

struct HeldKeyCase {
    const char* name;
    HeldWhere where;
};

void PrintTo(const HeldKeyCase& c, std::ostream* out) { *out << c.name; }

// Windows that are drawn, so that a compositor shows them and gives them the
// keyboard, and keys held from outside.
class KeyboardTest : public ConformanceTest {
protected:
    void TearDown() override {
        if (holding_ != 0) ReleaseKey(holding_);
        wglMakeCurrent(nullptr, nullptr);
        for (const Drawn& drawn : drawn_) wglDeleteContext(drawn.context);
        ConformanceTest::TearDown();
    }

    // The program's loop until `done`, for at most ten seconds: its messages
    // translated and dispatched, then a frame for each window (a compositor shows a
    // window, and gives it the keyboard, once it has drawn one).
    bool PumpUntil(const std::function<bool()>& done) {
        for (int pass = 0; pass < 1000; ++pass) {
            MSG message;
            while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
                TranslateMessage(&message);
                DispatchMessageW(&message);
            }
            for (const Drawn& drawn : drawn_) {
                wglMakeCurrent(drawn.deviceContext, drawn.context);
                SwapBuffers(drawn.deviceContext);
            }
            if (done()) return true;
            LetTimePass(10);
        }
        return false;
    }

    static std::vector<Seen> Keys(HWND window, UINT message, WPARAM key) {
        std::vector<Seen> found;
        for (const Seen& seen : SeenMessages()) {
            if (seen.window == window && seen.message == message && seen.wParam == key) found.push_back(seen);
        }
        return found;
    }

    void Hold(WPARAM key) {
        ASSERT_TRUE(HoldKey(key)) << "this layer cannot type";
        holding_ = key;
    }

    // A window shown with the keyboard; null (and a failure) when the window system
    // never gives it.
    HWND ShowWithTheKeyboard(const WCHAR* title, const char* titleText) {
        if (classes_.empty() && Register(className) == 0) return nullptr;
        const HWND window = Create(overlappedStyle, nullptr, GetModuleHandleW(nullptr), className, title);
        if (window == nullptr) return nullptr;
        const HDC deviceContext = GetDC(window);
        const PIXELFORMATDESCRIPTOR request = FormatRequest(32);
        if (!SetPixelFormat(deviceContext, ChoosePixelFormat(deviceContext, &request), &request)) return nullptr;
        const HGLRC context = wglCreateContext(deviceContext);
        if (context == nullptr) return nullptr;
        drawn_.push_back(Drawn{deviceContext, context});
        ShowWindow(window, SW_SHOW);
        if (!PumpUntil([titleText] { return HasTheKeyboard(titleText); })) {
            ADD_FAILURE() << "the window never got the keyboard";
            return nullptr;
        }
        return window;
    }

    struct Drawn {
        HDC deviceContext;
        HGLRC context;
    };
    std::vector<Drawn> drawn_;
    WPARAM holding_ = 0;
};

// A key held on another window, or before the program had any, then a window given
// the keyboard with it held.
class HeldKeyTest : public KeyboardTest, public ::testing::WithParamInterface<HeldKeyCase> {
protected:
    HWND HoldThenGiveTheKeyboard(WPARAM key) {
        if (GetParam().where == HeldWhere::BeforeAnyWindow) {
            Hold(key);
            return ShowWithTheKeyboard(UTF16_TEXT("Conformance window"), firstTitle);
        }
        const HWND first = ShowWithTheKeyboard(UTF16_TEXT("Conformance window"), firstTitle);
        if (first == nullptr) return nullptr;
        Hold(key);
        if (!PumpUntil([&] { return !Keys(first, WM_KEYDOWN, key).empty(); })) {
            ADD_FAILURE() << "the key never reached the window with the keyboard";
            return nullptr;
        }
        return ShowWithTheKeyboard(UTF16_TEXT("Conformance second window"), secondTitle);
    }
};

TEST_P(HeldKeyTest, AWindowThatGetsTheKeyboardWithAKeyHeldHasNoKeyDownForItOnlyItsRelease) {
    const HWND window = HoldThenGiveTheKeyboard(VK_ESCAPE);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(ReleaseKey(VK_ESCAPE));
    holding_ = 0;
    ASSERT_TRUE(PumpUntil([&] { return !Keys(window, WM_KEYUP, VK_ESCAPE).empty(); })) << "no key-up";
    for (const Seen& down : Keys(window, WM_KEYDOWN, VK_ESCAPE)) {
        EXPECT_TRUE(PreviousStateBit(down.lParam)) << "a key-down for the held key that is no repeat";
    }
    const Seen up = Keys(window, WM_KEYUP, VK_ESCAPE).front();
    EXPECT_TRUE(PreviousStateBit(up.lParam)) << "the key-up of a key that was not down";
    EXPECT_TRUE(TransitionBit(up.lParam));
}

TEST_P(HeldKeyTest, AKeyHeldWhenAWindowGetsTheKeyboardRepeatsThere) {
    const HWND window = HoldThenGiveTheKeyboard(VK_ESCAPE);
    ASSERT_NE(window, nullptr);
    RepeatHeldKeys();
    ASSERT_TRUE(PumpUntil([&] { return !Keys(window, WM_KEYDOWN, VK_ESCAPE).empty(); }))
        << "no repeat reached the window with the keyboard";
    for (const Seen& down : Keys(window, WM_KEYDOWN, VK_ESCAPE)) EXPECT_TRUE(PreviousStateBit(down.lParam));
    ASSERT_TRUE(ReleaseKey(VK_ESCAPE));
    holding_ = 0;
    EXPECT_TRUE(PumpUntil([&] { return !Keys(window, WM_KEYUP, VK_ESCAPE).empty(); })) << "no key-up";
}

INSTANTIATE_TEST_SUITE_P(Keys, HeldKeyTest,
                         ::testing::Values(HeldKeyCase{"HeldOnAnotherWindow", HeldWhere::OnAnotherWindow},
                                           HeldKeyCase{"HeldBeforeAnyWindow", HeldWhere::BeforeAnyWindow}),
                         vorntest::CaseName());

// A box up while a key is held from before it (Y, on a window or before any), then
// let go, then N typed: the answer is N's, never the held key's. Yes is the default,
// so that a stray Enter is no right answer either. Win32's box takes the held key's
// repeats for presses (each repeat's character reaches the button of its letter);
// the layers here take none, so that a key held from before the box (the Enter that
// started the program, the answer to another program's box) answers nothing.
struct BoxKeyCase {
    const char* name;
    HeldWhere where;
    bool repeatsFirst;  // the held key repeats into the box before it is let go
};

void PrintTo(const BoxKeyCase& c, std::ostream* out) { *out << c.name; }

class HeldKeyBoxTest : public KeyboardTest, public ::testing::WithParamInterface<BoxKeyCase> {};

TEST_P(HeldKeyBoxTest, AnswersOnlyAKeyThatWentDownWhileItHadTheKeyboard) {
    const BoxKeyCase& c = GetParam();
    if (c.where == HeldWhere::BeforeAnyWindow) {
        Hold('Y');
    } else {
        const HWND window = ShowWithTheKeyboard(UTF16_TEXT("Conformance window"), firstTitle);
        ASSERT_NE(window, nullptr);
        Hold('Y');
        ASSERT_TRUE(PumpUntil([&] { return !Keys(window, WM_KEYDOWN, 'Y').empty(); }));
    }
    ASSERT_TRUE(ReleaseThenTypeInNextMessageBox('Y', c.repeatsFirst, 'N'));
    const std::string caption(keyBoxCaption);
    const Text wideCaption(caption.begin(), caption.end());
    const int answer = MessageBoxW(nullptr, UTF16_TEXT("Answered by a key pressed here."), wideCaption.c_str(), MB_YESNO);
    holding_ = 0;
    ASSERT_TRUE(TypedInMessageBox()) << "the box never had the keyboard";
    if (c.repeatsFirst && LayerUnderTest() == Layer::Win32) {
        EXPECT_EQ(answer, IDYES) << "Win32's box takes a held key's repeats for presses";
        return;
    }
    if (c.repeatsFirst) {
        PlatformDifference("this layer's box takes no repeat of a key held from before it for a press, as Win32's "
                           "does: a key held from before the box (the Enter that started the program, the answer "
                           "to another program's box) answers nothing");
    }
    EXPECT_EQ(answer, IDNO) << "the held key, or its repeats, answered the box";
}

INSTANTIATE_TEST_SUITE_P(
    Keys, HeldKeyBoxTest,
    ::testing::Values(BoxKeyCase{"HeldOnAnotherWindow", HeldWhere::OnAnotherWindow, false},
                      BoxKeyCase{"HeldBeforeAnyWindow", HeldWhere::BeforeAnyWindow, false},
                      BoxKeyCase{"HeldOnAnotherWindowRepeating", HeldWhere::OnAnotherWindow, true},
                      BoxKeyCase{"HeldBeforeAnyWindowRepeating", HeldWhere::BeforeAnyWindow, true}),
    vorntest::CaseName());

// ---------------------------------------------------------------------------
// A message box's close: Win32 greys it on a box whose buttons have no answer for
// it (Yes/No must be answered), and an OK box's close answers OK.
// ---------------------------------------------------------------------------
struct BoxCloseCase {
    const char* name;
    UINT type;
    bool closeOffered;
    int answer;  // the close's where it is offered, else Enter's
};

class MessageBoxCloseTest : public ConformanceTest, public ::testing::WithParamInterface<BoxCloseCase> {};

TEST_P(MessageBoxCloseTest, OnlyABoxThatCanBeDismissedOffersItsClose) {
    const BoxCloseCase& c = GetParam();
    ASSERT_TRUE(CloseNextMessageBox());
    const std::string caption(boxCaption);
    const Text wideCaption(caption.begin(), caption.end());
    const int answer = MessageBoxW(nullptr, UTF16_TEXT("A box closed from outside."), wideCaption.c_str(), c.type);
    const BoxClose closed = MessageBoxClosed();
    ASSERT_TRUE(closed.found);
    if (OnWayland() && !c.closeOffered) {
        PlatformDifference("Wayland: a compositor's close (its title bar's button, its keys, its commands) is there "
                           "whatever the box; no client can grey it, so it answers the box's safe choice, No");
        EXPECT_TRUE(closed.closeOffered);
        EXPECT_EQ(answer, IDNO);
        return;
    }
    if (UnderWine()) {
        PlatformDifference("Wine: its box leaves the close in every box's window menu and answers it IDCANCEL, "
                           "where Windows greys a Yes/No box's close and answers an OK box's with IDOK");
        EXPECT_TRUE(closed.closeOffered);
        EXPECT_EQ(answer, IDCANCEL);
        return;
    }
    EXPECT_EQ(closed.closeOffered, c.closeOffered);
    EXPECT_EQ(answer, c.answer);
}

INSTANTIATE_TEST_SUITE_P(Boxes, MessageBoxCloseTest,
                         ::testing::Values(BoxCloseCase{"YesNo", MB_YESNO, false, IDYES},
                                           BoxCloseCase{"Ok", MB_OK, true, IDOK}),
                         vorntest::CaseName());

// ---------------------------------------------------------------------------
// Display modes and the cursor
// ---------------------------------------------------------------------------
struct DisplayCase {
    const char* name;
    bool desktopSize;  // else 1234 x 567, which no display lists
    DWORD bits;
    WORD size;
    LONG result;
    const char* x11Difference;  // what X11 does instead, and why; null where it does the same
};

class DisplayModeTest : public ConformanceTest, public ::testing::WithParamInterface<DisplayCase> {};

TEST_P(DisplayModeTest, SwitchesOnlyToAListedMode) {
    const DisplayCase& c = GetParam();
    DEVMODEW mode{};
    mode.dmSize = c.size;
    mode.dmFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT;
    mode.dmPelsWidth = c.desktopSize ? DesktopSize().width : 1234;
    mode.dmPelsHeight = c.desktopSize ? DesktopSize().height : 567;
    mode.dmBitsPerPel = c.bits;
    if (c.x11Difference != nullptr && OnX11()) PlatformDifference(c.x11Difference);
    if (OnWeb() && c.result == DISP_CHANGE_SUCCESSFUL) {
        PlatformDifference(c.bits == 16 ? "Web: a page cannot change the screen's colour depth; 16 bits is accepted "
                                          "and the canvas keeps the screen's"
                                        : "Web: a page cannot change the screen's mode; the switch is the browser's "
                                          "fullscreen, granted within a user's click, showing the mode's canvas "
                                          "scaled");
    }
    EXPECT_EQ(ChangeDisplaySettingsW(&mode, CDS_FULLSCREEN), c.result);
    EXPECT_EQ(ChangeDisplaySettingsW(nullptr, 0), DISP_CHANGE_SUCCESSFUL);
}

// The last two rows mark the limit on dmSize: 188 bytes is accepted and 187 refused, while the 0
// row shows that a record without its size is refused even when the mode is listed. At 24 bits the
// size is listed and only the depth is wrong.
INSTANTIATE_TEST_SUITE_P(
    Requests, DisplayModeTest,
    ::testing::Values(DisplayCase{"ListedMode", true, 32, sizeof(DEVMODEW), DISP_CHANGE_SUCCESSFUL, nullptr},
                      DisplayCase{"ListedModeAt16Bits", true, 16, sizeof(DEVMODEW), DISP_CHANGE_SUCCESSFUL,
                                  "X11: X cannot change the colour depth of a running screen; 16 bits is accepted "
                                  "and the screen keeps its depth"},
                      DisplayCase{"UnlistedSize", false, 32, sizeof(DEVMODEW), DISP_CHANGE_BADMODE, nullptr},
                      DisplayCase{"TwentyFourBits", true, 24, sizeof(DEVMODEW), DISP_CHANGE_BADMODE, nullptr},
                      DisplayCase{"RecordSizeZero", true, 32, 0, DISP_CHANGE_BADMODE, nullptr},
                      DisplayCase{"RecordWithoutIcmFields", true, 32, 188, DISP_CHANGE_SUCCESSFUL, nullptr},
                      DisplayCase{"RecordShorterThanThat", true, 32, 187, DISP_CHANGE_BADMODE, nullptr}),
    vorntest::CaseName());

TEST_F(ConformanceTest, RestoreWithNothingSwitchedSucceeds) {
    EXPECT_EQ(ChangeDisplaySettingsW(nullptr, 0), DISP_CHANGE_SUCCESSFUL);
}

// The display counter starts at 0 and the cursor shows while it is 0 or more.
TEST_F(ConformanceTest, ShowCursorCounts) {
    // The result is the counter after the call: 0 goes to -1 and -2, then back to -1 and 0. The
    // calls balance, so the cursor shows again at the end of the case.
    EXPECT_EQ(ShowCursor(FALSE), -1);
    EXPECT_EQ(ShowCursor(FALSE), -2);
    EXPECT_EQ(ShowCursor(TRUE), -1);
    EXPECT_EQ(ShowCursor(TRUE), 0);
}

// ---------------------------------------------------------------------------
// The performance counter: the program's one clock.
// ---------------------------------------------------------------------------
// It counts at a frequency fixed for the run, never goes back, and counts at least
// the time that passed: a frame's time is the counts between two readings over the
// frequency.
TEST_F(ConformanceTest, PerformanceCounterCountsTheTimeThatPassesAtAFixedFrequency) {
    LARGE_INTEGER frequency{}, again{}, before{}, after{};
    ASSERT_TRUE(QueryPerformanceFrequency(&frequency));
    ASSERT_GT(frequency.QuadPart, 0);
    ASSERT_TRUE(QueryPerformanceCounter(&before));

    constexpr DWORD waitMilliseconds = 50;
    LetTimePass(waitMilliseconds);

    ASSERT_TRUE(QueryPerformanceCounter(&after));
    ASSERT_TRUE(QueryPerformanceFrequency(&again));
    EXPECT_EQ(again.QuadPart, frequency.QuadPart);
    EXPECT_GE(after.QuadPart - before.QuadPart, frequency.QuadPart * waitMilliseconds / 1000);
}

TEST_F(ConformanceTest, PerformanceCounterNeverGoesBack) {
    LARGE_INTEGER previous{};
    ASSERT_TRUE(QueryPerformanceCounter(&previous));
    for (int reading = 0; reading < 1000; ++reading) {
        LARGE_INTEGER now{};
        ASSERT_TRUE(QueryPerformanceCounter(&now));
        ASSERT_GE(now.QuadPart, previous.QuadPart) << "reading " << reading;
        previous = now;
    }
}

}  // namespace
}  // namespace conformance
