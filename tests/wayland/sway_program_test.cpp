// The program on native Wayland under a private headless sway, where sway alone shows
// it: sway's title bars, tiles, floating rules and resizes, outputs of any size and
// scale, workspaces and its own XWayland. Keys by wtype held across frames, pixels
// by grim, windows as swaymsg -t get_tree sees them, its CPU from /proc and its
// frames from the preloaded GL call counter. What sway and weston both show is in
// wayland_program_test.cpp.
#include "tests/support/wayland_program_session.h"  // first: GoogleTest before Xlib

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "harness/child_process.h"
#include "harness/locations.h"
#include "harness/process_watch.h"
#include "tests/support/case_name.h"
#include "tests/support/sanitizer_runtime.h"
#include "tests/support/scene_colour.h"

namespace {

using vorntest::Milliseconds;
using vorntest::OutputImage;
using vorntest::Pixel;
using vorntest::SwayView;
using namespace vorntest::wayland_looks;
using Clock = std::chrono::steady_clock;

const std::string floatingConfig = "for_window [app_id=\"OpenGl\"] floating enable";

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

class SwayProgramTest : public vorntest::WaylandProgramSession {
protected:
    // Starts the program and answers its question; the program's view once it shows
    // in the mode asked for.
    std::optional<SwayView> StartAnswered(bool fullscreen, const std::vector<std::string>& environment = {}) {
        StartProgram(environment);
        if (!program_ || !Answer(fullscreen)) return std::nullopt;
        auto view = ViewWhen(appId, [&](const SwayView& v) { return v.fullscreen == fullscreen && v.contentWidth > 0; });
        if (!view) ADD_FAILURE() << "no view in the mode asked for: " << sway_->Tree() << program_->Stderr();
        return view;
    }

    // Waits until every pixel of the view's surface on the output is the scene's; the
    // first pixel seen otherwise, on the last look.
    std::string WholeSurfaceInTheScene(const SwayView& view) {
        std::string wrong;
        vorntest::WaitUntil(
            [&] {
                const OutputImage image = sway_->Screenshot();
                if (image.Empty()) {
                    wrong = "grim took no screenshot";
                    return false;
                }
                const int left = view.x + view.contentX, top = view.y + view.contentY;
                for (int y = top; y < top + view.contentHeight; ++y) {
                    for (int x = left; x < left + view.contentWidth; ++x) {
                        if (x < 0 || y < 0 || x >= image.width || y >= image.height) {
                            wrong = "the surface reaches beyond the output";
                            return false;
                        }
                        if (!vorntest::IsSceneColour(image.At(x, y))) {
                            wrong = Describe(image.At(x, y)) + " at " + std::to_string(x) + "," + std::to_string(y);
                            return false;
                        }
                    }
                }
                wrong.clear();
                return true;
            },
            Milliseconds(10000), Milliseconds(100));
        return wrong;
    }

    // Fullscreen, the mode's 1024 x 768 buffer scaled to the output, aspect kept: the
    // view covers the output, the scene fills its middle and black is beside it.
    // The columns at the scene's side edges are left out: the scaling blends them
    // with the black.
    void ExpectTheModesBufferScaledToTheOutput() {
        const int width = sway_->OutputWidth(), height = sway_->OutputHeight();
        const auto view = ViewWhen(appId, [](const SwayView& v) { return v.fullscreen; });
        ASSERT_TRUE(view) << sway_->Tree();
        EXPECT_EQ(view->shell, "xdg_shell");
        EXPECT_EQ(view->width, width);
        EXPECT_EQ(view->height, height);
        const double scale = std::min(width / 1024.0, height / 768.0);
        const int sceneWidth = static_cast<int>(1024 * scale + 0.5), sceneHeight = static_cast<int>(768 * scale + 0.5);
        const int left = (width - sceneWidth) / 2, top = (height - sceneHeight) / 2;
        std::string wrong;
        vorntest::WaitUntil(
            [&] {
                const OutputImage image = sway_->Screenshot();
                if (image.width != width || image.height != height) {
                    wrong = "grim gave no screenshot of the output";
                    return false;
                }
                for (int y = 0; y < image.height; ++y) {
                    for (int x = 0; x < image.width; ++x) {
                        const bool inside = x >= left && x < left + sceneWidth && y >= top && y < top + sceneHeight;
                        const bool edge = (x == left - 1 || x == left || x == left + sceneWidth - 1 ||
                                           x == left + sceneWidth) &&
                                          left > 0;
                        if (edge) continue;
                        const Pixel& pixel = image.At(x, y);
                        if (inside ? !vorntest::IsSceneColour(pixel) : !Near(pixel, black)) {
                            wrong = Describe(pixel) + " at " + std::to_string(x) + "," + std::to_string(y);
                            return false;
                        }
                    }
                }
                wrong.clear();
                return true;
            },
            Milliseconds(10000), Milliseconds(100));
        EXPECT_EQ(wrong, "") << "the scene over " << left << "," << top << " " << sceneWidth << " x " << sceneHeight;
    }

    // Waits until the program has drawn `frames` more; the seconds it took, or
    // nullopt when it did not within the limit.
    std::optional<double> SecondsForFrames(std::uint64_t frames, Milliseconds limit = Milliseconds(10000)) {
        const Clock::time_point began = Clock::now();
        if (!FramesAdvance(frames, limit)) return std::nullopt;
        return SecondsSince(began);
    }
};

// The question is a box sway decorates and floats, of the X11 layer's layout, gone
// once answered; no text of it goes to standard error.
TEST_F(SwayProgramTest, TheQuestionIsADecoratedBoxOfItsOwn) {
    ASSERT_NO_FATAL_FAILURE(StartSway());
    ASSERT_NO_FATAL_FAILURE(StartProgram());
    const auto box = DrawnQuestionBox(*sway_);
    ASSERT_TRUE(box) << sway_->Tree();
    EXPECT_EQ(box->shell, "xdg_shell");
    EXPECT_EQ(box->border, "normal") << "a title bar drawn by sway";
    EXPECT_FALSE(sway_->View(appId)) << "the window comes after the answer";
    EXPECT_TRUE(sway_->SaveScreenshot(vorntest::ArtifactDirectory() + "/wayland-question-box.png"));
    Press("n");
    ASSERT_TRUE(ViewWhen(appId, [](const SwayView& v) { return !v.fullscreen; })) << program_->Stderr();
    EXPECT_FALSE(sway_->View(boxAppId)) << "the box is gone";
    EXPECT_EQ(program_->Stderr().find("Start FullScreen"), std::string::npos) << program_->Stderr();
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

class SwayBoxWordsTest : public SwayProgramTest, public ::testing::WithParamInterface<BoxScaleCase> {};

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

TEST_P(SwayBoxWordsTest, TheQuestionIsWrittenAcrossTheTextAreaAtTheOutputsScale) {
    const int scale = GetParam().scale;
    vorntest::SwayOptions options;
    options.extraConfig = "output * scale " + std::to_string(scale);
    ASSERT_NO_FATAL_FAILURE(StartSway(options));
    ASSERT_NO_FATAL_FAILURE(StartProgram());
    std::optional<vorntest::SwayView> box;
    Ink ink;
    vorntest::WaitUntil(
        [&] {
            box = sway_->View(boxAppId);
            if (!box || box->contentWidth <= 0) return false;
            const vorntest::OutputImage image = sway_->Screenshot();
            if (image.Empty()) return false;
            ink = InkInTextArea(image, *box, scale);
            return ink.pixels > 0;
        },
        Milliseconds(10000), Milliseconds(100));
    ASSERT_TRUE(box) << sway_->Tree();
    EXPECT_GT(ink.pixels, 100 * scale * scale) << "the words' ink on the white area";
    EXPECT_GE(ink.left, 40) << "the words begin right of the icon";
    EXPECT_GE(ink.right - ink.left, box->contentWidth / 2) << "from " << ink.left << " to " << ink.right;
    EXPECT_LT(ink.right, box->contentWidth - 10) << "inside the box's margin";
    if (scale > 1) {
        EXPECT_LT(ink.uniformBlocks, ink.blocks / 2)
            << ink.uniformBlocks << " of " << ink.blocks << " inked blocks are one colour: stretched, not drawn";
    }
}

INSTANTIATE_TEST_SUITE_P(Scales, SwayBoxWordsTest,
                         ::testing::Values(BoxScaleCase{"One", 1}, BoxScaleCase{"Two", 2}), vorntest::CaseName());

// Answered No, the 1024 x 768 window sway decorates: tiled, sway sizes it to its
// tile; floating, it keeps the size asked for. Every pixel of its surface is the
// scene's, and stays so when sway resizes it, larger or smaller.
struct WindowCase {
    const char* name;
    const char* config;        // sway's rule for the window
    int width, height;         // the surface's size as shown; 0: sway's tile, larger than asked
    const char* resize;        // what the compositor does to it then
    int resizedWidth, resizedHeight;  // about what sway then gives it
};

void PrintTo(const WindowCase& c, std::ostream* out) { *out << c.name; }

class SwayWindowTest : public SwayProgramTest, public ::testing::WithParamInterface<WindowCase> {};

TEST_P(SwayWindowTest, TheWindowIsDecoratedDrawnWholeAndFollowsTheCompositorsResize) {
    vorntest::SwayOptions options;
    options.extraConfig = GetParam().config;
    ASSERT_NO_FATAL_FAILURE(StartSway(options));
    const auto view = StartAnswered(false);
    ASSERT_TRUE(view);
    EXPECT_EQ(view->shell, "xdg_shell");
    EXPECT_EQ(view->border, "normal") << "a title bar drawn by sway";
    if (GetParam().width > 0) {
        EXPECT_EQ(view->contentWidth, GetParam().width) << sway_->Tree();
        EXPECT_EQ(view->contentHeight, GetParam().height) << sway_->Tree();
    } else {
        EXPECT_GT(view->contentWidth, 1024) << "sized to its tile";
        EXPECT_GT(view->contentHeight, 768) << "sized to its tile";
    }
    const std::string wrong = WholeSurfaceInTheScene(*view);
    EXPECT_EQ(wrong, "") << "the window as shown";

    ASSERT_EQ(sway_->Run(std::string("swaymsg '[app_id=\"OpenGl\"] ") + GetParam().resize + "' >/dev/null"), 0);
    const auto resized = ViewWhen(appId, [&](const SwayView& v) {
        return std::abs(v.contentWidth - GetParam().resizedWidth) <= 40 &&
               std::abs(v.contentHeight - GetParam().resizedHeight) <= 40;
    });
    ASSERT_TRUE(resized) << sway_->Tree();
    const std::string wrongResized = WholeSurfaceInTheScene(*resized);
    EXPECT_EQ(wrongResized, "") << "resized to " << resized->contentWidth << " x " << resized->contentHeight;
    EXPECT_TRUE(sway_->SaveScreenshot(vorntest::ArtifactDirectory() + "/wayland-resized-" + GetParam().name + ".png"));
}

INSTANTIATE_TEST_SUITE_P(
    Placements, SwayWindowTest,
    ::testing::Values(
        WindowCase{"Tiled", "", 0, 0, "floating enable, resize set width 800 px height 600 px", 800, 600},
        WindowCase{"Floating", floatingConfig.c_str(), 1024, 768, "resize set width 1500 px height 1000 px", 1500,
                   1000}),
    vorntest::CaseName());

// Answered Yes, the mode's 1024 x 768 buffer scaled to the output, aspect kept:
// on an output of 4 : 3 every pixel is the scene's; on a wider one it fills the
// middle, black beside it.
struct OutputCase {
    const char* name;
    int width, height;
};

void PrintTo(const OutputCase& c, std::ostream* out) { *out << c.name; }

class SwayFullscreenTest : public SwayProgramTest, public ::testing::WithParamInterface<OutputCase> {};

TEST_P(SwayFullscreenTest, YesCoversTheOutputWithTheScene) {
    vorntest::SwayOptions options;
    options.outputWidth = GetParam().width;
    options.outputHeight = GetParam().height;
    ASSERT_NO_FATAL_FAILURE(StartSway(options));
    ASSERT_TRUE(StartAnswered(true));
    ExpectTheModesBufferScaledToTheOutput();
}

INSTANTIATE_TEST_SUITE_P(Outputs, SwayFullscreenTest,
                         ::testing::Values(OutputCase{"FourByThree", 1280, 960}, OutputCase{"TheModesOwn", 1024, 768},
                                           OutputCase{"Wide", 1920, 1080},
                                           // 768 rows asked of 720: shown at 960 x 720 between bars.
                                           OutputCase{"LowerThanTheMode", 1280, 720}),
                         vorntest::CaseName());

// F1 from fullscreen: a decorated window whose whole surface is drawn at the size
// sway tiles it to (the viewport followed its WM_SIZE), then fullscreen again.
TEST_F(SwayProgramTest, F1FromFullscreenGoesToADecoratedWindowAtItsTileAndBack) {
    ASSERT_NO_FATAL_FAILURE(StartSway());
    ASSERT_TRUE(StartAnswered(true));
    Press("F1");
    const auto view = ViewWhen(appId, [](const SwayView& v) { return !v.fullscreen && v.contentWidth > 0; });
    ASSERT_TRUE(view) << sway_->Tree();
    EXPECT_EQ(view->border, "normal") << "a title bar drawn by sway";
    EXPECT_GT(view->contentWidth, 640) << "sized to its tile, not to the 640 x 480 asked for";
    EXPECT_EQ(WholeSurfaceInTheScene(*view), "");
    Press("F1");
    ExpectTheModesBufferScaledToTheOutput();
}

// F1 from a floating window: fullscreen, then a window of the 640 x 480 asked for.
TEST_F(SwayProgramTest, F1FromAWindowGoesFullscreenAndBackToA640By480Window) {
    vorntest::SwayOptions options;
    options.extraConfig = floatingConfig;
    ASSERT_NO_FATAL_FAILURE(StartSway(options));
    ASSERT_TRUE(StartAnswered(false));
    Press("F1");
    ASSERT_TRUE(ViewWhen(appId, [](const SwayView& v) { return v.fullscreen; })) << sway_->Tree();
    Press("F1");
    const auto window = ViewWhen(appId, [](const SwayView& v) { return !v.fullscreen && v.contentWidth > 0; });
    ASSERT_TRUE(window) << sway_->Tree();
    EXPECT_EQ(window->border, "normal");
    EXPECT_EQ(window->contentWidth, 640);
    EXPECT_EQ(window->contentHeight, 480);
    EXPECT_EQ(WholeSurfaceInTheScene(*window), "");
}

// Two outputs side by side: the program's window is where the user put it, and Y
// and each F1 bring the next window up on that output, fullscreen or not, with the
// keyboard, so that F1 and Escape go on working with no refocus by hand.
struct SecondOutputCase {
    const char* name;
    bool fullscreenFirst;  // the question answered Yes (asked on the second output), else No and moved there
};

void PrintTo(const SecondOutputCase& c, std::ostream* out) { *out << c.name; }

class SwayTwoOutputsTest : public SwayProgramTest, public ::testing::WithParamInterface<SecondOutputCase> {
protected:
    // The program's view once it is fullscreen (or not) on the second output with
    // the keyboard.
    std::optional<SwayView> OnTheSecondOutput(bool fullscreen) {
        std::optional<SwayView> view = ViewWhen(appId, [&](const SwayView& v) {
            return v.fullscreen == fullscreen && v.focused && v.contentWidth > 0 &&
                   sway_->OutputOf(appId) == secondOutput;
        });
        if (!view) ADD_FAILURE() << "not " << (fullscreen ? "fullscreen" : "a window") << " on " << secondOutput
                                 << " with the keyboard: " << sway_->Tree() << program_->Stderr();
        return view;
    }
    const std::string secondOutput = "HEADLESS-2";
};

TEST_P(SwayTwoOutputsTest, FullscreenAndBackStayOnTheWindowsOutputWithTheKeyboard) {
    vorntest::SwayOptions options;
    options.outputWidth = 1024;
    options.outputHeight = 768;
    options.outputCount = 2;
    options.extraConfig = floatingConfig;
    ASSERT_NO_FATAL_FAILURE(StartSway(options));
    bool fullscreen = GetParam().fullscreenFirst;
    if (fullscreen) {
        ASSERT_EQ(sway_->Run("swaymsg focus output " + secondOutput + " >/dev/null"), 0);
        ASSERT_TRUE(StartAnswered(true));
    } else {
        ASSERT_TRUE(StartAnswered(false));
        ASSERT_EQ(sway_->OutputOf(appId), "HEADLESS-1");
        ASSERT_EQ(sway_->Run("swaymsg '[app_id=\"" + appId + "\"] move container to output " + secondOutput +
                             "' >/dev/null && swaymsg focus output " + secondOutput + " >/dev/null && swaymsg '[app_id=\"" +
                             appId + "\"] focus' >/dev/null"),
                  0);
    }
    ASSERT_TRUE(OnTheSecondOutput(fullscreen));
    for (int toggle = 0; toggle < 3; ++toggle) {
        fullscreen = !fullscreen;
        ASSERT_TRUE(PressUntil("F1", [&] {
            const auto view = sway_->View(appId);
            return view && view->fullscreen == fullscreen;
        })) << "F1 did not reach the window: " << sway_->Tree();
        ASSERT_TRUE(OnTheSecondOutput(fullscreen));
    }
    PressUntil("Escape", [&] { return !program_->Running(); });
    EXPECT_EQ(program_->WaitForExit(Milliseconds(10000)), std::optional<int>(0)) << program_->Stderr();
}

INSTANTIATE_TEST_SUITE_P(Outputs, SwayTwoOutputsTest,
                         ::testing::Values(SecondOutputCase{"YesAskedThere", true},
                                           SecondOutputCase{"NoThenMovedThere", false}),
                         vorntest::CaseName());

// Hidden on another workspace, the program swaps at the pace of its frame callback's
// time limit and sleeps between; shown again, sway's frame callbacks pace it at the
// output's rate at once.
struct HiddenCase {
    const char* name;
    bool fullscreen;
};

void PrintTo(const HiddenCase& c, std::ostream* out) { *out << c.name; }

class SwayHiddenTest : public SwayProgramTest, public ::testing::WithParamInterface<HiddenCase> {};

TEST_P(SwayHiddenTest, HiddenItSleepsShownItDrawsAtOnce) {
    ASSERT_NO_FATAL_FAILURE(StartSway());
    ASSERT_TRUE(StartAnswered(GetParam().fullscreen));
    ASSERT_TRUE(SecondsForFrames(30)) << "it draws";
    ASSERT_EQ(sway_->Run("swaymsg workspace 2 >/dev/null"), 0);
    ASSERT_TRUE(ViewWhen(appId, [](const SwayView& v) { return !v.visible; })) << sway_->Tree();
    // The frame sway had asked for before it hid the window goes by first.
    ASSERT_TRUE(SecondsForFrames(2)) << "it stopped drawing altogether";
    const std::uint64_t framesBefore = counts_.Clears();
    const double cores = vorntest::CoresUsedOver(program_->Pid(), Milliseconds(2000));
    const std::uint64_t framesHidden = counts_.Clears() - framesBefore;
    std::printf("[ hidden   ] %s: %.2f %% of a core, %llu frames in 2 s\n", GetParam().name, cores * 100,
                static_cast<unsigned long long>(framesHidden));
    ASSERT_GE(cores, 0) << "the program's CPU time could not be read";
    EXPECT_LT(cores, 0.01) << "hidden, the program does not sleep between its swaps";

    ASSERT_EQ(sway_->Run("swaymsg workspace 1 >/dev/null"), 0);
    ASSERT_TRUE(ViewWhen(appId, [](const SwayView& v) { return v.visible; })) << sway_->Tree();
    const std::optional<double> seconds = SecondsForFrames(60);
    ASSERT_TRUE(seconds) << "shown again, it does not draw";
    std::printf("[ shown    ] %s: 60 frames %.3f s after sway showed it\n", GetParam().name, *seconds);
    Press("Escape");
    EXPECT_EQ(program_->WaitForExit(Milliseconds(10000)), std::optional<int>(0)) << program_->Stderr();
}

INSTANTIATE_TEST_SUITE_P(Modes, SwayHiddenTest,
                         ::testing::Values(HiddenCase{"Window", false}, HiddenCase{"Fullscreen", true}),
                         vorntest::CaseName());

// Forced to X11 in sway's session, the program runs the X11 layer on sway's own
// XWayland: its box and its window are X windows there. XWayland's keyboard comes
// with each of wtype's virtual keyboards and may miss a key typed at once, so each
// key is typed again until its effect shows.
class SwayXwaylandTest : public SwayProgramTest {
protected:
    bool PressUntil(const std::string& key, const std::function<bool()>& done) {
        return vorntest::WaitUntil(
            [&] {
                if (done()) return true;
                sway_->Run("wtype -s 500 -P " + key + " -s 300 -p " + key);
                return vorntest::WaitUntil(done, Milliseconds(1000));
            },
            Milliseconds(20000), Milliseconds(0));
    }
};

TEST_F(SwayXwaylandTest, ForcedToX11ItRunsOnSwaysXwayland) {
    vorntest::SwayOptions options;
    options.xwayland = true;
    ASSERT_NO_FATAL_FAILURE(StartSway(options));
    const std::vector<std::string> environment = {sway_->WaylandEnv(), sway_->XDisplayEnv(), "VORNGL_PLATFORM=x11",
                                                  "XDG_SESSION_TYPE"};
    program_ = vorntest::ChildProcess::Start(sway_->InSession({vorntest::ProgramPath()}), environment, true);
    ASSERT_TRUE(program_);
    const auto box = ViewWhen("MessageBox", [](const SwayView& v) { return v.contentWidth > 0; });
    ASSERT_TRUE(box) << sway_->Tree() << program_->Stderr();
    EXPECT_EQ(box->shell, "xwayland");
    EXPECT_FALSE(sway_->View(boxAppId)) << "no Wayland box";
    ASSERT_TRUE(PressUntil("n", [&] { return !sway_->View("MessageBox"); })) << sway_->Tree();
    const auto window = ViewWhen(appId, [](const SwayView& v) { return v.contentWidth > 0; });
    ASSERT_TRUE(window) << sway_->Tree() << program_->Stderr();
    EXPECT_EQ(window->shell, "xwayland");
    EXPECT_FALSE(window->fullscreen);
    EXPECT_EQ(WholeSurfaceInTheScene(*window), "");
    ASSERT_TRUE(PressUntil("Escape", [&] { return !program_->Running(); })) << sway_->Tree();
    EXPECT_EQ(program_->WaitForExit(Milliseconds(10000)), std::optional<int>(0)) << program_->Stderr();
}

// Started with few file descriptors, from the three standard ones up to enough, as
// on X11 (tests/hostile/descriptor_limit_test.cpp): at every limit the program ends
// with status 1 and a line that names the shortage, or shows its question drawn and
// then its window or a box that reports the failure; it never waits with nothing
// shown. From the first limit that leaves it two descriptors beside its connection
// (one for a buffer's shared memory, one for libwayland to send it with) it runs as
// with no limit.
struct LimitCase {
    const char* name;
    int descriptors;
    bool runs;  // the program must run whole: the question, its window, Escape
};

void PrintTo(const LimitCase& limit, std::ostream* out) { *out << limit.name; }

class SwayDescriptorLimitTest : public SwayProgramTest, public ::testing::WithParamInterface<LimitCase> {
protected:
    void SetUp() override {
        if (vorntest::SanitizersRunOutFirst(GetParam().descriptors)) {
            GTEST_SKIP() << "the sanitizers' runtime runs out of descriptors before the program";
        }
        ASSERT_NO_FATAL_FAILURE(StartSway());
        countFrames_ = false;  // the counter's own library and file would take descriptors
        ASSERT_NO_FATAL_FAILURE(
            StartProgram({}, {VORNTEST_DESCRIPTOR_LIMIT, std::to_string(GetParam().descriptors)}));
    }

    static bool NamesTheShortage(const std::string& text) {
        return text.find("out of file descriptors") != std::string::npos ||
               text.find("Too many open files") != std::string::npos ||
               text.find("cannot open shared object file: Error 24") != std::string::npos;
    }

    // Ended as the user cannot mend: status 1 (127 from the loader, before the
    // program is the program) with the shortage named.
    void ExpectEndedSayingWhy() {
        const std::optional<int> status = program_->WaitForExit(Milliseconds(10000));
        const std::string text = program_->Stderr();
        EXPECT_TRUE(status == 1 ||
                    (status == 127 && text.find("error while loading shared libraries") != std::string::npos))
            << "status " << status.value_or(-1) << "; " << text;
        EXPECT_TRUE(NamesTheShortage(text)) << text;
        EXPECT_FALSE(GetParam().runs) << "the program should have run: " << text;
    }

    bool ErrorBoxShown() const {
        return !sway_->Output("swaymsg -t get_tree | jq -r 'first(.. | objects | select(.app_id? == \"" + boxAppId +
                              "\" and .name? == \"Error\" and .window_rect.width > 0)) | .name'")
                    .empty();
    }

    // Waits for `shown` or the program's end; a failure when neither comes.
    bool ShownBeforeTheEnd(const std::function<bool()>& shown) {
        bool seen = false;
        const bool came = vorntest::WaitUntil([&] { return (seen = shown()) || !program_->Running(); },
                                              Milliseconds(15000), Milliseconds(50));
        EXPECT_TRUE(came) << "nothing shown and no end: " << sway_->Tree() << program_->Stderr();
        return seen && program_->Running();
    }
};

TEST_P(SwayDescriptorLimitTest, EndsSayingWhyOrRunsNeverWaitingUnseen) {
    if (!ShownBeforeTheEnd([&] { return DrawnQuestionBox(*sway_, Milliseconds(0)).has_value(); })) {
        return ExpectEndedSayingWhy();
    }
    Press("n");
    if (!ShownBeforeTheEnd([&] { return ShowsTheWindow() || ErrorBoxShown(); })) return ExpectEndedSayingWhy();
    if (!ShowsTheWindow()) {
        // The failure is the box's to report, and the shortage the line's to name.
        EXPECT_FALSE(GetParam().runs) << program_->Stderr();
        EXPECT_TRUE(NamesTheShortage(program_->Stderr())) << program_->Stderr();
        Press("Return");
        EXPECT_EQ(program_->WaitForExit(Milliseconds(10000)), std::optional<int>(1)) << program_->Stderr();
        return;
    }
    EXPECT_TRUE(PressUntil("Escape", [&] { return !program_->Running(); })) << sway_->Tree();
    EXPECT_EQ(program_->WaitForExit(Milliseconds(10000)), std::optional<int>(0)) << program_->Stderr();
}

INSTANTIATE_TEST_SUITE_P(Limits, SwayDescriptorLimitTest,
                         ::testing::Values(LimitCase{"Three", 3, false}, LimitCase{"Four", 4, false},
                                           LimitCase{"Five", 5, false}, LimitCase{"Six", 6, true},
                                           LimitCase{"Eight", 8, true}),
                         vorntest::CaseName());

// Keys that belong to one program: a key goes down on whatever has the keyboard, and
// a window or box that gets the keyboard while it is held takes it for no press (see
// the conformance cases). So one Escape ends the one program that has the keyboard,
// one Y answers one box, the Enter that started the program answers nothing, and F1
// held toggles again only by its repeats, as on X11.
class SwayHeldKeyTest : public SwayProgramTest {
protected:
    // The ids sway gives the program's windows now (one a window: a toggle's new
    // window has another).
    std::vector<std::string> WindowIds() const {
        const std::string ids = sway_->Output("swaymsg -t get_tree | jq -r '.. | objects | select(.app_id? == \"" +
                                              appId + "\" and .window_rect.width > 0) | .id'");
        std::vector<std::string> found;
        std::istringstream lines(ids);
        for (std::string line; std::getline(lines, line);) {
            if (!line.empty()) found.push_back(line);
        }
        return found;
    }
    int BoxesShown() const {
        const std::string count = sway_->Output("swaymsg -t get_tree | jq '[.. | objects | select(.app_id? == \"" +
                                                boxAppId + "\" and .window_rect.width > 0)] | length'");
        return std::atoi(count.c_str());
    }
    // A key held for `holdMs` from a keyboard of wtype's, in the background.
    std::unique_ptr<vorntest::ChildProcess> HoldKey(const std::string& key, int holdMs) {
        return vorntest::ChildProcess::Start(
            {"wtype", "-s", "300", "-P", key, "-s", std::to_string(holdMs), "-p", key}, {sway_->WaylandEnv()});
    }
    // Another copy of the program, answered No: its window shown, which then has the keyboard.
    std::unique_ptr<vorntest::ChildProcess> StartWindowed(std::size_t windowsBefore) {
        StartProgram();
        if (!program_ || !WaitForQuestion()) return nullptr;
        Press("n");
        if (!vorntest::WaitUntil([&] { return WindowIds().size() == windowsBefore + 1; }, Milliseconds(10000))) {
            ADD_FAILURE() << "no window for copy " << windowsBefore + 1 << ": " << program_->Stderr();
        }
        return std::move(program_);
    }
};

// Three copies, one after another; Escape pressed once, as a person presses it, ends
// the one with the keyboard alone: the next gets the keyboard with Escape still held.
TEST_F(SwayHeldKeyTest, ThreeProgramsOneEscapeEndsOne) {
    ASSERT_NO_FATAL_FAILURE(StartSway());
    std::vector<std::unique_ptr<vorntest::ChildProcess>> copies;
    for (std::size_t i = 0; i < 3; ++i) {
        copies.push_back(StartWindowed(i));
        ASSERT_TRUE(copies.back());
    }
    auto escape = HoldKey("Escape", 300);
    ASSERT_TRUE(escape);
    EXPECT_EQ(copies[2]->WaitForExit(Milliseconds(10000)), std::optional<int>(0)) << copies[2]->Stderr();
    ASSERT_EQ(escape->WaitForExit(Milliseconds(10000)), std::optional<int>(0));
    EXPECT_FALSE(vorntest::WaitUntil([&] { return !copies[0]->Running() || !copies[1]->Running(); },
                                     Milliseconds(1500)))
        << "one Escape ended another copy too";
    EXPECT_EQ(WindowIds().size(), 2u);
}

// Two copies' questions up; Y held a second answers the one with the keyboard: the
// other gets the keyboard with Y held, which is no answer, and stays up.
TEST_F(SwayHeldKeyTest, TwoBoxesOneYAnswersOne) {
    ASSERT_NO_FATAL_FAILURE(StartSway());
    StartProgram();
    ASSERT_TRUE(WaitForQuestion());
    std::unique_ptr<vorntest::ChildProcess> first = std::move(program_);
    StartProgram();
    ASSERT_TRUE(vorntest::WaitUntil([&] { return BoxesShown() == 2; }, Milliseconds(10000))) << sway_->Tree();
    auto yes = HoldKey("y", 1000);
    ASSERT_TRUE(yes);
    ASSERT_TRUE(ViewWhen(appId, [](const SwayView& v) { return v.fullscreen; })) << program_->Stderr();
    ASSERT_EQ(yes->WaitForExit(Milliseconds(10000)), std::optional<int>(0));
    EXPECT_FALSE(vorntest::WaitUntil([&] { return BoxesShown() == 0; }, Milliseconds(1500)))
        << "one Y answered both boxes";
    EXPECT_TRUE(first->Running()) << first->Stderr();
    EXPECT_EQ(WindowIds().size(), 1u) << "the first copy's answer made a window";
}

// The Enter that launched the program, held a second after its question comes, is
// no answer: the question stays until a key is pressed for it.
TEST_F(SwayHeldKeyTest, TheLaunchingEnterHeldLeavesTheQuestionUp) {
    ASSERT_NO_FATAL_FAILURE(StartSway());
    auto enter = HoldKey("Return", 3000);
    ASSERT_TRUE(enter);
    std::this_thread::sleep_for(std::chrono::milliseconds(600));  // Enter down before the program starts
    ASSERT_TRUE(enter->Running());
    ASSERT_NO_FATAL_FAILURE(StartProgram());
    ASSERT_TRUE(WaitForQuestion());
    ASSERT_TRUE(enter->Running()) << "Enter was let go before the question came";
    ASSERT_EQ(enter->WaitForExit(Milliseconds(10000)), std::optional<int>(0));
    EXPECT_FALSE(vorntest::WaitUntil([&] { return BoxesShown() == 0; }, Milliseconds(1000)))
        << "the held Enter answered the question";
    EXPECT_TRUE(WindowIds().empty());
    EXPECT_TRUE(Answer(false));
}

// F1 held three seconds in a window: as on X11 (tests/x11/program_e2e_test.cpp), the
// key's repeats reach each new window and toggle again, and nothing more after the
// release.
TEST_F(SwayHeldKeyTest, F1HeldTogglesAgainByItsRepeatsAndStopsAtTheRelease) {
    ASSERT_NO_FATAL_FAILURE(StartSway());
    ASSERT_TRUE(StartAnswered(false));
    std::set<std::string> windows;
    for (const std::string& id : WindowIds()) windows.insert(id);
    auto f1 = HoldKey("F1", 3000);
    ASSERT_TRUE(f1);
    while (f1->Running()) {
        for (const std::string& id : WindowIds()) windows.insert(id);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_GE(windows.size(), 3u) << "F1 held toggled once only: its repeats reached no new window";
    ASSERT_TRUE(vorntest::WaitUntil([&] { return WindowIds().size() == 1; }, Milliseconds(5000)));
    const std::vector<std::string> settled = WindowIds();
    EXPECT_FALSE(vorntest::WaitUntil([&] { return WindowIds() != settled; }, Milliseconds(1500)))
        << "a toggle after F1 was let go";
    EXPECT_TRUE(program_->Running()) << program_->Stderr();
}

}  // namespace
