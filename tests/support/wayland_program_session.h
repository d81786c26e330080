// The real program on a private Wayland desktop, driven and watched from outside,
// as ProgramSession does on a private X server: under a headless sway (keys by
// wtype, pixels by grim, windows as swaymsg -t get_tree sees them) or under a
// compositor nested in a private Xvfb, weston, mutter, kwin or cage (keys and the
// pointer by XTest on its seat, pixels off its output window). The program is started with the frame counter preloaded,
// in the compositor's session as a user's Wayland desktop gives it: it chooses the
// Wayland layer itself.
#pragma once

// GoogleTest comes before Xlib, whose macros (None, Bool) would break it.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "harness/child_process.h"
#include "harness/nested_session.h"
#include "harness/process_watch.h"
#include "harness/sway_session.h"
#include "harness/weston_session.h"
#include "tests/support/wayland_program_looks.h"

namespace vorntest {

enum class Compositor { Sway, Weston, Mutter, Kwin, Cage };
const char* NameOf(Compositor compositor);

// A rectangle of the output, right and bottom one past.
struct Area {
    int left = 0, top = 0, right = 0, bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool Empty() const { return right <= left || bottom <= top; }
};
std::string Describe(const Area& area);

class WaylandProgramSession : public ::testing::Test {
protected:
    void StartSway(const SwayOptions& options = {});
    void StartWeston(WestonRenderer renderer = WestonRenderer::Pixman);
    // At a scale (kwin's alone): the output of the same logical size, in that many
    // more device pixels.
    void StartNested(NestedCompositor compositor, double scale = 1);
    void StartCompositor(Compositor compositor);  // with its defaults
    Compositor Running() const;
    // The program, or `launcher` followed by the program, with the frame counter
    // preloaded unless countFrames_ is off.
    void StartProgram(const std::vector<std::string>& environment = {},
                      const std::vector<std::string>& launcher = {});

    // sway: a key pressed and held across several frames (300 ms), as a person
    // presses it.
    void Press(const std::string& key);
    // A key held until `done` holds, then let go: a person's press, however slowly
    // the program's frames come. Under sway, pressed as above and then waited for.
    bool PressUntil(const std::string& key, const std::function<bool()>& done,
                    Milliseconds timeout = Milliseconds(10000));

    // What the output shows of the program now.
    bool QuestionShown() const;
    // Fullscreen: the mode's 4 : 3 buffer scaled to the output, aspect kept, where
    // the compositor scales (viewporter); without, the window takes the output's
    // size. Every pixel of that area is the scene's.
    bool ShowsFullscreen() const;
    // The window of that client area (1024 x 768 is what the answer No gives; on a
    // scaled output, in logical pixels), the scene's all over; a kiosk maximises
    // every window to its output.
    bool ShowsTheWindow(int width = 1024, int height = 768) const;
    bool WaitForQuestion(Milliseconds timeout = Milliseconds(10000)) const;
    // The start-up question answered by key: Yes (fullscreen) or No; true once the
    // program shows so.
    bool Answer(bool fullscreen);
    // True once `count` more frames than now have been drawn.
    bool FramesAdvance(std::uint64_t count, Milliseconds timeout = Milliseconds(10000));

    // Before the program starts: the pointer parked (on weston's panel, else in the
    // output's corner) and the output's picture taken once it keeps still, for
    // LeftOnTheDesktop.
    void NoteTheDesktop();
    // What the program left of itself on the desktop once gone, "" when nothing:
    // views in sway's tree; under a nested compositor, the output's pixels that differ
    // from the picture NoteTheDesktop took (and, under weston, in its own screenshot).
    // Waited for a while before it is said.
    std::string LeftOnTheDesktop();

    // Ends the compositor under the program: killed, as a crash ends it, or stopped.
    void KillCompositor();
    void StopCompositor();
    std::string CompositorLog() const;

    // sway: the view of this app id once it satisfies `condition`, nothing when it
    // does not within the time.
    std::optional<SwayView> ViewWhen(const std::string& id, const std::function<bool(const SwayView&)>& condition,
                                     Milliseconds timeout = Milliseconds(10000)) const;

    // Nested compositors: the box on the output, its white text area's right edge
    // and the top of its button strip, found as a user's eye finds them; false while
    // none is drawn.
    bool FindBox(int* right, int* barTop) const;
    // Nested compositors: the pointer moved to the point on its seat, and a click
    // there (held until the box shows the button pressed where `pressedAt` says).
    void MovePointer(int x, int y);
    void Click(int x, int y);
    // A press and release at once, where nothing shows it pressed.
    void ClickBeside(int x, int y);
    // Nested compositors: the area of the output the scene covers (its pixels all
    // the scene's, about the output's middle or a point given), empty when none.
    Area SceneArea() const;
    Area SceneAreaAbout(const OutputImage& image, int x, int y) const;
    // Nested compositors: what the output shows now, at output coordinates.
    std::vector<Pixel> OutputPixels(const std::vector<std::pair<int, int>>& points) const;
    int OutputWidth() const;
    int OutputHeight() const;
    Display* Seat() const;
    // weston: the pointer on the panel's empty middle, out of the way of the box and
    // the window wherever weston places them, and of the panel's launchers, whose
    // tooltips come and go.
    void ParkThePointerOnThePanel();
    // weston: the output as its output window (the Xvfb's root) shows it.
    OutputImage OutputPicture() const;
    // weston: how many points of a 16-pixel grid over the output show the scene.
    int ScenePoints() const;

    std::unique_ptr<SwaySession> sway_;
    std::unique_ptr<WestonSession> weston_;  // instead of sway_
    std::unique_ptr<NestedSession> nested_;  // instead of either
    GlCallCounts counts_;
    bool countFrames_ = true;
    std::unique_ptr<ChildProcess> program_;

private:
    OutputImage outputBefore_, screenshotBefore_;
};

// Where two pictures of an output differ from a row down (below weston's panel,
// whose clock moves on by itself): how many pixels, and the first of them; "" when
// they do not.
std::string Difference(const OutputImage& before, const OutputImage& after, int top = 40);

}  // namespace vorntest
