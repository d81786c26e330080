// The real program on a private Wayland desktop, driven and watched from outside,
// as ProgramSession does on a private X server: under a headless sway (keys by
// wtype, pixels by grim, windows as swaymsg -t get_tree sees them) or under weston
// nested in a private Xvfb (keys and the pointer by XTest on weston's seat, pixels
// off its output window). The program is started with the frame counter preloaded,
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
#include "harness/process_watch.h"
#include "harness/sway_session.h"
#include "harness/weston_session.h"
#include "tests/support/wayland_program_looks.h"

namespace vorntest {

enum class Compositor { Sway, Weston };
const char* NameOf(Compositor compositor);

class WaylandProgramSession : public ::testing::Test {
protected:
    void StartSway(const SwayOptions& options = {});
    void StartWeston(WestonRenderer renderer = WestonRenderer::Pixman);
    void StartCompositor(Compositor compositor);  // with its defaults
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
    bool ShowsFullscreen() const;
    bool ShowsTheWindow() const;  // the 1024 x 768 window the answer No gives
    bool WaitForQuestion(Milliseconds timeout = Milliseconds(10000)) const;
    // The start-up question answered by key: Yes (fullscreen) or No; true once the
    // program shows so.
    bool Answer(bool fullscreen);
    // True once `count` more frames than now have been drawn.
    bool FramesAdvance(std::uint64_t count, Milliseconds timeout = Milliseconds(10000));

    // Before the program starts: under weston, the pointer parked on the panel and
    // the output's picture taken once it keeps still, for LeftOnTheDesktop.
    void NoteTheDesktop();
    // What the program left of itself on the desktop once gone, "" when nothing:
    // views in sway's tree; under weston, the output's pixels that differ from the
    // picture NoteTheDesktop took, in weston's screenshot and in its output window.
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

    // weston: the box on the output, its white text area's right edge and the top of
    // its button strip, found as a user's eye finds them; false while none is drawn.
    bool FindBox(int* right, int* barTop) const;
    // weston: the pointer moved to the point on its seat.
    void MovePointer(int x, int y);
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
    GlCallCounts counts_;
    bool countFrames_ = true;
    std::unique_ptr<ChildProcess> program_;

private:
    OutputImage outputBefore_, screenshotBefore_;
};

// Where two pictures of weston's output differ below its panel (whose clock moves on
// by itself): how many pixels, and the first of them; "" when they do not.
std::string Difference(const OutputImage& before, const OutputImage& after);

}  // namespace vorntest
