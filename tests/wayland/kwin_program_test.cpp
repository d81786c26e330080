// The program on native Wayland under kwin (KDE's) with its output scaled by a
// fraction (kwin_wayland --scale), nested in a private Xvfb whose root shows the
// output in device pixels: the question box drawn at exactly the output's scale,
// and the GL window kept at the size asked for in logical pixels, as a Win32
// program that has not declared itself DPI-aware. What every compositor shows is in
// wayland_program_test.cpp.
#include "tests/support/wayland_program_session.h"  // first: GoogleTest before Xlib

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "harness/locations.h"
#include "tests/support/case_name.h"
#include "tests/support/scene_colour.h"

namespace {

using vorntest::Milliseconds;
using vorntest::NestedCompositor;
using vorntest::OutputImage;
using vorntest::Pixel;
using namespace vorntest::wayland_looks;

// The box as the output shows it, in device pixels: from the top left corner of its
// white text area to the bottom right one of its grey button strip, right and
// bottom one past.
struct BoxOutline {
    int left = 0, top = 0, right = 0, bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
};

// The longest white run of a row found every 8 rows, widened to the box's edges by
// its first and last columns.
bool FindBoxOutline(const OutputImage& image, BoxOutline* outline) {
    for (int y = 0; y < image.height; y += 8) {
        int first = -1, last = -1;
        for (int x = 0; x < image.width; ++x) {
            if (!Near(image.At(x, y), white)) continue;
            if (first < 0) first = x;
            last = x;
        }
        if (first < 0 || last - first < 150) continue;
        const int column = first + 2;
        int top = y, bottom = y;
        while (top > 0 && Near(image.At(column, top - 1), white)) --top;
        while (bottom < image.height && Near(image.At(column, bottom), white)) ++bottom;
        if (bottom >= image.height || !Near(image.At(column, bottom), barGrey)) continue;
        while (bottom < image.height && Near(image.At(column, bottom), barGrey)) ++bottom;
        *outline = BoxOutline{first, top, last + 1, bottom};
        return true;
    }
    return false;
}

class KwinScaleTest : public vorntest::WaylandProgramSession {
protected:
    // The box's outline once drawn; the output's picture of it in *image.
    bool BoxDrawn(BoxOutline* outline, OutputImage* image) {
        return vorntest::WaitUntil(
            [&] {
                *image = nested_->Screenshot();
                return !image->Empty() && FindBoxOutline(*image, outline);
            },
            Milliseconds(10000), Milliseconds(100));
    }
};

// How many device pixels thick a line of the box is where a scan crosses it: each
// pixel's share of the line's colour, against what lies on its side of the line
// (`outside` before the darkest pixel, `inside` after), summed. A line one box unit
// thick drawn at the output's scale is that many pixels thick; one drawn at a whole
// scale and shrunk by the compositor is a whole number of them.
double LineThickness(const std::vector<int>& scan, int outside, int line, int inside) {
    const auto darkest = std::min_element(scan.begin(), scan.end()) - scan.begin();
    double thickness = 0;
    for (std::ptrdiff_t i = 0; i < static_cast<std::ptrdiff_t>(scan.size()); ++i) {
        // The darkest pixel, where partly covered, shares it with the side whose
        // neighbour shows none of the line.
        const bool outsideSide = i < darkest || (i == darkest && i > 0 && std::abs(scan[i - 1] - outside) <= 2);
        const int empty = outsideSide ? outside : inside;
        thickness += std::clamp(static_cast<double>(empty - scan[i]) / (empty - line), 0.0, 1.0);
    }
    return thickness;
}

struct BoxScaleCase {
    const char* name;
    double scale;
};

void PrintTo(const BoxScaleCase& c, std::ostream* out) { *out << c.name; }

class KwinBoxScaleTest : public KwinScaleTest, public ::testing::WithParamInterface<BoxScaleCase> {
protected:
    // The box's outline under kwin at that scale, and the output's picture of it.
    void DrawTheBoxAt(double scale, BoxOutline* outline, OutputImage* image) {
        ASSERT_NO_FATAL_FAILURE(StartNested(NestedCompositor::Kwin, scale));
        ASSERT_NO_FATAL_FAILURE(StartProgram());
        ASSERT_TRUE(BoxDrawn(outline, image)) << "no box drawn; " << CompositorLog() << program_->Stderr();
    }

    void EndTheSession() {
        program_->Signal(SIGKILL);
        program_->WaitForExit(Milliseconds(10000));
        nested_.reset();
    }
};

// The box's lengths in its own units (96-dpi pixels) as the layout gives them: the
// No button (unfocused: a one-unit border) is 88 wide and 26 high, 11 from the
// strip's right edge and top.
constexpr int buttonWidth = 88, buttonHeight = 26, stripPadding = 11, buttonBorder = 0xAD, buttonFace = 0xE1;

std::string Describe(const std::vector<int>& scan) {
    std::string text;
    for (int value : scan) text += std::to_string(value) + " ";
    return text;
}

// What the output shows of the box drawn at a scale: its size, and how thick the No
// button's one-unit border is across its left edge (on its middle row) and down its
// top edge (on a column just inside its left edge, away from its label), from the
// strip's grey through the border to the button's face.
struct DrawnBox {
    BoxOutline outline;
    std::vector<int> across, down;
    double left = 0, top = 0;
};

DrawnBox MeasureBox(const OutputImage& image, const BoxOutline& outline, double scale) {
    DrawnBox drawn;
    drawn.outline = outline;
    const int buttonLeft = outline.right - static_cast<int>(std::lround((stripPadding + buttonWidth) * scale));
    const int buttonTop = outline.bottom - static_cast<int>(std::lround((stripPadding + buttonHeight) * scale));
    const int reach = static_cast<int>(std::ceil(3 * scale));
    if (buttonLeft - reach < 0 || buttonTop - reach < 0) return drawn;
    for (int d = -reach; d <= reach; ++d) {
        drawn.across.push_back(image.At(buttonLeft + d, buttonTop + static_cast<int>(buttonHeight * scale / 2)).green);
        drawn.down.push_back(image.At(buttonLeft + static_cast<int>(6 * scale), buttonTop + d).green);
    }
    drawn.left = LineThickness(drawn.across, barGrey.green, buttonBorder, buttonFace);
    drawn.top = LineThickness(drawn.down, barGrey.green, buttonBorder, buttonFace);
    return drawn;
}

TEST_P(KwinBoxScaleTest, TheBoxIsDrawnAtTheOutputsExactScale) {
    const double scale = GetParam().scale;
    BoxOutline unscaled, outline;
    OutputImage image;
    ASSERT_NO_FATAL_FAILURE(DrawTheBoxAt(1, &unscaled, &image));
    EndTheSession();
    ASSERT_NO_FATAL_FAILURE(DrawTheBoxAt(scale, &outline, &image));
    // The box may first be drawn at the output's whole scale, until kwin says its
    // fractional one: what it shows once drawn at that.
    auto atTheScale = [&](const DrawnBox& box) {
        return std::abs(box.outline.Width() - unscaled.Width() * scale) <= 1.0 &&
               std::abs(box.outline.Height() - unscaled.Height() * scale) <= 1.0 &&
               std::abs(box.left - scale) <= 0.15 && std::abs(box.top - scale) <= 0.15;
    };
    DrawnBox drawn;
    vorntest::WaitUntil(
        [&] {
            if (!BoxDrawn(&outline, &image)) return false;
            drawn = MeasureBox(image, outline, scale);
            return atTheScale(drawn);
        },
        Milliseconds(10000), Milliseconds(100));
    nested_->SaveScreenshot(vorntest::ArtifactDirectory() + "/kwin-box-" + GetParam().name + ".png");
    std::printf("[ drawn    ] at %.2f: the box %d x %d (%d x %d at 1), a one-unit border %.2f across, %.2f down\n",
                scale, drawn.outline.Width(), drawn.outline.Height(), unscaled.Width(), unscaled.Height(), drawn.left,
                drawn.top);
    // The rounding of the box's size to whole pixels leaves at most one either way.
    EXPECT_NEAR(drawn.outline.Width(), unscaled.Width() * scale, 1.0) << "at scale 1: " << unscaled.Width();
    EXPECT_NEAR(drawn.outline.Height(), unscaled.Height() * scale, 1.0) << "at scale 1: " << unscaled.Height();
    EXPECT_NEAR(drawn.left, scale, 0.15) << "the button's left border, across: " << Describe(drawn.across);
    EXPECT_NEAR(drawn.top, scale, 0.15) << "the button's top border, down: " << Describe(drawn.down);
}

INSTANTIATE_TEST_SUITE_P(Scales, KwinBoxScaleTest,
                         ::testing::Values(BoxScaleCase{"OneAndAQuarter", 1.25}, BoxScaleCase{"OneAndAHalf", 1.5},
                                           BoxScaleCase{"OneAndThreeQuarters", 1.75}, BoxScaleCase{"Two", 2}),
                         vorntest::CaseName());

// Answered No, the window of 1024 x 768 asked for: the program hears that size
// (WM_SIZE, which it gives glViewport), and kwin shows it at the output's scale, the
// scene's all over, as a Win32 program not declared DPI-aware is stretched.
struct WindowScaleCase {
    const char* name;
    double scale;
};

void PrintTo(const WindowScaleCase& c, std::ostream* out) { *out << c.name; }

class KwinWindowScaleTest : public KwinScaleTest, public ::testing::WithParamInterface<WindowScaleCase> {};

TEST_P(KwinWindowScaleTest, TheWindowIsOfTheSizeAskedForInLogicalPixels) {
    const double scale = GetParam().scale;
    ASSERT_NO_FATAL_FAILURE(StartNested(NestedCompositor::Kwin, scale));
    ASSERT_NO_FATAL_FAILURE(StartProgram());
    ASSERT_TRUE(Answer(false));
    EXPECT_TRUE(vorntest::WaitUntil(
        [&] { return counts_.ViewportWidth() == 1024 && counts_.ViewportHeight() == 768; }, Milliseconds(10000)))
        << "the last WM_SIZE: " << counts_.ViewportWidth() << " x " << counts_.ViewportHeight();
    const vorntest::Area area = SceneArea();
    std::printf("[ window   ] at %.2f: WM_SIZE %llu x %llu, shown %d x %d\n", scale,
                static_cast<unsigned long long>(counts_.ViewportWidth()),
                static_cast<unsigned long long>(counts_.ViewportHeight()), area.Width(), area.Height());
    EXPECT_EQ(area.Width(), std::lround(1024 * scale)) << vorntest::Describe(area);
    EXPECT_EQ(area.Height(), std::lround(768 * scale)) << vorntest::Describe(area);
    nested_->SaveScreenshot(vorntest::ArtifactDirectory() + "/kwin-window-" + GetParam().name + ".png");
    PressUntil("Escape", [&] { return !program_->Running(); });
    EXPECT_EQ(program_->WaitForExit(Milliseconds(10000)), std::optional<int>(0)) << program_->Stderr();
}

INSTANTIATE_TEST_SUITE_P(Scales, KwinWindowScaleTest,
                         ::testing::Values(WindowScaleCase{"OneAndAQuarter", 1.25},
                                           WindowScaleCase{"OneAndAHalf", 1.5},
                                           WindowScaleCase{"OneAndThreeQuarters", 1.75}),
                         vorntest::CaseName());

}  // namespace
