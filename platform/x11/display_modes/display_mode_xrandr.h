// The screen's configuration read and changed through XRandR, for the program's
// own switches and for the guardian that puts the desktop back.
#pragma once

#include <X11/Xlib.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/decisions/display_mode_plan.h"

namespace x11 {
using namespace decisions;

// The output in use and everything a switch of it needs to know.
struct ScreenReading {
    OutputSituation output;
    Configuration configuration;         // its CRTC and the screen size now
    std::vector<Rectangle> otherCrtcs;   // lit CRTCs that a switch leaves alone
    ScreenSize largestScreen;            // what the server allows
    bool switchable = false;             // XRandR 1.2 with a lit CRTC on the output
    bool emulated = false;               // XWayland: a mode set is emulated for this client alone
};

// Holds the server for the length of a switch so that no client sees, or acts
// on, a CRTC and a screen size that do not belong together, and no other program
// switches between this one's reading of the screen and its switch.
class ServerGrab {
public:
    explicit ServerGrab(Display* display);
    ~ServerGrab();
    ServerGrab(const ServerGrab&) = delete;
    ServerGrab& operator=(const ServerGrab&) = delete;

private:
    Display* display_;
};

// The root window's size now, whoever changed it last; false (and nothing written)
// when the server does not say.
bool RootWindowSize(Display* display, int* width, int* height);

// Which monitor the program works on, in the order asked: the CRTC its switch
// holds, the one under a point of its window, the primary output, the one under
// the pointer, the first lit.
struct MonitorChoice {
    CrtcId switched = 0;     // 0: none
    bool hasPoint = false;
    int x = 0, y = 0;        // on the root window
};

// Reads the output of the chosen monitor (the primary one, when its CRTC drives
// several). Without XRandR or a CRTC the reading has no modes, so only the current
// size can be had.
ScreenReading ReadScreen(Display* display, const MonitorChoice& choice);

// Where the chosen monitor lies on the root window; false without XRandR or a lit CRTC.
bool ChosenMonitorArea(Display* display, const MonitorChoice& choice, Rectangle* area);

// The index the window manager gives the monitor that covers `area` exactly (RandR
// monitors, which Xinerama's screens follow), for _NET_WM_FULLSCREEN_MONITORS; -1
// when none does.
int MonitorIndexOf(Display* display, const Rectangle& area);

// Why the server could not show `configuration` as it stands (a mode, CRTC or
// output it does not have, an output that cannot show the mode on that CRTC, a
// rotation the CRTC cannot take, a screen that does not hold the CRTCs or that the
// server does not allow); empty when it could. The caller holds a ServerGrab.
std::string WhyNotShowable(Display* display, const Configuration& configuration);

// Whether the screen shows `configuration` now: its CRTC set so, the screen of its size.
bool ShowsConfiguration(Display* display, const Configuration& configuration);

// Takes the server from `from` to `to`; DISP_CHANGE_FAILED (with the half-done
// part undone) when the server refuses a step. The caller holds a ServerGrab.
LONG ApplyConfiguration(Display* display, const Configuration& from, const Configuration& to);

// Puts `saved` back from whatever the screen is now. False when the server
// refused. The caller holds a ServerGrab.
bool RestoreConfiguration(Display* display, const Configuration& saved);

}  // namespace x11
