// Another client makes the program's window very large, as `xdotool windowsize`
// does: a window manager holds it to the largest size the window's hints name,
// without one the X window really becomes that large. Either way the program must
// go on drawing what can be seen and end on Escape: unbounded, 32767 x 32767 made
// Mesa's software path put an image of 4 GiB, which aborted the program in xcb, and
// 16384 x 16384 took seconds a frame.
#include "tests/hostile/rough_session.h"  // first: GoogleTest before Xlib
#include "tests/support/scene_colour.h"

#include <X11/Xutil.h>

#include <cstdio>
#include <ostream>
#include <sstream>

namespace hostile {
namespace {

constexpr int screenWidth = 1920;  // the Xvfb of the tests
constexpr int screenHeight = 1080;

struct SizeCase {
    const char* name;
    bool windowManager;
    int width;
    int height;
};

void PrintTo(const SizeCase& size, std::ostream* out) { *out << size.name; }

class WindowSizeTest : public RoughSession, public ::testing::WithParamInterface<SizeCase> {
protected:
    // WM_NORMAL_HINTS: flags, x, y, width, height, min width, min height, max width, max height...
    std::pair<int, int> LargestSizeHinted(Window window) {
        std::stringstream fields(vorntest::WindowProperty(display_, window, "WM_NORMAL_HINTS"));
        std::vector<long> values;
        for (std::string field; std::getline(fields, field, ',');) values.push_back(std::stol(field));
        constexpr long maxSizeFlag = 1L << 5;
        if (values.size() < 9 || (values[0] & maxSizeFlag) == 0) return {0, 0};
        return {static_cast<int>(values[7]), static_cast<int>(values[8])};
    }

    // The screen's pixels where the window shows: all of them the program's dark red.
    bool VisiblePartDarkRed(Window window) {
        const vorntest::Geometry g = vorntest::WindowGeometry(display_, window);
        const int right = std::min(g.x + g.width, screenWidth) - 1;
        const int bottom = std::min(g.y + g.height, screenHeight) - 1;
        const std::pair<int, int> points[] = {{g.x, g.y}, {right, g.y}, {g.x, bottom}, {right, bottom},
                                              {(g.x + right) / 2, (g.y + bottom) / 2}};
        for (const auto& [x, y] : points) {
            XImage* image = XGetImage(display_, DefaultRootWindow(display_), x, y, 1, 1, AllPlanes, ZPixmap);
            if (image == nullptr) return false;
            const unsigned long pixel = XGetPixel(image, 0, 0);
            XDestroyImage(image);
            const int red = static_cast<int>((pixel >> 16) & 0xFF), green = static_cast<int>((pixel >> 8) & 0xFF),
                      blue = static_cast<int>(pixel & 0xFF);
            if (!vorntest::IsSceneColour(vorntest::Pixel{red, green, blue})) return false;
        }
        return true;
    }
};

TEST_P(WindowSizeTest, TheProgramDrawsWhatCanBeSeenAndEndsOnEscape) {
    const SizeCase c = GetParam();
    StartServer(vorntest::ServerKind::Xvfb, c.windowManager);
    if (IsSkipped()) return;
    const Window window = StartAndOpen(false);
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(Draws());
    EXPECT_EQ(LargestSizeHinted(window), std::make_pair(screenWidth, screenHeight));

    server_->Run("xdotool windowsize " + std::to_string(window) + " " + std::to_string(c.width) + " " +
                 std::to_string(c.height) + " >/dev/null 2>&1");
    const int expectedWidth = c.windowManager ? std::min(c.width, screenWidth) : c.width;
    const int expectedHeight = c.windowManager ? std::min(c.height, screenHeight) : c.height;
    EXPECT_TRUE(SizeBecomes(window, expectedWidth, expectedHeight))
        << "the window is " << vorntest::WindowGeometry(display_, window).width << "x"
        << vorntest::WindowGeometry(display_, window).height;
    ASSERT_TRUE(Draws()) << "no frames at " << c.width << "x" << c.height << "; " << program_->Stderr();
    EXPECT_TRUE(VisiblePartDarkRed(window));

    double seconds = 0;
    EXPECT_EQ(EndWithEscape(window, true, &seconds), std::optional<int>(0)) << program_->Stderr();
    std::printf("[ size     ] %s: %dx%d asked, Escape to exit %.3f s\n", c.name, c.width, c.height, seconds);
    ExpectNoErrorReport();
}

INSTANTIATE_TEST_SUITE_P(Sizes, WindowSizeTest,
                         ::testing::Values(SizeCase{"LargestAlone", false, 32767, 32767},
                                           SizeCase{"LargestWithOpenbox", true, 32767, 32767},
                                           SizeCase{"GlLimitAlone", false, 16384, 16384},
                                           SizeCase{"TenThousandAlone", false, 10000, 10000},
                                           SizeCase{"WidestAlone", false, 32767, 600},
                                           SizeCase{"TallestAlone", false, 800, 32767},
                                           SizeCase{"TwiceTheScreenWithOpenbox", true, 3840, 2160}),
                         CaseName());

}  // namespace
}  // namespace hostile
