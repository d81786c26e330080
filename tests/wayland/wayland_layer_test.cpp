// The Wayland layer's own behaviour where Win32's rules meet the compositor: keys
// from a virtual keyboard (wtype, held across frames), Win32's key repeat made on
// the client side, the focus the compositor gives and takes, its configures and its
// close, and swaps that a hidden window cannot hang. One private headless sway for
// the whole program; each case makes its own window and destroys it.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "harness/child_process.h"
#include "harness/sway_session.h"
#include "harness/x_server.h"
#include "tests/screen_saver/desktop_saver_service.h"
#include "platform/wayland/wayland_layer.h"
#include "tests/support/private_compositor.h"
#include "tests/wayland/wayland_gl_window.h"

namespace {

using vorntest::Milliseconds;
using Clock = std::chrono::steady_clock;

std::unique_ptr<vorntest::SwaySession> sway;

struct Seen {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    Clock::time_point when;
};
std::vector<Seen> seen;
bool swallowScreenSave = false;  // the window procedure keeps the saver away

LRESULT CALLBACK Record(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    seen.push_back(Seen{message, wParam, lParam, Clock::now()});
    if (message == WM_SYSCOMMAND && (wParam & 0xFFF0) == SC_SCREENSAVE && swallowScreenSave) return 0;
    return wayland::DefWindowProcW(window, message, wParam, lParam);
}

const WCHAR* const className = UTF16_TEXT("LayerTest");
const std::string appId = "LayerTest";

bool Bit(LPARAM keyData, int bit) { return ((static_cast<std::uint32_t>(keyData) >> bit) & 1) != 0; }

class WaylandLayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        seen.clear();
        WNDCLASSW windowClass{};
        windowClass.style = CS_OWNDC;
        windowClass.lpfnWndProc = Record;
        windowClass.hInstance = wayland::GetModuleHandleW(nullptr);
        windowClass.lpszClassName = className;
        ASSERT_NE(wayland::RegisterClassW(&windowClass), 0);
        WaylandGlWindow opened;
        OpenWaylandGlWindow(className, UTF16_TEXT("Layer test"), WS_OVERLAPPEDWINDOW, opened);
        window_ = opened.window;
        deviceContext_ = opened.deviceContext;
        context_ = opened.context;
        if (HasFatalFailure()) return;
        // Mapped, sway tiles the window: the case starts once the program has heard
        // of the tile's size.
        ASSERT_TRUE(PumpUntil([this] { return ToldTheViewsSize(); })) << "sway never showed the window";
        ASSERT_EQ(sway->Run("swaymsg workspace 1 >/dev/null"), 0);
    }

    void TearDown() override {
        wayland::wglMakeCurrent(nullptr, nullptr);
        wayland::wglDeleteContext(context_);
        wayland::DestroyWindow(window_);
        wayland::UnregisterClassW(className, nullptr);
        MSG message;
        while (wayland::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        }
        sway->Run("swaymsg workspace 1 >/dev/null");
    }

    // One pass of the program's loop: every waiting message translated and
    // dispatched, then a frame drawn and swapped.
    void Pass() {
        MSG message;
        while (wayland::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            wayland::TranslateMessage(&message);
            wayland::DispatchMessageW(&message);
        }
        if (destroyed()) return;
        glClearColor(0.5f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        wayland::SwapBuffers(deviceContext_);
    }

    // Whether the window procedure has had a WM_SIZE of the size sway shows the window at.
    bool ToldTheViewsSize(int* width = nullptr, int* height = nullptr) const {
        const auto view = sway->View(appId);
        if (!view) return false;
        if (width != nullptr) *width = view->contentWidth;
        if (height != nullptr) *height = view->contentHeight;
        const LPARAM size = MAKELPARAM(static_cast<WORD>(view->contentWidth), static_cast<WORD>(view->contentHeight));
        for (const Seen& one : seen) {
            if (one.message == WM_SIZE && one.lParam == size) return true;
        }
        return false;
    }

    bool destroyed() const { return wayland::GetDC(window_) == nullptr; }

    bool PumpUntil(const std::function<bool()>& done, Milliseconds limit = Milliseconds(10000)) {
        const auto deadline = Clock::now() + limit;
        while (Clock::now() < deadline) {
            Pass();
            if (done()) return true;
        }
        return false;
    }

    void PumpFor(Milliseconds duration) {
        PumpUntil([] { return false; }, duration);
    }

    // wtype, run beside the loop so that the program reads its keys while they are
    // held. Each wtype brings a keyboard of its own to the seat: its first key waits
    // until the program has taken it, or it would come only among the keys the
    // keyboard holds when it comes, which are no press.
    std::unique_ptr<vorntest::ChildProcess> Type(const std::vector<std::string>& arguments) {
        std::vector<std::string> argv{"wtype", "-s", "300"};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return vorntest::ChildProcess::Start(argv, {sway->WaylandEnv()});
    }

    void TypeAndPump(const std::vector<std::string>& arguments) {
        auto typist = Type(arguments);
        ASSERT_TRUE(typist);
        ASSERT_TRUE(PumpUntil([&] { return !typist->Running(); }));
        EXPECT_EQ(typist->WaitForExit(Milliseconds(1000)), 0);
        PumpFor(Milliseconds(200));
    }

    std::vector<Seen> Messages(UINT message, WPARAM wParam) const {
        std::vector<Seen> found;
        for (const Seen& one : seen) {
            if (one.message == message && one.wParam == wParam) found.push_back(one);
        }
        return found;
    }

    HWND window_ = nullptr;
    HDC deviceContext_ = nullptr;
    HGLRC context_ = nullptr;
};

// A key pressed and released within the repeat delay: one key-down, one key-up,
// with Win32's key data, and the character TranslateMessage makes of it.
TEST_F(WaylandLayerTest, AKeyPressGivesWin32sKeyData) {
    TypeAndPump({"-P", "Escape", "-s", "300", "-p", "Escape"});
    const auto downs = Messages(WM_KEYDOWN, VK_ESCAPE);
    const auto ups = Messages(WM_KEYUP, VK_ESCAPE);
    ASSERT_EQ(downs.size(), 1u);
    ASSERT_EQ(ups.size(), 1u);
    EXPECT_EQ(downs[0].lParam & 0xFFFF, 1) << "repeat count";
    EXPECT_FALSE(Bit(downs[0].lParam, 30)) << "the key was up before";
    EXPECT_FALSE(Bit(downs[0].lParam, 31));
    EXPECT_FALSE(Bit(downs[0].lParam, 29)) << "no Alt";
    EXPECT_EQ(ups[0].lParam & 0xFFFF, 1);
    EXPECT_TRUE(Bit(ups[0].lParam, 30));
    EXPECT_TRUE(Bit(ups[0].lParam, 31));
    EXPECT_EQ(Messages(WM_CHAR, 0x1B).size(), 1u);
}

// Held past the delay, a key repeats as Win32 repeats it: key-downs with the
// previous-state bit set, a character each, none once it is released.
TEST_F(WaylandLayerTest, AHeldKeyRepeatsUntilReleased) {
    TypeAndPump({"-P", "a", "-s", "1800", "-p", "a"});
    const auto downs = Messages(WM_KEYDOWN, 'A');
    const auto ups = Messages(WM_KEYUP, 'A');
    ASSERT_EQ(ups.size(), 1u);
    ASSERT_GE(downs.size(), 6u) << "sway's rate is 25 a second after 600 ms";
    EXPECT_FALSE(Bit(downs[0].lParam, 30));
    for (std::size_t i = 1; i < downs.size(); ++i) {
        EXPECT_TRUE(Bit(downs[i].lParam, 30)) << "repeat " << i;
        EXPECT_LT(downs[i].when, ups[0].when) << "repeat " << i << " after the release";
    }
    EXPECT_GE(downs[1].when - downs[0].when, std::chrono::milliseconds(400)) << "the repeat waits for its delay";
    EXPECT_EQ(Messages(WM_CHAR, 'a').size(), downs.size());
}

// The repeat stops when the keyboard leaves, though the key is still held.
TEST_F(WaylandLayerTest, TheRepeatStopsWhenTheKeyboardLeaves) {
    auto typist = Type({"-P", "a", "-s", "2500", "-p", "a"});
    ASSERT_TRUE(typist);
    ASSERT_TRUE(PumpUntil([&] { return Messages(WM_KEYDOWN, 'A').size() >= 3; })) << "no repeat began";
    ASSERT_EQ(sway->Run("swaymsg workspace 2 >/dev/null"), 0);
    ASSERT_TRUE(PumpUntil([&] { return !Messages(WM_KILLFOCUS, 0).empty(); })) << "the focus never left";
    const auto left = Messages(WM_KILLFOCUS, 0).back().when;
    PumpFor(Milliseconds(600));
    for (const Seen& down : Messages(WM_KEYDOWN, 'A')) EXPECT_LT(down.when, left) << "a repeat after the leave";
    ASSERT_TRUE(PumpUntil([&] { return !typist->Running(); }));
}

// A key pressed while another window had the keyboard makes no key-down when the
// keyboard comes (the enter event lists it): it counts as down, so that its repeats,
// once the delay has passed, are key-downs with the previous-state bit set, as
// Win32's typematic repeat reaches the window that has the focus, and its release a
// key-up.
TEST_F(WaylandLayerTest, AKeyHeldWhenTheKeyboardComesIsDownWithoutAPress) {
    ASSERT_EQ(sway->Run("swaymsg workspace 2 >/dev/null"), 0);
    auto typist = Type({"-P", "b", "-s", "2500", "-p", "b"});
    ASSERT_TRUE(typist);
    PumpFor(Milliseconds(800));
    ASSERT_TRUE(Messages(WM_KEYDOWN, 'B').empty()) << "the key reached a window without the keyboard";
    const auto shown = Clock::now();  // the keyboard comes after this
    ASSERT_EQ(sway->Run("swaymsg workspace 1 >/dev/null"), 0);
    ASSERT_TRUE(PumpUntil([&] { return !typist->Running(); }));
    PumpFor(Milliseconds(200));
    const auto downs = Messages(WM_KEYDOWN, 'B');
    ASSERT_FALSE(downs.empty()) << "the held key did not repeat";
    EXPECT_GE(downs[0].when - shown, std::chrono::milliseconds(400)) << "a key-down before the repeat delay";
    for (std::size_t i = 0; i < downs.size(); ++i) EXPECT_TRUE(Bit(downs[i].lParam, 30)) << "key-down " << i;
    const auto ups = Messages(WM_KEYUP, 'B');
    ASSERT_EQ(ups.size(), 1u);
    EXPECT_TRUE(Bit(ups[0].lParam, 30));
}

// Alt+F4 is a system key with the context code set, and the default window
// procedure turns it into the close command.
TEST_F(WaylandLayerTest, AltF4ClosesTheWindowThroughTheCloseCommand) {
    TypeAndPump({"-M", "alt", "-P", "F4", "-s", "300", "-p", "F4", "-m", "alt"});
    const auto downs = Messages(WM_SYSKEYDOWN, VK_F4);
    ASSERT_EQ(downs.size(), 1u);
    EXPECT_TRUE(Bit(downs[0].lParam, 29)) << "Alt held";
    EXPECT_EQ(Messages(WM_SYSCOMMAND, SC_CLOSE).size(), 1u);
    EXPECT_EQ(Messages(WM_CLOSE, 0).size(), 1u);
    EXPECT_TRUE(destroyed());
}

// The compositor's close reaches the window as the close command, then WM_CLOSE.
TEST_F(WaylandLayerTest, TheCompositorsCloseIsTheCloseCommand) {
    ASSERT_EQ(sway->Run("swaymsg '[app_id=" + appId + "]' kill >/dev/null"), 0);
    ASSERT_TRUE(PumpUntil([&] { return destroyed(); }));
    ASSERT_EQ(Messages(WM_SYSCOMMAND, SC_CLOSE).size(), 1u);
    ASSERT_EQ(Messages(WM_CLOSE, 0).size(), 1u);
    EXPECT_LT(Messages(WM_SYSCOMMAND, SC_CLOSE)[0].when, Messages(WM_CLOSE, 0)[0].when);
}

// Each configure's size reaches the program as WM_SIZE: the size sway gives the view.
TEST_F(WaylandLayerTest, AConfigureIsAWmSizeOfTheViewsSize) {
    ASSERT_EQ(sway->Run("swaymsg '[app_id=" + appId + "]' floating enable, resize set width 500 px height 350 px"
                        " >/dev/null"),
              0);
    int width = 0, height = 0;
    ASSERT_TRUE(PumpUntil([&] { return ToldTheViewsSize(&width, &height) && width < 1000; }))
        << "no WM_SIZE of the view's size; the view: " << width << "x" << height;
}

// Hidden, the window gets no frame callbacks: its swaps are paced, not blocked, and
// shown again it draws at once.
TEST_F(WaylandLayerTest, AHiddenWindowsSwapsArePacedNotBlocked) {
    ASSERT_EQ(sway->Run("swaymsg workspace 2 >/dev/null"), 0);
    PumpFor(Milliseconds(300));
    int hiddenSwaps = 0;
    const auto hiddenStart = Clock::now();
    while (Clock::now() - hiddenStart < std::chrono::seconds(1)) {
        const auto before = Clock::now();
        Pass();
        ++hiddenSwaps;
        ASSERT_LT(Clock::now() - before, std::chrono::seconds(1)) << "a swap of the hidden window hung";
    }
    EXPECT_GE(hiddenSwaps, 5);
    EXPECT_LE(hiddenSwaps, 30) << "a hidden window's swaps are not paced";
    ASSERT_EQ(sway->Run("swaymsg workspace 1 >/dev/null"), 0);
    PumpFor(Milliseconds(200));
    int shownSwaps = 0;
    const auto shownStart = Clock::now();
    while (Clock::now() - shownStart < std::chrono::seconds(1)) {
        Pass();
        ++shownSwaps;
    }
    EXPECT_GT(shownSwaps, hiddenSwaps) << "shown again, the window draws at the output's rate";
}

// The window whose context is current ends with its last frame's callback still
// awaited: its end releases the context, its device context swaps no more, and a
// window made after it draws (sway maps a toplevel once a frame reaches it).
TEST_F(WaylandLayerTest, AWindowEndedWhileCurrentLeavesTheNextOneDrawing) {
    ASSERT_TRUE(wayland::SwapBuffers(deviceContext_));
    ASSERT_TRUE(wayland::DestroyWindow(window_));
    EXPECT_FALSE(wayland::SwapBuffers(deviceContext_));
    EXPECT_FALSE(wayland::wglMakeCurrent(nullptr, nullptr)) << "the window's end left its context current";
    ASSERT_TRUE(PumpUntil([] { return !sway->View(appId); })) << "sway kept the ended window";

    WaylandGlWindow next;
    OpenWaylandGlWindow(className, UTF16_TEXT("Layer test, the next window"), WS_OVERLAPPEDWINDOW, next);
    ASSERT_FALSE(HasFatalFailure());
    int failedSwaps = 0;
    bool mapped = false;
    const auto deadline = Clock::now() + Milliseconds(10000);
    while (!mapped && Clock::now() < deadline) {
        MSG message;
        while (wayland::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            wayland::TranslateMessage(&message);
            wayland::DispatchMessageW(&message);
        }
        glClear(GL_COLOR_BUFFER_BIT);
        if (!wayland::SwapBuffers(next.deviceContext)) ++failedSwaps;
        mapped = sway->View(appId).has_value();
    }
    EXPECT_TRUE(mapped) << "no frame of the next window reached sway";
    EXPECT_EQ(failedSwaps, 0);
    wayland::wglMakeCurrent(nullptr, nullptr);
    wayland::wglDeleteContext(next.context);
    wayland::DestroyWindow(next.window);
}

// The window is asked about the saver after the schedule's idle stretch (half a
// minute without input); while it swallows the command, sway does not idle while it
// shows, and when it hands the command on, sway idles as it would.
// The desktop's saver on a private session bus (xscreensaver-systemd, which needs an
// X display of its own to watch) is put in the environment before the layer first
// looks for the bus.
class WaylandSaverTest : public WaylandLayerTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        std::string why;
        serviceDisplay_ = vorntest::XServer::Start(vorntest::ServerKind::Xvfb, &why);
        ASSERT_TRUE(serviceDisplay_) << why;
        desktopSaver_ = vorntest::DesktopSaverService::Start(*serviceDisplay_, &why);
        ASSERT_TRUE(desktopSaver_) << why;
        const std::string address = desktopSaver_->SessionBus().Address();
        setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
        WaylandLayerTest::SetUp();
    }
    void TearDown() override {
        WaylandLayerTest::TearDown();
        desktopSaver_.reset();
        serviceDisplay_.reset();
    }

    // Whether the service holds an inhibition for this process.
    bool DesktopSaverInhibited() {
        for (const int process : desktopSaver_->InhibitorProcesses()) {
            if (process == getpid()) return true;
        }
        return false;
    }

    std::unique_ptr<vorntest::XServer> serviceDisplay_;
    std::unique_ptr<vorntest::DesktopSaverService> desktopSaver_;
};

TEST_P(WaylandSaverTest, TheCompositorIdlesOnlyWhenTheWindowHandsTheCommandOn) {
    swallowScreenSave = GetParam();
    ASSERT_TRUE(PumpUntil([this] { return !Messages(WM_SYSCOMMAND, SC_SCREENSAVE).empty(); }, Milliseconds(60000)))
        << "the window was never asked";
    std::optional<vorntest::SwayView> view;
    const bool asExpected = PumpUntil(
        [&] {
            view = sway->View(appId);
            return view && view->inhibitsIdle == swallowScreenSave;
        },
        Milliseconds(5000));
    EXPECT_TRUE(asExpected) << "sway's view inhibits idle: " << (view ? view->inhibitsIdle : false);
    // The desktop's saver on the bus is asked the same.
    const bool inhibitedAsExpected = PumpUntil([&] { return DesktopSaverInhibited() == swallowScreenSave; },
                                               Milliseconds(5000));
    EXPECT_TRUE(inhibitedAsExpected) << "the session bus's saver inhibited: " << DesktopSaverInhibited() << "; "
                                     << desktopSaver_->Log();
    if (!swallowScreenSave) {
        // Sway has read every request sent with the answer: the state seen is the last.
        wayland::SwapBuffers(deviceContext_);
        view = sway->View(appId);
        EXPECT_TRUE(view && !view->inhibitsIdle);
    }
}

INSTANTIATE_TEST_SUITE_P(Answers, WaylandSaverTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "Swallowed" : "HandedOn");
                         });

}  // namespace

int main(int argc, char** argv) { return vorntest::RunAllTestsOnAPrivateCompositor(sway, argc, argv); }
