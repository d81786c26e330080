#include "tests/support/wayland_program_session.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include "harness/keyboard.h"
#include "harness/locations.h"
#include "tests/support/scene_colour.h"

namespace vorntest {

using namespace wayland_looks;

namespace {

// weston's panel, whose clock moves on by itself, ends above this row.
constexpr int belowThePanel = 40;

// The 1024 x 768 window shows as 64 x 48 points of a 16-pixel grid; fullscreen, the
// mode's buffer scaled to the output's middle 1440 x 1080 as 90 x 67.
constexpr int windowPointsLow = 2900, windowPointsHigh = 3300;
constexpr int fullscreenPointsLow = 5800, fullscreenPointsHigh = 6200;

}  // namespace

const char* NameOf(Compositor compositor) { return compositor == Compositor::Sway ? "sway" : "weston"; }

void WaylandProgramSession::StartSway(const SwayOptions& options) {
    std::string why;
    sway_ = SwaySession::Start(options, &why);
    ASSERT_TRUE(sway_) << why;
}

void WaylandProgramSession::StartWeston(WestonRenderer renderer) {
    std::string why;
    weston_ = WestonSession::Start(renderer, &why);
    ASSERT_TRUE(weston_) << why;
}

void WaylandProgramSession::StartCompositor(Compositor compositor) {
    if (compositor == Compositor::Sway) {
        StartSway();
    } else {
        StartWeston();
    }
}

void WaylandProgramSession::StartProgram(const std::vector<std::string>& environment,
                                         const std::vector<std::string>& launcher) {
    // No X display beside the compositor, no layer forced, no session type: the
    // program finds the compositor as it finds a user's.
    std::vector<std::string> all = {sway_ ? sway_->WaylandEnv() : weston_->WaylandEnv(), "DISPLAY",
                                    "VORNGL_PLATFORM", "XDG_SESSION_TYPE"};
    if (countFrames_) {
        for (const std::string& setting : counts_.Environment(VORNTEST_GL_COUNTER)) all.push_back(setting);
    }
    all.insert(all.end(), environment.begin(), environment.end());
    std::vector<std::string> argv = launcher;
    argv.push_back(ProgramPath());
    program_ = ChildProcess::Start(argv, all, true);
    ASSERT_TRUE(program_);
}

void WaylandProgramSession::Press(const std::string& key) {
    ASSERT_EQ(sway_->Run("wtype -P " + key + " -s 300 -p " + key), 0) << "wtype could not type " << key;
}

bool WaylandProgramSession::PressUntil(const std::string& key, const std::function<bool()>& done,
                                       Milliseconds timeout) {
    if (sway_) {
        Press(key);
        return WaitUntil(done, timeout, Milliseconds(50));
    }
    Display* seat = weston_->OutputConnection();
    KeyDown(seat, key);
    XSync(seat, False);
    const bool seen = WaitUntil(done, timeout, Milliseconds(100));
    KeyUp(seat, key);
    XSync(seat, False);
    return seen;
}

bool WaylandProgramSession::QuestionShown() const {
    if (sway_) return DrawnQuestionBox(*sway_, Milliseconds(0)).has_value();
    int right = 0, barTop = 0;
    return FindBox(&right, &barTop);
}

bool WaylandProgramSession::ShowsFullscreen() const {
    if (sway_) {
        const auto view = sway_->View(appId);
        return view && view->fullscreen && view->contentWidth > 0;
    }
    const int points = ScenePoints();
    return points >= fullscreenPointsLow && points <= fullscreenPointsHigh;
}

bool WaylandProgramSession::ShowsTheWindow() const {
    if (sway_) {
        const auto view = sway_->View(appId);
        return view && !view->fullscreen && view->contentWidth > 0;
    }
    const int points = ScenePoints();
    return points >= windowPointsLow && points <= windowPointsHigh;
}

bool WaylandProgramSession::WaitForQuestion(Milliseconds timeout) const {
    if (sway_) return DrawnQuestionBox(*sway_, timeout).has_value();
    return WaitUntil([&] { return QuestionShown(); }, timeout, Milliseconds(100));
}

bool WaylandProgramSession::Answer(bool fullscreen) {
    if (!WaitForQuestion()) {
        ADD_FAILURE() << "no question drawn; " << program_->Stderr();
        return false;
    }
    const bool shown = PressUntil(fullscreen ? "y" : "n", [&] { return fullscreen ? ShowsFullscreen() : ShowsTheWindow(); });
    if (!shown) {
        ADD_FAILURE() << "the program does not show " << (fullscreen ? "fullscreen" : "in a window") << "; "
                      << (sway_ ? sway_->Tree() : "") << program_->Stderr();
    }
    return shown;
}

bool WaylandProgramSession::FramesAdvance(std::uint64_t count, Milliseconds timeout) {
    const std::uint64_t target = counts_.Clears() + count;
    return WaitUntil([&] { return counts_.Clears() >= target; }, timeout, Milliseconds(5));
}

void WaylandProgramSession::NoteTheDesktop() {
    if (!weston_) return;
    ParkThePointerOnThePanel();
    // The session's start leaves a window of its own fading out.
    ASSERT_TRUE(WaitUntil(
        [&] {
            const OutputImage previous = outputBefore_;
            outputBefore_ = OutputPicture();
            screenshotBefore_ = weston_->CompositorScreenshot();
            return !outputBefore_.Empty() && !screenshotBefore_.Empty() &&
                   Difference(previous, outputBefore_).empty() && Difference(outputBefore_, screenshotBefore_).empty();
        },
        Milliseconds(10000), Milliseconds(200)))
        << "before the program, the output does not keep still or weston's screenshot and its output window "
           "disagree: "
        << Difference(outputBefore_, screenshotBefore_);
}

std::string WaylandProgramSession::LeftOnTheDesktop() {
    if (sway_) {
        const bool gone =
            WaitUntil([&] { return !sway_->View(appId) && !sway_->View(boxAppId); }, Milliseconds(10000));
        return gone ? "" : "a view is left: " + sway_->Tree();
    }
    OutputImage output, screenshot;
    const bool restored = WaitUntil(
        [&] {
            output = OutputPicture();
            screenshot = weston_->CompositorScreenshot();
            return Difference(outputBefore_, output).empty() && Difference(screenshotBefore_, screenshot).empty();
        },
        Milliseconds(10000), Milliseconds(200));
    if (restored) return "";
    const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    weston_->SaveOutputScreenshot(ArtifactDirectory() + "/weston-left-" + name.substr(name.rfind('/') + 1) + ".png");
    std::string left;
    if (const std::string shown = Difference(outputBefore_, output); !shown.empty()) left += "output window: " + shown;
    if (const std::string shot = Difference(screenshotBefore_, screenshot); !shot.empty()) {
        left += (left.empty() ? "" : "; ") + std::string("weston's screenshot: ") + shot;
    }
    return left;
}

void WaylandProgramSession::KillCompositor() {
    if (sway_) {
        sway_->Kill();
    } else {
        weston_->Kill();
    }
}

void WaylandProgramSession::StopCompositor() {
    sway_.reset();
    weston_.reset();
}

std::string WaylandProgramSession::CompositorLog() const {
    if (sway_) return sway_->Log();
    return weston_ ? weston_->Log() : "";
}

std::optional<SwayView> WaylandProgramSession::ViewWhen(const std::string& id,
                                                        const std::function<bool(const SwayView&)>& condition,
                                                        Milliseconds timeout) const {
    std::optional<SwayView> view;
    WaitUntil(
        [&] {
            view = sway_->View(id);
            return view && condition(*view);
        },
        timeout, Milliseconds(50));
    return view && condition(*view) ? view : std::nullopt;
}

bool WaylandProgramSession::FindBox(int* right, int* barTop) const {
    const int width = weston_->OutputWidth(), height = weston_->OutputHeight();
    for (int y = belowThePanel; y < height; y += 16) {
        std::vector<std::pair<int, int>> row;
        for (int x = 0; x < width; ++x) row.emplace_back(x, y);
        const std::vector<Pixel> seen = weston_->OutputPixels(row);
        int first = -1, last = -1;
        for (int x = 0; x < static_cast<int>(seen.size()); ++x) {
            if (!Near(seen[x], white)) continue;
            if (first < 0) first = x;
            last = x;
        }
        if (first < 0 || last - first < 150) continue;
        std::vector<std::pair<int, int>> column;
        for (int down = y; down < height; ++down) column.emplace_back(first + 2, down);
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

// weston's X11 back end moves its pointer by the X pointer's steps, so the pointer
// goes to the output's corner, where weston's stops too, and from there to the point.
void WaylandProgramSession::MovePointer(int x, int y) {
    Display* seat = weston_->OutputConnection();
    XTestFakeMotionEvent(seat, 0, 0, 0, CurrentTime);
    XSync(seat, False);
    XTestFakeMotionEvent(seat, 0, x, y, CurrentTime);
    XSync(seat, False);
}

void WaylandProgramSession::ParkThePointerOnThePanel() { MovePointer(weston_->OutputWidth() / 2, 4); }

OutputImage WaylandProgramSession::OutputPicture() const {
    OutputImage image;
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

int WaylandProgramSession::ScenePoints() const {
    std::vector<std::pair<int, int>> grid;
    for (int y = 8; y < weston_->OutputHeight(); y += 16) {
        for (int x = 8; x < weston_->OutputWidth(); x += 16) grid.emplace_back(x, y);
    }
    int count = 0;
    for (const Pixel& pixel : weston_->OutputPixels(grid)) count += IsSceneColour(pixel) ? 1 : 0;
    return count;
}

std::string Difference(const OutputImage& before, const OutputImage& after) {
    if (before.width != after.width || before.height != after.height || before.Empty()) return "no picture to compare";
    long count = 0;
    std::string first;
    for (int y = belowThePanel; y < before.height; ++y) {
        for (int x = 0; x < before.width; ++x) {
            if (Near(before.At(x, y), after.At(x, y))) continue;
            if (count++ == 0) {
                first = "first at " + std::to_string(x) + "," + std::to_string(y) + ": " + Describe(before.At(x, y)) +
                        " then " + Describe(after.At(x, y));
            }
        }
    }
    return count == 0 ? "" : std::to_string(count) + " pixels differ, " + first;
}

}  // namespace vorntest
