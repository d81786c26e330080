/*
 * Runs the program under sway, weston or a nested compositor and judges what it shows from the
 * views sway reports or from the pixels of the output. A test starts one compositor, may note the
 * desktop, starts the program, answers its question box and at the end asks what is left on the
 * desktop. The session pointers sway_, weston_ and nested_ decide the path in nearly each method:
 * sway is asked about views, the others are read as pictures and driven through an X display. The
 * picture and pointer helpers therefore need weston_ or nested_ to be set, and the two desktop
 * methods share the pictures taken before the program started.
 */
#include "tests/support/wayland_program_session.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "harness/keyboard.h"
#include "harness/locations.h"
#include "tests/support/scene_colour.h"

namespace vorntest {

using namespace wayland_looks;

namespace {

// weston's panel, whose clock moves on by itself, ends above this row.
constexpr int belowThePanel = 40;

// The outputs of the nested compositors: of 4 : 3 under mutter and kwin (kwin puts a
// fullscreen surface smaller than its output in the output's corner, not in its
// middle), wider under cage, where 768 rows still fit the mode the program asks for.
struct OutputSize {
    // Logical pixels: StartNested multiplies both by the scale.
    int width, height;
};
OutputSize OutputOf(NestedCompositor compositor) {
    return compositor == NestedCompositor::Cage ? OutputSize{1280, 800} : OutputSize{1280, 960};
}

// Within two pixels: a scaled picture blends its edges with what lies beside it.
bool About(int value, int expected) { return std::abs(value - expected) <= 2; }

}  // namespace

// The switch has no default, so a compiler can warn of an enumerator without a name; the "?" is
// reached just by a value outside the enumeration.
const char* NameOf(Compositor compositor) {
    switch (compositor) {
        case Compositor::Sway: return "sway";
        case Compositor::Weston: return "weston";
        case Compositor::Mutter: return "mutter";
        case Compositor::Kwin: return "kwin";
        case Compositor::Cage: return "cage";
    }
    return "?";
}

// An area from 10,20 to 210,120 reads "200 x 100 at 10,20".
std::string Describe(const Area& area) {
    return std::to_string(area.Width()) + " x " + std::to_string(area.Height()) + " at " + std::to_string(area.left) +
           "," + std::to_string(area.top);
}

// ASSERT_TRUE leaves this function alone, not the test that called it: a caller that goes on must
// check for a fatal failure first, or it works with a null session. The same holds for the other
// Start methods.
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

void WaylandProgramSession::StartNested(NestedCompositor compositor, double scale) {
    std::string why;
    const OutputSize size = OutputOf(compositor);
    // The output grows with the scale so that its logical size stays the same: 1280 x 960 at 1.5
    // is asked for as 1920 x 1440. Rounding to nearest keeps a product just below a whole number
    // from losing a pixel.
    nested_ = NestedSession::StartScaled(compositor, static_cast<int>(std::lround(size.width * scale)),
                                         static_cast<int>(std::lround(size.height * scale)), scale, &why);
    ASSERT_TRUE(nested_) << why;
}

void WaylandProgramSession::StartCompositor(Compositor compositor) {
    switch (compositor) {
        case Compositor::Sway: return StartSway();
        case Compositor::Weston: return StartWeston();
        case Compositor::Mutter: return StartNested(NestedCompositor::Mutter);
        case Compositor::Kwin: return StartNested(NestedCompositor::Kwin);
        case Compositor::Cage: return StartNested(NestedCompositor::Cage);
    }
}

// Needs a started compositor: with neither sway_ nor weston_ set, nested_ is dereferenced unasked.
Compositor WaylandProgramSession::Running() const {
    if (sway_) return Compositor::Sway;
    if (weston_) return Compositor::Weston;
    switch (nested_->Compositor()) {
        case NestedCompositor::Mutter: return Compositor::Mutter;
        case NestedCompositor::Kwin: return Compositor::Kwin;
        case NestedCompositor::Cage: return Compositor::Cage;
    }
    return Compositor::Cage;
}

// The X display through which keys and pointer reach the compositor. Under sway there is none, and
// nested_ is null there, so callers take their sway branch before they come here or to the
// output's size and pixels.
Display* WaylandProgramSession::Seat() const { return weston_ ? weston_->OutputConnection() : nested_->Seat(); }
int WaylandProgramSession::OutputWidth() const { return weston_ ? weston_->OutputWidth() : nested_->OutputWidth(); }
int WaylandProgramSession::OutputHeight() const { return weston_ ? weston_->OutputHeight() : nested_->OutputHeight(); }

std::vector<Pixel> WaylandProgramSession::OutputPixels(const std::vector<std::pair<int, int>>& points) const {
    return weston_ ? weston_->OutputPixels(points) : nested_->OutputPixels(points);
}

void WaylandProgramSession::StartProgram(const std::vector<std::string>& environment,
                                         const std::vector<std::string>& launcher) {
    // No X display beside the compositor, no layer forced, no session type: the
    // program finds the compositor as it finds a user's.
    const std::string wayland = sway_ ? sway_->WaylandEnv() : weston_ ? weston_->WaylandEnv() : nested_->WaylandEnv();
    // A name without "=" is removed from the child's environment rather than set, so the last
    // three entries keep the test runner's own values from reaching the program.
    std::vector<std::string> all = {wayland, "DISPLAY",
                                    "VORNGL_PLATFORM", "XDG_SESSION_TYPE"};
    // The counter comes in through the environment, so countFrames_ must be set before the program
    // starts; setting it later counts nothing.
    if (countFrames_) {
        for (const std::string& setting : counts_.Environment(VORNTEST_GL_COUNTER)) all.push_back(setting);
    }
    all.insert(all.end(), environment.begin(), environment.end());
    // The program's path comes last, so a launcher has to be a command that runs what follows its
    // own arguments.
    std::vector<std::string> argv = launcher;
    argv.push_back(ProgramPath());
    program_ = ChildProcess::Start(argv, all, true);
    ASSERT_TRUE(program_);
}

// For sway only. The key goes down after 300 ms (-P) and is held another 300 ms before it comes up
// (-p).
void WaylandProgramSession::Press(const std::string& key) {
    // Each wtype brings a keyboard of its own to the seat: a key pressed before the
    // program has taken that keyboard would reach it only in the keys the keyboard
    // holds when it comes, which are no press.
    ASSERT_EQ(sway_->Run("wtype -s 300 -P " + key + " -s 300 -p " + key), 0) << "wtype could not type " << key;
}

// Under sway the key is already up again when the wait begins. Elsewhere it stays down until
// done() holds or the time is over, so a program slow to take its input still finds it pressed.
bool WaylandProgramSession::PressUntil(const std::string& key, const std::function<bool()>& done,
                                       Milliseconds timeout) {
    if (sway_) {
        Press(key);
        return WaitUntil(done, timeout, Milliseconds(50));
    }
    Display* seat = Seat();
    KeyDown(seat, key);
    XSync(seat, False);
    // mutter shows the pointer over a surface that came under it until the pointer
    // moves: it is stirred in the output's corner, as a user's hand stirs it.
    const bool seen = WaitUntil(
        [&] {
            // MovePointer passes through 0,0 on its way, so each poll really moves the pointer
            // although its goal stays the same.
            if (nested_) MovePointer(OutputWidth() - 1, OutputHeight() - 1);
            return done();
        },
        timeout, Milliseconds(100));
    // Released after a timeout as well, or the key would still be down for whatever the test does
    // next.
    KeyUp(seat, key);
    XSync(seat, False);
    return seen;
}

bool WaylandProgramSession::QuestionShown() const {
    if (sway_) return DrawnQuestionBox(*sway_, Milliseconds(0)).has_value();
    int right = 0, barTop = 0;
    return FindBox(&right, &barTop);
}

// Under sway the view's own state answers. Elsewhere the scene's rectangle is measured, and a
// scene not found, or one partly covered, gives an empty area that fits no expected size.
bool WaylandProgramSession::ShowsFullscreen() const {
    if (sway_) {
        const auto view = sway_->View(appId);
        return view && view->fullscreen && view->contentWidth > 0;
    }
    const Area area = SceneArea();
    const int width = OutputWidth(), height = OutputHeight();
    if (Running() == Compositor::Cage) return area.Width() == width && area.Height() == height;
    // The largest 4 : 3 picture that fits, centred: on 1920 x 1080 the scale is min(480, 360) =
    // 360, which gives 1440 x 1080 at 240,0.
    const double scale = std::min(width / 4.0, height / 3.0);
    const int expectedWidth = static_cast<int>(4 * scale + 0.5), expectedHeight = static_cast<int>(3 * scale + 0.5);
    return About(area.Width(), expectedWidth) && About(area.Height(), expectedHeight) &&
           About(area.left, (width - expectedWidth) / 2) && About(area.top, (height - expectedHeight) / 2);
}

// The size counts only under weston, mutter and kwin. Sway is asked merely for a view that is not
// fullscreen, and under cage the scene must fill the output, the same condition as in
// ShowsFullscreen.
bool WaylandProgramSession::ShowsTheWindow(int width, int height) const {
    if (sway_) {
        const auto view = sway_->View(appId);
        return view && !view->fullscreen && view->contentWidth > 0;
    }
    const Area area = SceneArea();
    if (Running() == Compositor::Cage) return area.Width() == OutputWidth() && area.Height() == OutputHeight();
    // A scaled output shows the window's logical size in that many more pixels.
    const double scale = nested_ ? nested_->Scale() : 1;
    // Exact, unlike the fullscreen check: a 640 x 480 window at scale 1.5 must measure 960 x 720.
    return area.Width() == std::lround(width * scale) && area.Height() == std::lround(height * scale);
}

bool WaylandProgramSession::WaitForQuestion(Milliseconds timeout) const {
    if (sway_) return DrawnQuestionBox(*sway_, timeout).has_value();
    return WaitUntil([&] { return QuestionShown(); }, timeout, Milliseconds(100));
}

// Waits for the box, presses its key and waits for the picture that belongs to the answer.
// Failures are added without ending the test, so the caller has to look at the result.
bool WaylandProgramSession::Answer(bool fullscreen) {
    if (!WaitForQuestion()) {
        ADD_FAILURE() << "no question drawn; " << program_->Stderr();
        return false;
    }
    if (nested_ && nested_->Compositor() == NestedCompositor::Kwin) {
        // kwin gives a new window of a client that brings no activation token no
        // keyboard: the user clicks the box's text first, as on any box left inactive.
        int right = 0, barTop = 0;
        // A point in the white text area, 20 pixels in from its right edge and 10 rows above the
        // button strip: with right 800 and barTop 500 the click lands at 780,490.
        if (FindBox(&right, &barTop)) ClickBeside(right - 20, barTop - 10);
    }
    const bool shown =
        PressUntil(fullscreen ? "y" : "n", [&] { return fullscreen ? ShowsFullscreen() : ShowsTheWindow(); });
    if (!shown && nested_) {
        // A parameterised test's name contains a slash, which would be taken for a directory:
        // "Shows/Kwin" becomes "Kwin". Without a slash rfind gives npos, npos + 1 wraps to 0 and
        // the whole name stays.
        const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        nested_->SaveScreenshot(ArtifactDirectory() + "/wayland-not-shown-" + name.substr(name.rfind('/') + 1) + ".png");
    }
    if (!shown) {
        ADD_FAILURE() << "the program does not show " << (fullscreen ? "fullscreen" : "in a window") << "; "
                      << (sway_ ? sway_->Tree() : "") << program_->Stderr();
    }
    return shown;
}

// Counts from the moment of the call: with 120 clears seen and a count of 3 it waits for 123.
bool WaylandProgramSession::FramesAdvance(std::uint64_t count, Milliseconds timeout) {
    const std::uint64_t target = counts_.Clears() + count;
    return WaitUntil([&] { return counts_.Clears() >= target; }, timeout, Milliseconds(5));
}

// To be called before the program starts, as LeftOnTheDesktop compares with the pictures kept
// here. Sway needs none: there the views themselves are looked for.
void WaylandProgramSession::NoteTheDesktop() {
    if (nested_) {
        // The pointer in the corner, where no window comes but a kiosk's.
        MovePointer(OutputWidth() - 1, OutputHeight() - 1);
        ASSERT_TRUE(WaitUntil(
            [&] {
                // The output is still once two pictures 200 ms apart agree. On the first pass
                // there is no earlier picture, which Difference reports as a difference, so one
                // picture alone cannot pass.
                const OutputImage previous = outputBefore_;
                outputBefore_ = OutputPicture();
                return !outputBefore_.Empty() && Difference(previous, outputBefore_, 0).empty();
            },
            Milliseconds(10000), Milliseconds(200)))
            << "before the program, the output does not keep still";
        return;
    }
    if (!weston_) return;
    ParkThePointerOnThePanel();
    // The session's start leaves a window of its own fading out.
    ASSERT_TRUE(WaitUntil(
        [&] {
            const OutputImage previous = outputBefore_;
            outputBefore_ = OutputPicture();
            // Weston's own screenshot is kept beside the picture of its output window, and the two
            // must agree before either serves as a reference.
            screenshotBefore_ = weston_->CompositorScreenshot();
            return !outputBefore_.Empty() && !screenshotBefore_.Empty() &&
                   Difference(previous, outputBefore_).empty() && Difference(outputBefore_, screenshotBefore_).empty();
        },
        Milliseconds(10000), Milliseconds(200)))
        << "before the program, the output does not keep still or weston's screenshot and its output window "
           "disagree: "
        << Difference(outputBefore_, screenshotBefore_);
}

// Returns an empty string when the desktop is as it was, otherwise a description fit for a failure
// message. It waits up to ten seconds, since windows may take a while to go.
std::string WaylandProgramSession::LeftOnTheDesktop() {
    if (sway_) {
        const bool gone =
            WaitUntil([&] { return !sway_->View(appId) && !sway_->View(boxAppId); }, Milliseconds(10000));
        return gone ? "" : "a view is left: " + sway_->Tree();
    }
    if (nested_) {
        MovePointer(OutputWidth() - 1, OutputHeight() - 1);  // where NoteTheDesktop left it
        OutputImage output;
        const bool restored = WaitUntil(
            [&] {
                output = OutputPicture();
                return Difference(outputBefore_, output, 0).empty();
            },
            Milliseconds(10000), Milliseconds(200));
        return restored ? "" : "output window: " + Difference(outputBefore_, output, 0);
    }
    ParkThePointerOnThePanel();  // where NoteTheDesktop left it
    // Declared outside the wait so that the message below describes the last pictures compared,
    // not new ones.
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

// The session objects stay, so CompositorLog can still be read after a kill; StopCompositor drops
// them, and the log is then empty.
void WaylandProgramSession::KillCompositor() {
    if (sway_) sway_->Kill();
    if (weston_) weston_->Kill();
    if (nested_) nested_->Kill();
}

void WaylandProgramSession::StopCompositor() {
    sway_.reset();
    weston_.reset();
    nested_.reset();
}

std::string WaylandProgramSession::CompositorLog() const {
    if (sway_) return sway_->Log();
    if (nested_) return nested_->Log();
    return weston_ ? weston_->Log() : "";
}

// For sway only. The result of the wait is not used: the condition is asked again of the last view
// seen, so it may run several times on one view and must not depend on being called once.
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

// Looks for a wide white row with the grey strip somewhere below it. Both results are written only
// when the box is found.
bool WaylandProgramSession::FindBox(int* right, int* barTop) const {
    const OutputImage image = OutputPicture();
    if (image.Empty()) return false;
    // Every sixteenth row is enough for a text area at least 16 rows high. Under weston the
    // panel's rows are left out.
    for (int y = weston_ ? belowThePanel : 0; y < image.height; y += 16) {
        // Only the outermost white pixels count, so dark letters between them do not break the
        // row.
        int first = -1, last = -1;
        for (int x = 0; x < image.width; ++x) {
            if (!Near(image.At(x, y), white)) continue;
            if (first < 0) first = x;
            last = x;
        }
        // White spanning fewer than 150 columns is not taken for the box.
        if (first < 0 || last - first < 150) continue;
        for (int down = y; down < image.height; ++down) {
            if (Near(image.At(first + 2, down), barGrey)) {
                *right = last + 1;
                *barTop = down;
                return true;
            }
        }
    }
    return false;
}

// weston's X11 back end moves its pointer by the X pointer's steps, so the pointer
// goes to the output's corner, where weston's stops too, and from there to the point.
void WaylandProgramSession::MovePointer(int x, int y) {
    Display* seat = Seat();
    XTestFakeMotionEvent(seat, 0, 0, 0, CurrentTime);
    XSync(seat, False);
    // XTest's last argument is a delay in milliseconds, and CurrentTime is 0: no delay.
    XTestFakeMotionEvent(seat, 0, x, y, CurrentTime);
    XSync(seat, False);
}

// The button is held until the box draws it pressed, so that the release comes
// after the box has seen the press, however slowly its frames come.
void WaylandProgramSession::Click(int x, int y) {
    Display* seat = Seat();
    MovePointer(x, y);
    XTestFakeButtonEvent(seat, 1, True, CurrentTime);
    XSync(seat, False);
    const Pixel pressedFace{0xCC, 0xE4, 0xF7};
    EXPECT_TRUE(WaitUntil(
        [&] {
            // Read 20 pixels left of the pointer, so the point clicked must lie at least that far
            // inside the button.
            const std::vector<Pixel> seen = OutputPixels({{x - 20, y}});
            return !seen.empty() && Near(seen[0], pressedFace);
        },
        Milliseconds(5000)))
        << "the button under the pointer is not drawn pressed";
    // The check above is an EXPECT, so the button is let go even when the pressed look never came.
    XTestFakeButtonEvent(seat, 1, False, CurrentTime);
    XSync(seat, False);
}

// Does not wait between press and release, since outside the buttons nothing is drawn pressed that
// could be waited for.
void WaylandProgramSession::ClickBeside(int x, int y) {
    Display* seat = Seat();
    MovePointer(x, y);
    XTestFakeButtonEvent(seat, 1, True, CurrentTime);
    XTestFakeButtonEvent(seat, 1, False, CurrentTime);
    XSync(seat, False);
}

// Row 4 lies in the panel, above the rows that belowThePanel leaves to the search for the box.
void WaylandProgramSession::ParkThePointerOnThePanel() { MovePointer(weston_->OutputWidth() / 2, 4); }

OutputImage WaylandProgramSession::OutputPicture() const {
    if (nested_) return nested_->Screenshot();
    OutputImage image;
    image.width = weston_->OutputWidth();
    image.height = weston_->OutputHeight();
    // Weston's output is read point by point, so each pixel is asked for, row by row from the top
    // left.
    std::vector<std::pair<int, int>> points;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) points.emplace_back(x, y);
    }
    image.pixels = weston_->OutputPixels(points);
    // A short reading would put pixels in the wrong places; an empty picture tells callers there
    // is nothing to judge.
    if (image.pixels.size() != points.size()) return {};
    return image;
}

int WaylandProgramSession::ScenePoints() const {
    std::vector<std::pair<int, int>> grid;
    // One point in the middle of each 16 x 16 cell: 80 x 60 = 4800 points on 1280 x 960, far fewer
    // than a whole picture.
    for (int y = 8; y < OutputHeight(); y += 16) {
        for (int x = 8; x < OutputWidth(); x += 16) grid.emplace_back(x, y);
    }
    int count = 0;
    for (const Pixel& pixel : OutputPixels(grid)) count += IsSceneColour(pixel) ? 1 : 0;
    return count;
}

Area WaylandProgramSession::SceneAreaAbout(const OutputImage& image, int x, int y) const {
    if (x < 0 || y < 0 || x >= image.width || y >= image.height || !IsSceneColour(image.At(x, y))) return {};
    // Right and bottom are exclusive, so the area starts as one pixel. It grows along the row and
    // the column through that pixel alone.
    Area found{x, y, x + 1, y + 1};
    while (found.left > 0 && IsSceneColour(image.At(found.left - 1, y))) --found.left;
    while (found.right < image.width && IsSceneColour(image.At(found.right, y))) ++found.right;
    while (found.top > 0 && IsSceneColour(image.At(x, found.top - 1))) --found.top;
    while (found.bottom < image.height && IsSceneColour(image.At(x, found.bottom))) ++found.bottom;
    // The growth saw one row and one column; this makes sure the rest is scene too. A single pixel
    // of another colour, such as a window over the scene, gives an empty area.
    for (int row = found.top; row < found.bottom; ++row) {
        for (int column = found.left; column < found.right; ++column) {
            if (!IsSceneColour(image.At(column, row))) return {};
        }
    }
    return found;
}

Area WaylandProgramSession::SceneArea() const {
    const OutputImage image = OutputPicture();
    if (image.Empty()) return {};
    // The scene's widest run along the rows of a grid, grown to its rectangle.
    Area widest;
    // The offset puts the middle row on the grid, so a centred scene is met however flat it is:
    // with 1080 rows it is 540 % 16 = 12, and 12 + 33 * 16 = 540.
    for (int y = image.height / 2 % 16; y < image.height; y += 16) {
        for (int x = 0; x < image.width; ++x) {
            if (!IsSceneColour(image.At(x, y))) continue;
            int end = x;
            while (end < image.width && IsSceneColour(image.At(end, y))) ++end;
            // Only a wider run replaces the one kept, so among equal runs the topmost stays.
            if (end - x > widest.Width()) widest = Area{x, y, end, y + 1};
            // The loop's own step then passes end, which is either not scene or beyond the row.
            x = end;
        }
    }
    if (widest.Empty()) return {};
    return SceneAreaAbout(image, (widest.left + widest.right) / 2, widest.top);
}

// An empty result means alike, to within Near's two steps a channel. Rows above top are not
// compared. A missing picture or another size gives a text as well, so it never passes for a
// match.
std::string Difference(const OutputImage& before, const OutputImage& after, int top) {
    if (before.width != after.width || before.height != after.height || before.Empty()) return "no picture to compare";
    long count = 0;
    std::string first;
    for (int y = top; y < before.height; ++y) {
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
