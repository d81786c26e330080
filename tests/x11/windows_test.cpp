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

// The Win32 rules of classes and windows are the conformance suite's
// (tests/conformance); these are the X11 layer's own guards.
TEST(WindowClassTest, RegistrationsWithoutANameFail) {
    WNDCLASSW noName = ClassNamed(nullptr);
    EXPECT_EQ(RegisterClassW(&noName), 0);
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

// The X window is the client area (AdjustWindowRectEx adds nothing on X11, see the
// conformance suite), placed where asked.
TEST(WindowTest, ClientAreaIsExactlyTheSizeAskedForWherePlaced) {
    TestWindow window(u"geometry probe", WS_OVERLAPPEDWINDOW, 25, 35, 640, 480);
    ASSERT_TRUE(ShowAndFocus(window));
    const Geometry geometry = WindowGeometry(SharedServer().Connection(), window.Xid());
    EXPECT_EQ(geometry.x, 25);
    EXPECT_EQ(geometry.y, 35);
    EXPECT_EQ(geometry.width, 640);
    EXPECT_EQ(geometry.height, 480);
}

// A window made with a parent is owned: the window manager keeps it with its owner.
TEST(WindowTest, OwnedWindowIsTransientForItsOwner) {
    TestWindow owner(u"owner probe", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100);
    HWND owned = CreateWindowExW(0, u"OwnedProbeClass", u"owned probe", WS_OVERLAPPEDWINDOW, 0, 0, 100, 50,
                                 owner.Handle(), nullptr, GetModuleHandleW(nullptr), nullptr);
    EXPECT_EQ(owned, nullptr) << "no such class yet";
    const WNDCLASSW windowClass = ClassNamed(u"OwnedProbeClass");
    ASSERT_NE(RegisterClassW(&windowClass), 0);
    owned = CreateWindowExW(0, u"OwnedProbeClass", u"owned probe", WS_OVERLAPPEDWINDOW, 0, 0, 100, 50, owner.Handle(),
                            nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(owned, nullptr);
    Display* display = SharedServer().Connection();
    const Window ownedXid = FindWindowByTitle(display, "owned probe");
    Window transientFor = 0;
    ASSERT_TRUE(XGetTransientForHint(display, ownedXid, &transientFor));
    EXPECT_EQ(transientFor, owner.Xid());
    EXPECT_TRUE(DestroyWindow(owned));
    EXPECT_TRUE(UnregisterClassW(u"OwnedProbeClass", nullptr));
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

// The messages inside creation, showing and destruction are the conformance
// suite's; here the X window goes with the Win32 one.
TEST(WindowTest, DestroyingTheWindowTakesItsXWindowAway) {
    TestWindow window(u"destruction probe", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200);
    ASSERT_NE(window.Xid(), 0u);
    ASSERT_TRUE(DestroyWindow(window.Handle()));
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

}  // namespace
}  // namespace vorntest
