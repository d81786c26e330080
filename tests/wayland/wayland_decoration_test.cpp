// The Wayland layer's title bars where the compositor draws none (weston): a framed
// window gets one above its client area, with a close button that closes it as the
// compositor's close does; a popup gets none. One private weston for the whole
// program (its X11 back end nested in a private Xvfb, whose root shows the output
// and whose XTest pointer is weston's seat).
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "harness/keyboard.h"
#include "harness/locations.h"
#include "harness/pixels.h"
#include "harness/weston_session.h"
#include "platform/wayland/wayland_layer.h"
#include "tests/support/private_compositor.h"
#include "tests/support/wayland_program_looks.h"
#include "tests/wayland/wayland_gl_window.h"

namespace {

using vorntest::Milliseconds;
using vorntest::Pixel;
using Clock = std::chrono::steady_clock;

std::unique_ptr<vorntest::WestonSession> weston;

std::vector<UINT> seen;          // the messages, in order
std::vector<WPARAM> commands;    // WM_SYSCOMMAND's commands, in order

LRESULT CALLBACK Record(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    seen.push_back(message);
    if (message == WM_SYSCOMMAND) commands.push_back(wParam & 0xFFF0);
    return wayland::DefWindowProcW(window, message, wParam, lParam);
}

const WCHAR* const className = UTF16_TEXT("DecorationTest");
constexpr Pixel sceneGreen{0, 128, 0};  // nothing of weston's or libdecor's is this colour

using vorntest::wayland_looks::Near;

// Where the window's client area shows on the output.
struct Area {
    int left = 0, top = 0, right = 0, bottom = 0;  // right and bottom: one past
};

class WaylandDecorationTest : public ::testing::Test {
protected:
    void SetUp() override {
        seen.clear();
        commands.clear();
        WNDCLASSW windowClass{};
        windowClass.style = CS_OWNDC;
        windowClass.lpfnWndProc = Record;
        windowClass.hInstance = wayland::GetModuleHandleW(nullptr);
        windowClass.lpszClassName = className;
        ASSERT_NE(wayland::RegisterClassW(&windowClass), 0);
    }

    void TearDown() override {
        if (!Destroyed()) {
            wayland::wglMakeCurrent(nullptr, nullptr);
            wayland::wglDeleteContext(context_);
            wayland::DestroyWindow(window_);
        }
        wayland::UnregisterClassW(className, nullptr);
        MSG message;
        while (wayland::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        }
    }

    void Open(DWORD style) {
        WaylandGlWindow opened;
        OpenWaylandGlWindow(className, UTF16_TEXT("Decoration test"), style, opened);
        window_ = opened.window;
        deviceContext_ = opened.deviceContext;
        context_ = opened.context;
        if (HasFatalFailure()) return;
        ASSERT_TRUE(PumpUntil([this] { return FindClientArea(&area_); })) << "weston never showed the window";
    }

    bool Destroyed() const { return window_ == nullptr || wayland::GetDC(window_) == nullptr; }

    void Pass() {
        MSG message;
        while (wayland::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            wayland::TranslateMessage(&message);
            wayland::DispatchMessageW(&message);
        }
        if (Destroyed()) return;
        glClearColor(0.0f, 128.0f / 255.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        wayland::SwapBuffers(deviceContext_);
    }

    bool PumpUntil(const std::function<bool()>& done, Milliseconds limit = Milliseconds(10000)) {
        const auto deadline = Clock::now() + limit;
        while (Clock::now() < deadline) {
            Pass();
            if (done()) return true;
        }
        return false;
    }

    // The scene's green on the output, found as the eye finds it: a point of it on a
    // coarse grid, then its edges from there.
    static bool FindClientArea(Area* area) {
        const int width = weston->OutputWidth(), height = weston->OutputHeight();
        std::vector<std::pair<int, int>> grid;
        for (int y = 4; y < height; y += 40) {
            for (int x = 4; x < width; x += 40) grid.emplace_back(x, y);
        }
        const std::vector<Pixel> pixels = weston->OutputPixels(grid);
        for (std::size_t i = 0; i < pixels.size(); ++i) {
            if (!Near(pixels[i], sceneGreen)) continue;
            const auto [x, y] = grid[i];
            std::vector<std::pair<int, int>> row, column;
            for (int across = 0; across < width; ++across) row.emplace_back(across, y);
            for (int down = 0; down < height; ++down) column.emplace_back(x, down);
            const std::vector<Pixel> rowPixels = weston->OutputPixels(row);
            const std::vector<Pixel> columnPixels = weston->OutputPixels(column);
            int left = x, right = x, top = y, bottom = y;
            while (left > 0 && Near(rowPixels[left - 1], sceneGreen)) --left;
            while (right + 1 < width && Near(rowPixels[right + 1], sceneGreen)) ++right;
            while (top > 0 && Near(columnPixels[top - 1], sceneGreen)) --top;
            while (bottom + 1 < height && Near(columnPixels[bottom + 1], sceneGreen)) ++bottom;
            *area = Area{left, top, right + 1, bottom + 1};
            return right - left + 1 == 400 && bottom - top + 1 == 300;
        }
        return false;
    }

    // The band of the output just above the client area, across its middle half.
    std::vector<Pixel> BandAbove() const {
        std::vector<std::pair<int, int>> band;
        for (int y = area_.top - 20; y < area_.top; ++y) {
            for (int x = area_.left + 100; x < area_.right - 100; x += 10) band.emplace_back(x, y);
        }
        return weston->OutputPixels(band);
    }

    // Moves weston's pointer (by way of the output's corner, where it stops too),
    // presses and lets go of its left button there, the program's loop running.
    void ClickAt(int x, int y) {
        Display* seat = weston->OutputConnection();
        XTestFakeMotionEvent(seat, 0, 0, 0, CurrentTime);
        XSync(seat, False);
        XTestFakeMotionEvent(seat, 0, x, y, CurrentTime);
        XSync(seat, False);
        PumpUntil([] { return false; }, Milliseconds(300));
        XTestFakeButtonEvent(seat, 1, True, CurrentTime);
        XSync(seat, False);
        PumpUntil([] { return false; }, Milliseconds(300));
        XTestFakeButtonEvent(seat, 1, False, CurrentTime);
        XSync(seat, False);
    }

    HWND window_ = nullptr;
    HDC deviceContext_ = nullptr;
    HGLRC context_ = nullptr;
    Area area_;
};

struct FrameCase {
    const char* name;
    DWORD style;
    bool titleBar;
};
void PrintTo(const FrameCase& c, std::ostream* out) { *out << c.name; }

class WaylandFrameTest : public WaylandDecorationTest, public ::testing::WithParamInterface<FrameCase> {};

// What the window brings above its client area: the band there, compared with what
// the output shows there once the window is hidden.
TEST_P(WaylandFrameTest, ATitleBarShowsAboveAFramedWindowOnly) {
    ASSERT_NO_FATAL_FAILURE(Open(GetParam().style));
    ASSERT_GE(area_.top, 20) << "the client area is at the output's top";
    weston->SaveOutputScreenshot(vorntest::ArtifactDirectory() + "/wayland-decoration-" + GetParam().name + ".png");
    const std::vector<Pixel> shown = BandAbove();
    wayland::ShowWindow(window_, SW_HIDE);
    ASSERT_TRUE(PumpUntil([] { Area none; return !FindClientArea(&none); })) << "the hidden window still shows";
    const std::vector<Pixel> behind = BandAbove();
    ASSERT_EQ(shown.size(), behind.size());
    std::size_t changed = 0;
    for (std::size_t i = 0; i < shown.size(); ++i) changed += Near(shown[i], behind[i]) ? 0 : 1;
    if (GetParam().titleBar) {
        // The title's letters may match what is behind at a point or two.
        EXPECT_GE(changed * 10, shown.size() * 9) << "no title bar above the client area";
    } else {
        EXPECT_EQ(changed, 0u) << "something drawn above a popup";
    }
}

INSTANTIATE_TEST_SUITE_P(Styles, WaylandFrameTest,
                         ::testing::Values(FrameCase{"Overlapped", WS_OVERLAPPEDWINDOW, true},
                                           FrameCase{"FixedSize", WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU, true},
                                           FrameCase{"Popup", WS_POPUP, false}),
                         [](const ::testing::TestParamInfo<FrameCase>& info) { return info.param.name; });

// The title bar's close button: the close command, then WM_CLOSE, whose default
// destroys the window, as the compositor's close gives them.
TEST_F(WaylandDecorationTest, TheTitleBarsCloseButtonIsTheCloseCommand) {
    ASSERT_NO_FATAL_FAILURE(Open(WS_OVERLAPPEDWINDOW));
    ClickAt(area_.right - 12, area_.top - 12);
    EXPECT_TRUE(PumpUntil([this] { return Destroyed(); })) << "the close button did not close the window";
    ASSERT_FALSE(commands.empty());
    EXPECT_EQ(commands.front(), static_cast<WPARAM>(SC_CLOSE));
    std::size_t command = 0, close = 0;
    for (std::size_t i = 0; i < seen.size(); ++i) {
        if (seen[i] == WM_SYSCOMMAND && command == 0) command = i + 1;
        if (seen[i] == WM_CLOSE && close == 0) close = i + 1;
    }
    EXPECT_TRUE(command != 0 && close > command) << "WM_CLOSE did not follow the close command";
}

// The whole output, row by row.
std::vector<Pixel> WholeOutput() {
    std::vector<std::pair<int, int>> points;
    for (int y = 0; y < weston->OutputHeight(); ++y) {
        for (int x = 0; x < weston->OutputWidth(); ++x) points.emplace_back(x, y);
    }
    return weston->OutputPixels(points);
}

// The box's white text area: the top row of it, and the run's ends there.
bool FindBoxTop(const std::vector<Pixel>& output, int* top, int* left, int* right) {
    constexpr Pixel white{255, 255, 255};
    const int width = weston->OutputWidth();
    for (int y = 30; y < weston->OutputHeight(); ++y) {  // below weston's panel
        int run = 0;
        for (int x = 0; x < width; ++x) {
            run = Near(output[static_cast<std::size_t>(y) * width + x], white) ? run + 1 : 0;
            if (run == 150) {
                *top = y;
                *left = x - 149;
                *right = x;
                return true;
            }
        }
    }
    return false;
}

// The box is decorated as a framed window is: a title bar above its white area
// where the output shows the desktop once it is answered (by Escape), while the
// modal loop waits.
TEST_F(WaylandDecorationTest, TheMessageBoxHasATitleBar) {
    bool found = false;
    std::vector<Pixel> shown, after;
    int top = 0, left = 0, right = 0;
    std::thread watcher([&] {
        found = vorntest::WaitUntil([&] {
            shown = WholeOutput();
            return FindBoxTop(shown, &top, &left, &right) && top >= 20;
        }, Milliseconds(10000), Milliseconds(100));
        if (found) weston->SaveOutputScreenshot(vorntest::ArtifactDirectory() + "/wayland-decoration-box.png");
        Display* seat = weston->OutputConnection();
        vorntest::KeyDown(seat, "Escape");
        XSync(seat, False);
        vorntest::WaitUntil([&] {
            int t, l, r;
            after = WholeOutput();
            return !FindBoxTop(after, &t, &l, &r);
        }, Milliseconds(10000), Milliseconds(100));
        vorntest::KeyUp(seat, "Escape");
        XSync(seat, False);
    });
    const int answer = wayland::MessageBoxW(nullptr, UTF16_TEXT("A question for the title bar."),
                                            UTF16_TEXT("Decorated box"), MB_OK);
    watcher.join();
    EXPECT_EQ(answer, IDOK);
    ASSERT_TRUE(found) << "no box on the output";
    ASSERT_EQ(after.size(), shown.size());
    std::size_t changed = 0, band = 0;
    const int width = weston->OutputWidth();
    for (int y = top - 20; y < top; ++y) {
        for (int x = left; x <= right; x += 5) {
            const std::size_t at = static_cast<std::size_t>(y) * width + x;
            band += 1;
            changed += Near(shown[at], after[at]) ? 0 : 1;
        }
    }
    EXPECT_GE(changed * 10, band * 9) << "no title bar above the box: " << changed << " of " << band << " changed";
}

}  // namespace

int main(int argc, char** argv) { return vorntest::RunAllTestsOnAPrivateCompositor(weston, argc, argv); }
