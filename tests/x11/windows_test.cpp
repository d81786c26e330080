// Classes and windows of the X11 layer, seen through the Win32 calls and from the
// X server's side as a window manager would see them.
#include <unistd.h>

#include "tests/x11/layer_harness.h"  // gtest before X11 and its macros

#include <X11/Xatom.h>
#include <X11/Xutil.h>

namespace vorntest {
namespace {

LRESULT PlainProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcW(window, message, wParam, lParam);
}

WNDCLASSW ClassNamed(LPCWSTR name) {
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = PlainProcedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = name;
    return windowClass;
}

TEST(WindowClassTest, NamesAreComparedWithoutCaseAndLiveClassesCannotGo) {
    const WNDCLASSW windowClass = ClassNamed(u"OpenGl");
    ASSERT_NE(RegisterClassW(&windowClass), 0);
    const WNDCLASSW otherCase = ClassNamed(u"OPENGL");
    EXPECT_EQ(RegisterClassW(&otherCase), 0) << "the same name in another case is the same class";

    HWND window = CreateWindowExW(0, u"opengl", u"class probe", WS_OVERLAPPEDWINDOW, 0, 0, 50, 40, nullptr, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(UnregisterClassW(u"OpenGL", GetModuleHandleW(nullptr))) << "a class with a window stays";
    EXPECT_TRUE(DestroyWindow(window));
    EXPECT_FALSE(DestroyWindow(window)) << "a window is destroyed once";
    EXPECT_TRUE(UnregisterClassW(u"OpenGL", GetModuleHandleW(nullptr)));
    EXPECT_FALSE(UnregisterClassW(u"OpenGl", GetModuleHandleW(nullptr))) << "it is no longer registered";
    EXPECT_EQ(CreateWindowExW(0, u"OpenGl", u"class probe", WS_OVERLAPPEDWINDOW, 0, 0, 50, 40, nullptr, nullptr,
                              GetModuleHandleW(nullptr), nullptr),
              nullptr);
    EXPECT_NE(RegisterClassW(&windowClass), 0) << "a class can be registered again after it went";
    EXPECT_TRUE(UnregisterClassW(u"OpenGl", nullptr));
}

TEST(WindowClassTest, RegistrationsWithoutNameOrProcedureFail) {
    WNDCLASSW noName = ClassNamed(nullptr);
    EXPECT_EQ(RegisterClassW(&noName), 0);
    WNDCLASSW emptyName = ClassNamed(u"");
    EXPECT_EQ(RegisterClassW(&emptyName), 0);
    WNDCLASSW noProcedure = ClassNamed(u"NoProcedure");
    noProcedure.lpfnWndProc = nullptr;
    EXPECT_EQ(RegisterClassW(&noProcedure), 0);
    EXPECT_EQ(RegisterClassW(nullptr), 0);
}

TEST(WindowTest, OverlappedWindowCarriesWhatTheWindowManagerReads) {
    TestWindow window(u"Vorn's properties probe", WS_OVERLAPPEDWINDOW, 30, 40, 320, 200);
    Display* display = SharedServer().Connection();
    const Window xid = window.Xid();
    ASSERT_NE(xid, 0u);
    EXPECT_EQ(WindowProperty(display, xid, "_NET_WM_NAME"), "Vorn's properties probe");
    EXPECT_EQ(WindowProperty(display, xid, "WM_NAME"), "Vorn's properties probe");
    EXPECT_EQ(WindowProperty(display, xid, "_NET_WM_PID"), std::to_string(getpid()));
    XClassHint classHint = {};
    ASSERT_TRUE(XGetClassHint(display, xid, &classHint));
    EXPECT_EQ(std::string(classHint.res_class), window.ClassName());
    EXPECT_EQ(std::string(classHint.res_name), window.ClassName());
    XFree(classHint.res_name);
    XFree(classHint.res_class);

    Atom* protocols = nullptr;
    int protocolCount = 0;
    ASSERT_TRUE(XGetWMProtocols(display, xid, &protocols, &protocolCount));
    ASSERT_EQ(protocolCount, 1);
    EXPECT_EQ(protocols[0], XInternAtom(display, "WM_DELETE_WINDOW", False));
    XFree(protocols);

    const std::string icon = WindowProperty(display, xid, "_NET_WM_ICON");
    EXPECT_EQ(icon.substr(0, 6), "16,16,") << "the logo comes in 16 x 16 first";
    EXPECT_NE(icon.find(",32,32,"), std::string::npos) << "and in 32 x 32";
    EXPECT_TRUE(WindowProperty(display, xid, "_MOTIF_WM_HINTS").empty()) << "a framed window keeps its frame";
}

TEST(WindowTest, ClientAreaIsExactlyTheSizeAskedForWherePlaced) {
    RECT rect = {0, 0, 640, 480};
    EXPECT_TRUE(AdjustWindowRectEx(&rect, WS_OVERLAPPEDWINDOW, FALSE, WS_EX_APPWINDOW | WS_EX_WINDOWEDGE));
    EXPECT_EQ(rect.left, 0);
    EXPECT_EQ(rect.top, 0);
    EXPECT_EQ(rect.right, 640) << "on X the frame is the window manager's, outside the window";
    EXPECT_EQ(rect.bottom, 480);

    TestWindow window(u"geometry probe", WS_OVERLAPPEDWINDOW, 25, 35, rect.right, rect.bottom);
    ASSERT_TRUE(ShowAndFocus(window));
    const Geometry geometry = WindowGeometry(SharedServer().Connection(), window.Xid());
    EXPECT_EQ(geometry.x, 25);
    EXPECT_EQ(geometry.y, 35);
    EXPECT_EQ(geometry.width, 640);
    EXPECT_EQ(geometry.height, 480);
}

TEST(WindowTest, ScreenSizedPopupIsUndecoratedAndAskedFullscreen) {
    Display* display = SharedServer().Connection();
    const int width = DisplayWidth(display, DefaultScreen(display));
    const int height = DisplayHeight(display, DefaultScreen(display));
    TestWindow popup(u"popup probe", WS_POPUP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0, 0, width, height);
    const Window xid = popup.Xid();
    ASSERT_NE(xid, 0u);
    EXPECT_EQ(WindowProperty(display, xid, "_MOTIF_WM_HINTS"), "2,0,0,0,0") << "decorations flag set, none wanted";
    const Atom fullScreen = XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", False);
    EXPECT_EQ(WindowProperty(display, xid, "_NET_WM_STATE"), std::to_string(fullScreen));

    TestWindow smallPopup(u"small popup probe", WS_POPUP, 10, 10, 200, 100);
    EXPECT_TRUE(WindowProperty(display, smallPopup.Xid(), "_NET_WM_STATE").empty())
        << "a popup that does not cover the screen is not made fullscreen";
}

// Win32 calls the procedure inside CreateWindowExW, ShowWindow and DestroyWindow.
TEST(WindowTest, ProcedureRunsInsideCreationShowingAndDestruction) {
    DeliveredMessages().clear();
    TestWindow window(u"re-entry probe", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200);
    std::vector<UINT> duringCreation;
    for (const Delivered& d : DeliveredMessages()) {
        EXPECT_EQ(d.window, window.Handle()) << "the procedure gets the handle the caller will get";
        duringCreation.push_back(d.message);
    }
    ASSERT_GE(duringCreation.size(), 3u);
    EXPECT_EQ(duringCreation[0], WM_NCCREATE);
    EXPECT_EQ(duringCreation[1], WM_CREATE);
    EXPECT_EQ(duringCreation[2], WM_SIZE);
    EXPECT_EQ(DeliveredMessages()[2].lParam, MAKELPARAM(300, 200));

    DeliveredMessages().clear();
    EXPECT_FALSE(ShowWindow(window.Handle(), SW_SHOW)) << "it was not visible before";
    bool activated = false;
    for (const Delivered& d : DeliveredMessages()) {
        activated = activated || (d.message == WM_ACTIVATE && LOWORD(d.wParam) != WA_INACTIVE && HIWORD(d.wParam) == 0);
    }
    EXPECT_TRUE(activated) << "showing activates the window";
    EXPECT_TRUE(ShowWindow(window.Handle(), SW_SHOW)) << "now it was";

    DeliveredMessages().clear();
    ASSERT_TRUE(DestroyWindow(window.Handle()));
    std::vector<UINT> duringDestruction;
    for (const Delivered& d : DeliveredMessages()) duringDestruction.push_back(d.message);
    ASSERT_FALSE(duringDestruction.empty());
    EXPECT_EQ(duringDestruction.front(), WM_ACTIVATE);
    EXPECT_EQ(LOWORD(DeliveredMessages().front().wParam), WA_INACTIVE);
    EXPECT_NE(std::find(duringDestruction.begin(), duringDestruction.end(), WM_DESTROY), duringDestruction.end());
    EXPECT_EQ(duringDestruction.back(), WM_NCDESTROY);
    EXPECT_TRUE(WaitUntil([&] { return window.Xid() == 0; }, Milliseconds(2000))) << "the X window is gone";
}

TEST(WindowTest, WithoutWindowManagerShowingGivesTheFocus) {
    TestWindow window(u"focus probe", WS_OVERLAPPEDWINDOW, 0, 0, 120, 90);
    ShowWindow(window.Handle(), SW_SHOW);  // no SetFocus: showing alone must do it
    Display* display = SharedServer().Connection();
    EXPECT_TRUE(PumpUntil(
        [&] {
            Window focus = 0;
            int revert = 0;
            XGetInputFocus(display, &focus, &revert);
            return focus == window.Xid();
        },
        Milliseconds(5000)));
}

TEST(WindowTest, SystemIconAndArrowExistAndUnknownOnesDoNot) {
    EXPECT_NE(LoadIconW(nullptr, IDI_WINLOGO), nullptr);
    EXPECT_NE(LoadCursorW(nullptr, IDC_ARROW), nullptr);
    EXPECT_EQ(LoadIconW(nullptr, MAKEINTRESOURCEW(1)), nullptr);
    EXPECT_EQ(LoadCursorW(GetModuleHandleW(nullptr), IDC_ARROW), nullptr) << "the program has no cursor resources";
    EXPECT_NE(GetModuleHandleW(nullptr), nullptr);
}

}  // namespace
}  // namespace vorntest
