// The program on the Wayland layer under weston, where weston alone shows it: weston's
// seat has a pointer (its X11 back end in a private Xvfb takes XTest's pointer and
// keys as a user's), its XWayland beside it, and weston's own screenshots. weston
// offers no xdg-decoration, so the box and the window carry libdecor's title bar.
// What sway and weston both show is in wayland_program_test.cpp.
#include "tests/support/wayland_program_session.h"  // first: GoogleTest before Xlib

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <signal.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "harness/keyboard.h"
#include "harness/window_inspection.h"
#include "tests/support/case_name.h"
#include "tests/support/scene_colour.h"

namespace {

using vorntest::Milliseconds;
using vorntest::Pixel;
using vorntest::IsSceneColour;
using namespace vorntest::wayland_looks;

std::string Describe(const std::vector<Pixel>& pixels) {
    std::string text;
    for (const Pixel& pixel : pixels) text += vorntest::wayland_looks::Describe(pixel) + " ";
    return text.empty() ? "no pixels" : text;
}

class WestonSessionTest : public vorntest::WaylandProgramSession {
protected:
    void SetUp() override { StartWeston(renderer_); }

    void TypeEscapeUntilTheProgramEnds() {
        PressUntil("Escape", [&] { return !program_->Running(); });
        EXPECT_EQ(program_->WaitForExit(Milliseconds(10000)), std::optional<int>(0)) << program_->Stderr();
    }

    // A point of the window well inside the scene.
    bool FindInsideOfTheWindow(int* x, int* y) const {
        for (int row = 100; row < weston_->OutputHeight() - 100; row += 50) {
            for (int column = 100; column < weston_->OutputWidth() - 100; column += 50) {
                const std::vector<Pixel> seen = weston_->OutputPixels(
                    {{column, row}, {column + 40, row}, {column, row + 40}, {column + 40, row + 40}});
                if (seen.size() == 4 && std::all_of(seen.begin(), seen.end(), [](const Pixel& p) {
                        return IsSceneColour(p);
                    })) {
                    *x = column;
                    *y = row;
                    return true;
                }
            }
        }
        return false;
    }

    vorntest::WestonRenderer renderer_ = vorntest::WestonRenderer::Pixman;
};

// Given XWayland's display too, the program takes the compositor unless told to
// take X: forced, it is the X11 layer's box and window on XWayland.
TEST_F(WestonSessionTest, WithBothDisplaysTheProgramTakesWaylandUnlessForcedToX11) {
    ASSERT_NO_FATAL_FAILURE(StartProgram({weston_->DisplayEnv()}));
    EXPECT_TRUE(WaitForQuestion()) << "no box drawn by the Wayland layer";
    EXPECT_EQ(vorntest::WaitForWindow(weston_->Connection(), "Start FullScreen", Milliseconds(500)), 0u)
        << "the box is an X window on XWayland";
    program_->Signal(SIGKILL);
    program_->WaitForExit(Milliseconds(5000));

    ASSERT_NO_FATAL_FAILURE(StartProgram({weston_->DisplayEnv(), "VORNGL_PLATFORM=x11"}));
    const Window box = vorntest::WaitForWindow(weston_->Connection(), "Start FullScreen", Milliseconds(10000));
    ASSERT_NE(box, 0u) << "no X11 box on XWayland; " << program_->Stderr();
    ASSERT_TRUE(weston_->WaitUntilActive(box));
    vorntest::PressKey(weston_->OutputConnection(), "n");
    XSync(weston_->OutputConnection(), False);
    const Window window = vorntest::WaitForWindow(weston_->Connection(), "Vorn's OpenGL Framework", Milliseconds(10000));
    ASSERT_NE(window, 0u) << "no X11 window on XWayland; " << program_->Stderr();
    ASSERT_TRUE(weston_->WaitUntilActive(window));
    TypeEscapeUntilTheProgramEnds();
}

// What weston's own screenshot shows of the program, through its GL renderer: the
// whole client area the scene's, under libdecor's title bar and fullscreen alike,
// as weston's output window shows it. (The pixman renderer's screenshot hands out
// the padding byte of an XRGB buffer as alpha, and after a clear that byte is 0:
// a viewer shows the client area transparent, white on a white page, while the
// output window shows it dark red. weston's own EGL demo with an opaque config
// shows the same there.)
struct ScreenshotCase {
    const char* name;
    const char* answer;
    bool fullscreen;
};

void PrintTo(const ScreenshotCase& c, std::ostream* out) { *out << c.name; }

// The rectangle of the scene's colour about a point of it, in one picture.
struct Rectangle {
    int left = 0, top = 0, right = 0, bottom = 0;  // right and bottom: one past
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
};

Rectangle SceneAround(const vorntest::OutputImage& image, int x, int y) {
    Rectangle found{x, y, x + 1, y + 1};
    while (found.left > 0 && IsSceneColour(image.At(found.left - 1, y))) --found.left;
    while (found.right < image.width && IsSceneColour(image.At(found.right, y))) ++found.right;
    while (found.top > 0 && IsSceneColour(image.At(x, found.top - 1))) --found.top;
    while (found.bottom < image.height && IsSceneColour(image.At(x, found.bottom))) ++found.bottom;
    return found;
}

// The first pixel of the rectangle that is not the scene's colour; "" when none.
std::string NotSceneIn(const vorntest::OutputImage& image, const Rectangle& area) {
    for (int y = area.top; y < area.bottom; ++y) {
        for (int x = area.left; x < area.right; ++x) {
            if (!IsSceneColour(image.At(x, y))) {
                return vorntest::wayland_looks::Describe(image.At(x, y)) + " at " + std::to_string(x) + "," + std::to_string(y);
            }
        }
    }
    return "";
}

class WestonScreenshotTest : public WestonSessionTest, public ::testing::WithParamInterface<ScreenshotCase> {
protected:
    WestonScreenshotTest() { renderer_ = vorntest::WestonRenderer::Gl; }
};

TEST_P(WestonScreenshotTest, WestonsOwnScreenshotShowsTheWholeClientAreaDarkRed) {
    ParkThePointerOnThePanel();  // the arrow over the window would be in the picture
    ASSERT_NO_FATAL_FAILURE(StartProgram());
    ASSERT_TRUE(WaitForQuestion()) << "no box drawn; " << program_->Stderr();
    const bool fullscreen = GetParam().fullscreen;
    ASSERT_TRUE(PressUntil(GetParam().answer, [&] { return fullscreen ? ShowsFullscreen() : ShowsTheWindow(); }))
        << "the program does not show as asked; " << program_->Stderr();
    int x = 0, y = 0;
    ASSERT_TRUE(FindInsideOfTheWindow(&x, &y));
    // Fullscreen, the mode's 1024 x 768 scaled to the output's height, in its middle.
    const int width = GetParam().fullscreen ? 1440 : 1024, height = GetParam().fullscreen ? 1080 : 768;
    vorntest::OutputImage shot;
    Rectangle area;
    std::string wrong;
    vorntest::WaitUntil(
        [&] {
            shot = weston_->CompositorScreenshot();
            if (shot.Empty() || x >= shot.width || y >= shot.height) {
                wrong = "no screenshot of the output";
                return false;
            }
            area = SceneAround(shot, x, y);
            wrong = NotSceneIn(shot, area);
            return wrong.empty() && area.Width() == width && area.Height() == height;
        },
        Milliseconds(10000), Milliseconds(200));
    EXPECT_EQ(wrong, "");
    EXPECT_EQ(area.Width(), width) << "dark red at " << x << "," << y << " in weston's screenshot";
    EXPECT_EQ(area.Height(), height) << "dark red at " << x << "," << y << " in weston's screenshot";
    // The output window shows the same there.
    const std::vector<Pixel> shown =
        weston_->OutputPixels({{area.left, area.top}, {area.right - 1, area.bottom - 1}, {x, y}});
    EXPECT_TRUE(shown.size() == 3 && std::all_of(shown.begin(), shown.end(), [](const Pixel& p) {
                    return IsSceneColour(p);
                }))
        << "weston's output window: " << Describe(shown);
    if (!GetParam().fullscreen) {
        // Above the client area, libdecor's title bar, in neither colour of the scene.
        ASSERT_GE(area.top, 24);
        const Pixel bar = shot.At((area.left + area.right) / 2 - 200, area.top - 12);
        EXPECT_FALSE(IsSceneColour(bar)) << "no title bar above the client area";
    }
    TypeEscapeUntilTheProgramEnds();
}

INSTANTIATE_TEST_SUITE_P(Shown, WestonScreenshotTest,
                         ::testing::Values(ScreenshotCase{"UnderLibdecorsTitleBar", "n", false},
                                           ScreenshotCase{"Fullscreen", "y", true}),
                         vorntest::CaseName());

}  // namespace
