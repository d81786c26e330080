// SwapBuffers of a window nobody can see: minimised (iconified, unmapped by another
// client, on another workspace: the window manager unmaps it) or hidden. The main
// loop swaps on while its window is inactive, and a swap there returned at once, so
// a minimised program spun through its loop on most of a core. How long such a swap
// takes is the layer's choice: it puts nothing on the screen (Mesa's software path
// would copy the whole frame to the server, at every refresh where the server has no
// MIT-SHM) and waits for the display's refresh interval, or until the server has
// something for the program (its window back, a key), so that a restored window
// draws at full speed again at once. The window's state is known from its events
// (MapNotify, UnmapNotify) and ShowWindow: the visible swap asks the server nothing.
#include <GL/glx.h>
#include <poll.h>

#include <ctime>

#include "platform/x11/connection/x11_connection.h"
#include "platform/x11/display_modes/display_mode.h"
#include "platform/x11/display_modes/display_mode_xrandr.h"
#include "platform/x11/gl/render_targets.h"

namespace x11 {

namespace {

constexpr double assumedRefreshHz = 60.0;  // where the output names no rate (Xvfb, no XRandR)

// The rate of the mode the program's output shows now.
double RefreshRateNow(Display* display) {
    const ScreenReading reading = ReadScreen(display, ProgramMonitor());
    for (const ModeInfo& mode : reading.output.modes) {
        if (mode.id == reading.configuration.crtc.mode && mode.refreshHz > 0) return mode.refreshHz;
    }
    return assumedRefreshHz;
}

timespec IntervalOf(double hertz) {
    const long nanoseconds = static_cast<long>(1e9 / hertz);
    return timespec{nanoseconds / 1000000000L, nanoseconds % 1000000000L};
}

}  // namespace

void PaceHiddenSwap(RenderTarget& target) {
    Display* display = Connection();
    // What the swap would have done for the frame: its commands are carried out.
    if (glXGetCurrentDrawable() == target.glxWindow) glFlush();
    XFlush(display);
    if (XEventsQueued(display, QueuedAlready) > 0) return;  // read already, waiting for the program
    if (target.hiddenSwapInterval.tv_sec == 0 && target.hiddenSwapInterval.tv_nsec == 0) {
        target.hiddenSwapInterval = IntervalOf(RefreshRateNow(display));
    }
    pollfd connection{ConnectionNumber(display), POLLIN, 0};
    ppoll(&connection, 1, &target.hiddenSwapInterval, nullptr);
}

}  // namespace x11
