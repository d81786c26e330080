// The program on the Wayland layer, which it chooses itself, seen from outside under a private headless sway
// (WAYLAND_DISPLAY set, no DISPLAY): keys typed by wtype and held across frames,
// pixels read by grim, windows as swaymsg sees them. The start-up question is the
// layer's own box, a toplevel of its own, answered by key.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <dirent.h>
#include <fstream>
#include <functional>
#include <sstream>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "harness/process_watch.h"
#include "harness/child_process.h"
#include "harness/keyboard.h"
#include "harness/locations.h"
#include "harness/sway_session.h"
#include "harness/weston_session.h"
#include "harness/window_inspection.h"
#include "tests/support/case_name.h"
#include "tests/support/wayland_program_looks.h"

namespace {

using vorntest::Milliseconds;
using vorntest::Pixel;
using namespace vorntest::wayland_looks;


std::string Describe(const std::vector<Pixel>& pixels) {
    std::string text;
    for (const Pixel& pixel : pixels) {
        text += "(" + std::to_string(pixel.red) + "," + std::to_string(pixel.green) + "," +
                std::to_string(pixel.blue) + ") ";
    }
    return text.empty() ? "no pixels" : text;
}

class WaylandProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        sway_ = vorntest::SwaySession::Start(&why);
        ASSERT_TRUE(sway_) << why;
    }

    void StartProgram() {
        // sway's session as a user's Wayland desktop gives it: the program chooses its layer.
        program_ = vorntest::ChildProcess::Start(
            {VORNTEST_WAYLAND_PROGRAM}, {sway_->WaylandEnv(), "DISPLAY", "VORNGL_PLATFORM", "XDG_SESSION_TYPE"}, true);
        ASSERT_TRUE(program_);
    }

    // A key pressed and held across several frames, as a person presses it.
    void Press(const std::string& key) {
        ASSERT_EQ(sway_->Run("wtype -P " + key + " -s 300 -p " + key), 0) << "wtype could not type " << key;
    }

    void AnswerTheQuestion(const std::string& key) {
        ASSERT_TRUE(DrawnQuestionBox(*sway_)) << "no drawn box; sway's tree: " << sway_->Tree();
        Press(key);
    }

    std::optional<vorntest::SwayView> ViewWhen(bool fullscreen) {
        std::optional<vorntest::SwayView> view;
        vorntest::WaitUntil(
            [&] {
                view = sway_->View(appId);
                return view && view->fullscreen == fullscreen;
            },
            Milliseconds(10000), Milliseconds(50));
        return view;
    }

    // Waits until every point shows its colour; the pixels last seen.
    std::vector<Pixel> PixelsWhen(const std::vector<std::pair<int, int>>& points, const std::vector<Pixel>& expected) {
        std::vector<Pixel> seen;
        vorntest::WaitUntil(
            [&] {
                seen = sway_->OutputPixels(points);
                if (seen.size() != expected.size()) return false;
                for (std::size_t i = 0; i < seen.size(); ++i) {
                    if (!Near(seen[i], expected[i])) return false;
                }
                return true;
            },
            Milliseconds(10000), Milliseconds(100));
        return seen;
    }

    void ExpectFullscreenAtTheModesAspect() {
        const auto view = ViewWhen(true);
        ASSERT_TRUE(view && view->fullscreen) << sway_->Tree();
        EXPECT_EQ(view->shell, "xdg_shell");
        EXPECT_EQ(view->width, sway_->OutputWidth());
        EXPECT_EQ(view->height, sway_->OutputHeight());
        // 1024 x 768 on 1920 x 1080: 1440 x 1080 in the middle, black beside it.
        const std::vector<std::pair<int, int>> points = {{960, 540}, {245, 5}, {1674, 1074}, {100, 540}, {1800, 540}};
        const std::vector<Pixel> expected = {darkRed, darkRed, darkRed, black, black};
        const std::vector<Pixel> seen = PixelsWhen(points, expected);
        for (std::size_t i = 0; i < expected.size(); ++i) {
            ASSERT_LT(i, seen.size()) << Describe(seen);
            EXPECT_TRUE(Near(seen[i], expected[i]))
                << "at " << points[i].first << "," << points[i].second << ": " << Describe(seen);
        }
    }

    std::optional<int> ExitStatus(Milliseconds within) { return program_->WaitForExit(within); }

    std::unique_ptr<vorntest::SwaySession> sway_;
    std::unique_ptr<vorntest::ChildProcess> program_;
};

// The question is a box sway decorates and floats, of the X11 layer's layout, gone
// once answered; no text of it goes to standard error.
TEST_F(WaylandProgramTest, TheQuestionIsADecoratedBoxOfItsOwn) {
    StartProgram();
    const auto box = DrawnQuestionBox(*sway_);
    ASSERT_TRUE(box) << sway_->Tree();
    EXPECT_EQ(box->shell, "xdg_shell");
    EXPECT_EQ(box->border, "normal") << "a title bar drawn by sway";
    EXPECT_FALSE(sway_->View(appId)) << "the window comes after the answer";
    EXPECT_TRUE(sway_->SaveScreenshot(vorntest::ArtifactDirectory() + "/wayland-question-box.png"));
    Press("n");
    ASSERT_TRUE(ViewWhen(false)) << program_->Stderr();
    EXPECT_FALSE(sway_->View(boxAppId)) << "the box is gone";
    EXPECT_EQ(program_->Stderr().find("Start FullScreen"), std::string::npos) << program_->Stderr();
}

TEST_F(WaylandProgramTest, YesStartsFullscreenWithTheModesBufferScaledToTheOutput) {
    StartProgram();
    AnswerTheQuestion("y");
    ExpectFullscreenAtTheModesAspect();
}

// F1 both ways: a decorated window whose whole surface is drawn at the size sway
// tiles it to (the viewport followed its WM_SIZE), then fullscreen again.
TEST_F(WaylandProgramTest, F1TogglesBetweenFullscreenAndADecoratedWindow) {
    StartProgram();
    AnswerTheQuestion("y");
    ASSERT_TRUE(ViewWhen(true));
    Press("F1");
    const auto view = ViewWhen(false);
    ASSERT_TRUE(view && !view->fullscreen) << sway_->Tree();
    EXPECT_EQ(view->border, "normal") << "a title bar drawn by sway";
    EXPECT_GT(view->contentWidth, 640) << "sized to its tile, not to the 640 x 480 asked for";
    const int left = view->x + view->contentX, top = view->y + view->contentY;
    const int right = left + view->contentWidth - 1, bottom = top + view->contentHeight - 1;
    const std::vector<std::pair<int, int>> corners = {{left, top}, {right, top}, {left, bottom}, {right, bottom},
                                                      {(left + right) / 2, (top + bottom) / 2}};
    const std::vector<Pixel> seen = PixelsWhen(corners, std::vector<Pixel>(corners.size(), darkRed));
    ASSERT_EQ(seen.size(), corners.size());
    for (const Pixel& pixel : seen) EXPECT_TRUE(Near(pixel, darkRed)) << Describe(seen);
    Press("F1");
    ExpectFullscreenAtTheModesAspect();
}

TEST_F(WaylandProgramTest, EscapeEndsTheProgramWithZero) {
    StartProgram();
    AnswerTheQuestion("y");
    ASSERT_TRUE(ViewWhen(true));
    Press("Escape");
    EXPECT_EQ(ExitStatus(Milliseconds(10000)), 0) << program_->Stderr();
}

// The compositor's close reaches the window procedure as the close command.
TEST_F(WaylandProgramTest, TheCompositorsCloseEndsTheProgramWithZero) {
    StartProgram();
    AnswerTheQuestion("y");
    ASSERT_TRUE(ViewWhen(true));
    ASSERT_EQ(sway_->Run("swaymsg kill >/dev/null"), 0);
    EXPECT_EQ(ExitStatus(Milliseconds(10000)), 0) << program_->Stderr();
}

TEST_F(WaylandProgramTest, ACompositorThatGoesEndsTheProgramWithOneAtOnce) {
    StartProgram();
    AnswerTheQuestion("y");
    ASSERT_TRUE(ViewWhen(true));
    const auto stopped = std::chrono::steady_clock::now();
    sway_.reset();
    // A generous limit, so that a loaded machine fails nothing; the time is reported.
    const std::optional<int> status = ExitStatus(Milliseconds(10000));
    std::printf("[ lost     ] the program ended %.3f s after sway was stopped\n",
                std::chrono::duration<double>(std::chrono::steady_clock::now() - stopped).count());
    EXPECT_EQ(status, std::optional<int>(1));
    EXPECT_NE(program_->Stderr().find("connection to the Wayland compositor was lost"), std::string::npos)
        << program_->Stderr();
}

// The question's words as a person reads them off the output at its scale: dark
// ink on the box's white text area, right of the icon and across most of the box,
// drawn at the output's resolution: a box drawn at one scale and stretched by the
// compositor shows its ink in blocks of scale x scale equal pixels, one whose words
// are missing shows none.
struct BoxScaleCase {
    const char* name;
    int scale;
};

void PrintTo(const BoxScaleCase& c, std::ostream* out) { *out << c.name; }

class WaylandBoxWordsTest : public ::testing::TestWithParam<BoxScaleCase> {};

bool IsInk(const Pixel& pixel) { return std::max({pixel.red, pixel.green, pixel.blue}) <= 64; }

// The ink in the box's white area: where it lies, in the box's own units, and the
// blocks of the output's pixels (scale x scale, from the box's corner) that hold it.
struct Ink {
    int pixels = 0;
    int left = 0, right = -1;
    int blocks = 0, uniformBlocks = 0;
};

bool BlockIsUniform(const vorntest::OutputImage& image, int x, int y, int scale) {
    for (int dy = 0; dy < scale; ++dy) {
        for (int dx = 0; dx < scale; ++dx) {
            if (!Near(image.At(x + dx, y + dy), image.At(x, y))) return false;
        }
    }
    return true;
}

Ink InkInTextArea(const vorntest::OutputImage& image, const vorntest::SwayView& box, int scale) {
    Ink ink;
    const int left = (box.x + box.contentX) * scale, top = (box.y + box.contentY) * scale;
    const int right = std::min(left + box.contentWidth * scale, image.width) - scale;
    ink.left = box.contentWidth;
    // The white area ends where the grey strip of the buttons begins.
    for (int y = top + scale; y + scale <= image.height && Near(image.At(left + 1, y), white); y += scale) {
        for (int x = left + scale; x < right; x += scale) {
            int inked = 0;
            for (int dy = 0; dy < scale; ++dy) {
                for (int dx = 0; dx < scale; ++dx) inked += IsInk(image.At(x + dx, y + dy)) ? 1 : 0;
            }
            if (inked == 0) continue;
            ink.pixels += inked;
            ink.left = std::min(ink.left, (x - left) / scale);
            ink.right = std::max(ink.right, (x - left) / scale);
            ++ink.blocks;
            if (BlockIsUniform(image, x, y, scale)) ++ink.uniformBlocks;
        }
    }
    return ink;
}

TEST_P(WaylandBoxWordsTest, TheQuestionIsWrittenAcrossTheTextAreaAtTheOutputsScale) {
    const int scale = GetParam().scale;
    std::string why;
    const auto sway = vorntest::SwaySession::Start(&why, "output * scale " + std::to_string(scale));
    ASSERT_TRUE(sway) << why;
    const auto program = vorntest::ChildProcess::Start(
        {VORNTEST_WAYLAND_PROGRAM}, {sway->WaylandEnv(), "DISPLAY", "VORNGL_PLATFORM", "XDG_SESSION_TYPE"}, true);
    ASSERT_TRUE(program);
    std::optional<vorntest::SwayView> box;
    Ink ink;
    vorntest::WaitUntil(
        [&] {
            box = sway->View(boxAppId);
            if (!box || box->contentWidth <= 0) return false;
            const vorntest::OutputImage image = sway->Screenshot();
            if (image.Empty()) return false;
            ink = InkInTextArea(image, *box, scale);
            return ink.pixels > 0;
        },
        Milliseconds(10000), Milliseconds(100));
    ASSERT_TRUE(box) << sway->Tree();
    EXPECT_GT(ink.pixels, 100 * scale * scale) << "the words' ink on the white area";
    EXPECT_GE(ink.left, 40) << "the words begin right of the icon";
    EXPECT_GE(ink.right - ink.left, box->contentWidth / 2) << "from " << ink.left << " to " << ink.right;
    EXPECT_LT(ink.right, box->contentWidth - 10) << "inside the box's margin";
    if (scale > 1) {
        EXPECT_LT(ink.uniformBlocks, ink.blocks / 2)
            << ink.uniformBlocks << " of " << ink.blocks << " inked blocks are one colour: stretched, not drawn";
    }
}

INSTANTIATE_TEST_SUITE_P(Scales, WaylandBoxWordsTest,
                         ::testing::Values(BoxScaleCase{"One", 1}, BoxScaleCase{"Two", 2}),
                         [](const ::testing::TestParamInfo<BoxScaleCase>& info) { return info.param.name; });

}  // namespace

namespace {

// The program on the Wayland layer under weston, whose seat has a pointer: its X11
// back end in a private Xvfb takes XTest's pointer and keys as a user's. weston
// offers no xdg-decoration, so the box and the window carry libdecor's title bar.
struct AnswerCase {
    const char* name;
    int buttonFromTheRight;  // 0: the last button (No), 1: the one before it (Yes)
    bool fullscreen;
    const char* key;  // the answer typed on weston's seat instead of clicked; null: clicked
};

void PrintTo(const AnswerCase& c, std::ostream* out) { *out << c.name; }

class WestonSessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        weston_ = vorntest::WestonSession::Start(renderer_, &why);
        ASSERT_TRUE(weston_) << why;
    }

    // In weston's session as a user's Wayland desktop gives it, with or without its
    // XWayland's display.
    void StartProgram(const std::vector<std::string>& environment) {
        std::vector<std::string> all = {weston_->WaylandEnv(), "DISPLAY", "VORNGL_PLATFORM", "XDG_SESSION_TYPE"};
        all.insert(all.end(), environment.begin(), environment.end());
        program_ = vorntest::ChildProcess::Start({VORNTEST_WAYLAND_PROGRAM}, all, true);
        ASSERT_TRUE(program_);
    }

    void TypeEscapeUntilTheProgramEnds() {
        vorntest::KeyDown(weston_->OutputConnection(), "Escape");
        XSync(weston_->OutputConnection(), False);
        const std::optional<int> status = program_->WaitForExit(Milliseconds(10000));
        vorntest::KeyUp(weston_->OutputConnection(), "Escape");
        XSync(weston_->OutputConnection(), False);
        EXPECT_EQ(status, std::optional<int>(0)) << program_->Stderr();
    }

    // One row of the output, every pixel.
    std::vector<Pixel> Row(int y) const {
        std::vector<std::pair<int, int>> points;
        for (int x = 0; x < weston_->OutputWidth(); ++x) points.emplace_back(x, y);
        return weston_->OutputPixels(points);
    }

    // The box on the output: its white text area's edges and the top of its button
    // strip, found as a user's eye finds them. False while no box is drawn.
    bool FindBox(int* right, int* barTop) const {
        for (int y = 40; y < weston_->OutputHeight(); y += 16) {  // below weston's panel
            const std::vector<Pixel> row = Row(y);
            int first = -1, last = -1;
            for (int x = 0; x < static_cast<int>(row.size()); ++x) {
                if (!Near(row[x], white)) continue;
                if (first < 0) first = x;
                last = x;
            }
            if (first < 0 || last - first < 150) continue;
            std::vector<std::pair<int, int>> column;
            for (int down = y; down < weston_->OutputHeight(); ++down) column.emplace_back(first + 2, down);
            const std::vector<Pixel> below = weston_->OutputPixels(column);
            for (std::size_t i = 0; i < below.size(); ++i) {
                if (Near(below[i], barGrey)) {
                    *right = last + 1;
                    *barTop = y + static_cast<int>(i);
                    return true;
                }
            }
        }
        return false;
    }

    // Presses the left button over a point, holds it until the box shows the button
    // pressed, and lets it go there. weston's X11 back end moves its pointer by the
    // X pointer's steps, so the pointer goes to the output's corner, where weston's
    // stops too, and from there to the point.
    void Click(int x, int y) {
        Display* seat = weston_->OutputConnection();
        MovePointer(x, y);
        XTestFakeButtonEvent(seat, 1, True, CurrentTime);
        XSync(seat, False);
        const Pixel pressedFace{0xCC, 0xE4, 0xF7};
        EXPECT_TRUE(vorntest::WaitUntil(
            [&] {
                const std::vector<Pixel> seen = weston_->OutputPixels({{x - 20, y}});
                return !seen.empty() && Near(seen[0], pressedFace);
            },
            Milliseconds(5000)))
            << "the button under the pointer is not drawn pressed";
        XTestFakeButtonEvent(seat, 1, False, CurrentTime);
        XSync(seat, False);
    }

    // Whether the pointer's image shows at a point: anything but the scene's colours
    // just below and right of its hotspot.
    bool PointerShownAt(int x, int y) const {
        std::vector<std::pair<int, int>> region;
        for (int dy = 1; dy <= 16; ++dy) {
            for (int dx = 1; dx <= 10; ++dx) region.emplace_back(x + dx, y + dy);
        }
        for (const Pixel& pixel : weston_->OutputPixels(region)) {
            if (!Near(pixel, darkRed) && !Near(pixel, black)) return true;
        }
        return false;
    }

    // A point of the window well inside its dark red.
    bool FindInsideOfTheWindow(int* x, int* y) const {
        for (int row = 100; row < weston_->OutputHeight() - 100; row += 50) {
            for (int column = 100; column < weston_->OutputWidth() - 100; column += 50) {
                const std::vector<Pixel> seen = weston_->OutputPixels(
                    {{column, row}, {column + 40, row}, {column, row + 40}, {column + 40, row + 40}});
                if (seen.size() == 4 && std::all_of(seen.begin(), seen.end(), [](const Pixel& p) {
                        return Near(p, darkRed);
                    })) {
                    *x = column;
                    *y = row;
                    return true;
                }
            }
        }
        return false;
    }

    void MovePointer(int x, int y) {
        Display* seat = weston_->OutputConnection();
        XTestFakeMotionEvent(seat, 0, 0, 0, CurrentTime);
        XSync(seat, False);
        XTestFakeMotionEvent(seat, 0, x, y, CurrentTime);
        XSync(seat, False);
    }

    // How many points of a 16-pixel grid over the output show the scene's dark red.
    int DarkRedPoints() const {
        std::vector<std::pair<int, int>> grid;
        for (int y = 8; y < weston_->OutputHeight(); y += 16) {
            for (int x = 8; x < weston_->OutputWidth(); x += 16) grid.emplace_back(x, y);
        }
        int count = 0;
        for (const Pixel& pixel : weston_->OutputPixels(grid)) count += Near(pixel, darkRed);
        return count;
    }

    // Holds a key down until its effect shows, then lets it go: a person's press,
    // however slowly the program's frames come.
    bool HoldUntil(const std::string& key, const std::function<bool()>& done) {
        Display* seat = weston_->OutputConnection();
        vorntest::KeyDown(seat, key);
        XSync(seat, False);
        const bool seen = vorntest::WaitUntil(done, Milliseconds(10000), Milliseconds(100));
        vorntest::KeyUp(seat, key);
        XSync(seat, False);
        return seen;
    }

    bool BoxShown() const {
        int right = 0, barTop = 0;
        return FindBox(&right, &barTop);
    }

    // The 1024 x 768 client area shows as 64 x 48 points of the grid; fullscreen,
    // the mode's buffer scaled to the output's middle 1440 x 1080 as 90 x 67.
    bool ShowsTheWindow() const {
        const int points = DarkRedPoints();
        return points >= 2900 && points <= 3300;
    }
    bool ShowsFullscreen() const {
        const int points = DarkRedPoints();
        return points >= 5800 && points <= 6200;
    }

    // On the panel's empty middle the pointer is out of the way of the box and the
    // window, wherever weston places them, and of the panel's launchers, whose
    // tooltips come and go.
    void ParkThePointerOnThePanel() { MovePointer(weston_->OutputWidth() / 2, 4); }

    vorntest::WestonRenderer renderer_ = vorntest::WestonRenderer::Pixman;
    std::unique_ptr<vorntest::WestonSession> weston_;
    std::unique_ptr<vorntest::ChildProcess> program_;
};

// Given XWayland's display too, the program takes the compositor unless told to
// take X: forced, it is the X11 layer's box and window on XWayland.
TEST_F(WestonSessionTest, WithBothDisplaysTheProgramTakesWaylandUnlessForcedToX11) {
    StartProgram({weston_->DisplayEnv()});
    int right = 0, barTop = 0;
    EXPECT_TRUE(vorntest::WaitUntil([&] { return FindBox(&right, &barTop); }, Milliseconds(10000), Milliseconds(100)))
        << "no box drawn by the Wayland layer";
    EXPECT_EQ(vorntest::WaitForWindow(weston_->Connection(), "Start FullScreen", Milliseconds(500)), 0u)
        << "the box is an X window on XWayland";
    program_->Signal(SIGKILL);
    program_->WaitForExit(Milliseconds(5000));

    StartProgram({weston_->DisplayEnv(), "VORNGL_PLATFORM=x11"});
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

class WestonProgramTest : public WestonSessionTest, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(WestonProgramTest, AClickOrAKeyAnswersTheQuestion) {
    StartProgram({});
    int right = 0, barTop = 0;
    ASSERT_TRUE(vorntest::WaitUntil([&] { return FindBox(&right, &barTop); }, Milliseconds(10000), Milliseconds(100)))
        << "no box drawn; weston's log:\n" << weston_->Log() << program_->Stderr();
    // The buttons are 88 pixels wide, 8 apart, 11 from the strip's right edge and top.
    const int buttonCentreX = right - 11 - 44 - GetParam().buttonFromTheRight * (88 + 8);
    const int buttonCentreY = barTop + 11 + 13;
    if (GetParam().key != nullptr) {
        // Held across frames, as a person types it.
        vorntest::KeyDown(weston_->OutputConnection(), GetParam().key);
        XSync(weston_->OutputConnection(), False);
        EXPECT_TRUE(vorntest::WaitUntil([&] { return !FindBox(&right, &barTop); }, Milliseconds(10000),
                                        Milliseconds(100)))
            << "the box stays up";
        vorntest::KeyUp(weston_->OutputConnection(), GetParam().key);
        XSync(weston_->OutputConnection(), False);
    } else {
        Click(buttonCentreX, buttonCentreY);
    }
    // Fullscreen covers the output's middle 1440 x 1080 with the mode's 1024 x 768;
    // the window shows its 1024 x 768 client area somewhere: 64 x 48 points.
    int points = 0;
    const int low = GetParam().fullscreen ? 5800 : 2900, high = GetParam().fullscreen ? 6200 : 3300;
    EXPECT_TRUE(vorntest::WaitUntil(
        [&] {
            points = DarkRedPoints();
            return points >= low && points <= high;
        },
        Milliseconds(10000), Milliseconds(100)))
        << points << " dark red points";
    if (GetParam().fullscreen) {
        // The program hides the pointer in fullscreen: where the click left it, over
        // the window now, nothing but the scene shows.
        if (GetParam().key != nullptr) MovePointer(buttonCentreX, buttonCentreY);
        EXPECT_TRUE(vorntest::WaitUntil([&] { return !PointerShownAt(buttonCentreX, buttonCentreY); },
                                        Milliseconds(5000), Milliseconds(100)))
            << "the pointer shows over the fullscreen window";
    } else {
        int x = 0, y = 0;
        ASSERT_TRUE(FindInsideOfTheWindow(&x, &y));
        MovePointer(x, y);
        EXPECT_TRUE(vorntest::WaitUntil([&] { return PointerShownAt(x, y); }, Milliseconds(5000), Milliseconds(100)))
            << "no arrow over the window";
    }
    TypeEscapeUntilTheProgramEnds();
}

INSTANTIATE_TEST_SUITE_P(Answers, WestonProgramTest,
                         ::testing::Values(AnswerCase{"No", 0, false, nullptr}, AnswerCase{"Yes", 1, true, nullptr},
                                           AnswerCase{"KeyN", 0, false, "n"}, AnswerCase{"KeyY", 1, true, "y"}),
                         vorntest::CaseName());

}  // namespace

namespace {

using Clock = std::chrono::steady_clock;

// Where the program is when it is killed, or weston is.
enum class WestonStage { Box, Window, Fullscreen, FullscreenByF1 };

struct WestonKillCase {
    const char* name;
    WestonStage stage;
};

void PrintTo(const WestonKillCase& c, std::ostream* out) { *out << c.name; }

// weston's panel shows a clock, which moves on by itself: what the program leaves
// behind is looked for below it.
constexpr int belowThePanel = 40;

// Where two pictures of the output differ below the panel: how many pixels, and the
// first of them.
std::string Difference(const vorntest::OutputImage& before, const vorntest::OutputImage& after) {
    if (before.width != after.width || before.height != after.height || before.Empty()) return "no picture to compare";
    long count = 0;
    std::string first;
    for (int y = belowThePanel; y < before.height; ++y) {
        for (int x = 0; x < before.width; ++x) {
            if (Near(before.At(x, y), after.At(x, y))) continue;
            if (count++ == 0) {
                first = "first at " + std::to_string(x) + "," + std::to_string(y) + ": " +
                        Describe({before.At(x, y)}) + "then " + Describe({after.At(x, y)});
            }
        }
    }
    return count == 0 ? "" : std::to_string(count) + " pixels differ, " + first;
}

class WestonKillTest : public WestonSessionTest, public ::testing::WithParamInterface<WestonKillCase> {
protected:
    // The output as the Xvfb's root shows it.
    vorntest::OutputImage RootPicture() const {
        vorntest::OutputImage image;
        image.width = weston_->OutputWidth();
        image.height = weston_->OutputHeight();
        std::vector<std::pair<int, int>> points;
        for (int y = 0; y < image.height; ++y) {
            for (int x = 0; x < image.width; ++x) points.emplace_back(x, y);
        }
        image.pixels = weston_->OutputPixels(points);
        if (image.pixels.size() != points.size()) return {};
        return image;
    }

    // The output before the program starts, both ways, the pointer on the panel and
    // keys answering. The session's start leaves a window of its own fading out: the
    // picture is taken once the output stays still.
    void TakeThePictureBefore() {
        ParkThePointerOnThePanel();
        ASSERT_TRUE(vorntest::WaitUntil(
            [&] {
                const vorntest::OutputImage previous = rootBefore_;
                rootBefore_ = RootPicture();
                shotBefore_ = weston_->CompositorScreenshot();
                return !rootBefore_.Empty() && !shotBefore_.Empty() && Difference(previous, rootBefore_).empty() &&
                       Difference(rootBefore_, shotBefore_).empty();
            },
            Milliseconds(10000), Milliseconds(200)))
            << "before the program, the output does not keep still or weston's screenshot and its output window "
               "disagree: "
            << Difference(rootBefore_, shotBefore_);
    }

    void ReachStage() {
        ASSERT_NO_FATAL_FAILURE(TakeThePictureBefore());
        StartProgram({});
        ASSERT_TRUE(vorntest::WaitUntil([&] { return BoxShown(); }, Milliseconds(10000), Milliseconds(100)))
            << "no box drawn; " << program_->Stderr();
        const WestonStage stage = GetParam().stage;
        if (stage == WestonStage::Box) return;
        if (stage == WestonStage::Fullscreen) {
            ASSERT_TRUE(HoldUntil("y", [&] { return ShowsFullscreen(); })) << "not fullscreen; " << program_->Stderr();
            return;
        }
        ASSERT_TRUE(HoldUntil("n", [&] { return ShowsTheWindow(); })) << "no window; " << program_->Stderr();
        if (stage == WestonStage::FullscreenByF1) {
            ASSERT_TRUE(HoldUntil("F1", [&] { return ShowsFullscreen(); })) << "F1 did not go fullscreen";
        }
    }

    vorntest::OutputImage rootBefore_, shotBefore_;
};

// Killed, the program leaves nothing: no process of it, and weston's output as it
// was before it started, in weston's own screenshot and in its output window.
TEST_P(WestonKillTest, KilledTheProgramLeavesTheOutputAsItWas) {
    ASSERT_NO_FATAL_FAILURE(ReachStage());
    const std::vector<int> children = vorntest::ChildProcessesOf(program_->Pid());
    program_->Signal(SIGKILL);
    EXPECT_EQ(program_->WaitForExit(Milliseconds(10000)), std::optional<int>(128 + SIGKILL));
    for (int child : children) EXPECT_FALSE(vorntest::ProcessExists(child)) << "process " << child << " outlived it";
    vorntest::OutputImage root, shot;
    const bool restored = vorntest::WaitUntil(
        [&] {
            root = RootPicture();
            shot = weston_->CompositorScreenshot();
            return Difference(rootBefore_, root).empty() && Difference(shotBefore_, shot).empty();
        },
        Milliseconds(10000), Milliseconds(200));
    if (!restored) {
        weston_->SaveOutputScreenshot(vorntest::ArtifactDirectory() + "/weston-killed-" + GetParam().name + ".png");
    }
    EXPECT_EQ(Difference(rootBefore_, root), "") << "weston's output window";
    EXPECT_EQ(Difference(shotBefore_, shot), "") << "weston's screenshot";
}

// weston killed under it, the program ends with status 1 and says why; the bound
// is generous so that a loaded machine fails nothing, and the time is reported.
TEST_P(WestonKillTest, WestonKilledEndsTheProgramWithOne) {
    ASSERT_NO_FATAL_FAILURE(ReachStage());
    const std::vector<int> children = vorntest::ChildProcessesOf(program_->Pid());
    const Clock::time_point killed = Clock::now();
    weston_->Kill();
    const std::optional<int> status = program_->WaitForExit(Milliseconds(10000));
    std::printf("[ lost     ] %s: the program ended %.3f s after weston was killed\n", GetParam().name,
                std::chrono::duration<double>(Clock::now() - killed).count());
    ASSERT_TRUE(status) << "the program lives on without its compositor";
    EXPECT_EQ(*status, 1);
    EXPECT_NE(program_->Stderr().find("connection to the Wayland compositor was lost"), std::string::npos)
        << program_->Stderr();
    for (int child : children) EXPECT_FALSE(vorntest::ProcessExists(child)) << "process " << child << " outlived it";
}

INSTANTIATE_TEST_SUITE_P(Stages, WestonKillTest,
                         ::testing::Values(WestonKillCase{"WithTheQuestionUp", WestonStage::Box},
                                           WestonKillCase{"InAWindow", WestonStage::Window},
                                           WestonKillCase{"FullscreenByYes", WestonStage::Fullscreen},
                                           WestonKillCase{"FullscreenByF1", WestonStage::FullscreenByF1}),
                         vorntest::CaseName());

}  // namespace

namespace {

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

Rectangle DarkRedAround(const vorntest::OutputImage& image, int x, int y) {
    Rectangle found{x, y, x + 1, y + 1};
    while (found.left > 0 && Near(image.At(found.left - 1, y), darkRed)) --found.left;
    while (found.right < image.width && Near(image.At(found.right, y), darkRed)) ++found.right;
    while (found.top > 0 && Near(image.At(x, found.top - 1), darkRed)) --found.top;
    while (found.bottom < image.height && Near(image.At(x, found.bottom), darkRed)) ++found.bottom;
    return found;
}

// The first pixel of the rectangle that is not the scene's colour; "" when none.
std::string NotDarkRedIn(const vorntest::OutputImage& image, const Rectangle& area) {
    for (int y = area.top; y < area.bottom; ++y) {
        for (int x = area.left; x < area.right; ++x) {
            if (!Near(image.At(x, y), darkRed)) {
                return Describe({image.At(x, y)}) + "at " + std::to_string(x) + "," + std::to_string(y);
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
    StartProgram({});
    ASSERT_TRUE(vorntest::WaitUntil([&] { return BoxShown(); }, Milliseconds(10000), Milliseconds(100)))
        << "no box drawn; " << program_->Stderr();
    const bool fullscreen = GetParam().fullscreen;
    ASSERT_TRUE(HoldUntil(GetParam().answer, [&] { return fullscreen ? ShowsFullscreen() : ShowsTheWindow(); }))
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
            area = DarkRedAround(shot, x, y);
            wrong = NotDarkRedIn(shot, area);
            return wrong.empty() && area.Width() == width && area.Height() == height;
        },
        Milliseconds(10000), Milliseconds(200));
    EXPECT_EQ(wrong, "");
    EXPECT_EQ(area.Width(), width) << "dark red at " << x << "," << y << " in weston's screenshot";
    EXPECT_EQ(area.Height(), height) << "dark red at " << x << "," << y << " in weston's screenshot";
    // The output window shows the same there.
    const std::vector<Pixel> shown =
        weston_->OutputPixels({{area.left, area.top}, {area.right - 1, area.bottom - 1}, {x, y}});
    EXPECT_EQ(Describe(shown), Describe({darkRed, darkRed, darkRed})) << "weston's output window";
    if (!GetParam().fullscreen) {
        // Above the client area, libdecor's title bar, in neither colour of the scene.
        ASSERT_GE(area.top, 24);
        const Pixel bar = shot.At((area.left + area.right) / 2 - 200, area.top - 12);
        EXPECT_FALSE(Near(bar, darkRed)) << "no title bar above the client area";
    }
    TypeEscapeUntilTheProgramEnds();
}

INSTANTIATE_TEST_SUITE_P(Shown, WestonScreenshotTest,
                         ::testing::Values(ScreenshotCase{"UnderLibdecorsTitleBar", "n", false},
                                           ScreenshotCase{"Fullscreen", "y", true}),
                         vorntest::CaseName());

}  // namespace
