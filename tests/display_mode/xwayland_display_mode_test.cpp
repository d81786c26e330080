// ChangeDisplaySettingsW against weston's XWayland: every mode its output lists
// is emulated for the layer's own connection, which sees it as the CRTC's mode,
// while the screen keeps its size and every other client keeps the desktop's mode.
// GoogleTest comes before Xlib, whose macros (None, Bool) would break it.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/win32.h"
#include "platform/x11/connection/x11_connection.h"
#include "platform/x11/display_modes/display_mode.h"
#include "tests/display_mode/mode_request.h"
#include "harness/screen_reading.h"
#include "harness/weston_session.h"

namespace {

// Joins the first output's mode ids with their sizes, then puts each listed mode through the Win32
// call and reads the result back over two connections to the same server. One connection belongs
// to the layer and must follow the switch; the other belongs to the weston session and must keep
// matching the reading taken before the first switch. DISPLAY therefore has to be set before any
// layer call, and the baseline read before the loop. A final reset must bring the layer's view
// back to that baseline.
struct ListedMode {
    unsigned long id;
    int width, height;
};

// The modes XWAYLAND0 lists, as a client sees them.
std::vector<ListedMode> ListedModes(Display* display) {
    std::vector<ListedMode> modes;
    XRRScreenResources* resources = XRRGetScreenResourcesCurrent(display, DefaultRootWindow(display));
    if (resources == nullptr) return modes;
    // The output info carries only mode ids; widths and heights sit in the screen resources'
    // table, so the loops match the two by id and keep the output's order.
    if (XRROutputInfo* output = XRRGetOutputInfo(display, resources, resources->outputs[0])) {
        for (int i = 0; i < output->nmode; ++i) {
            for (int j = 0; j < resources->nmode; ++j) {
                const XRRModeInfo& info = resources->modes[j];
                if (info.id == output->modes[i]) {
                    modes.push_back({info.id, static_cast<int>(info.width), static_cast<int>(info.height)});
                }
            }
        }
        XRRFreeOutputInfo(output);
    }
    // The entries hold copied numbers, so the list outlives both frees.
    XRRFreeScreenResources(resources);
    return modes;
}

TEST(XwaylandDisplayModeTest, EveryListedModeIsTheLayersOwnAndNobodyElses) {
    std::string why;
    auto weston = vorntest::WestonSession::Start(&why);
    ASSERT_TRUE(weston) << why;
    setenv("DISPLAY", weston->Name().c_str(), 1);  // the layer connects on first use
    Display* others = weston->Connection();
    const screen_reading::Screen desktop = screen_reading::Read(others);
    const std::vector<ListedMode> modes = ListedModes(others);
    // An empty list, which a failed resources query also gives, would let the loop pass without
    // checking anything.
    ASSERT_GT(modes.size(), 2u) << "XWayland lists no modes to emulate";

    for (const ListedMode& mode : modes) {
        const std::string size = std::to_string(mode.width) + "x" + std::to_string(mode.height);
        const LONG result = modetest::SwitchTo(static_cast<DWORD>(mode.width), static_cast<DWORD>(mode.height));
        // Fatal, because after a refused switch the readings below would describe the previous
        // mode.
        ASSERT_EQ(result, DISP_CHANGE_SUCCESSFUL) << size;
        const screen_reading::Screen own = screen_reading::Read(x11::Connection());
        EXPECT_EQ(own.crtcMode, mode.id) << size << ": the layer's connection does not see its mode";
        int width = 0, height = 0;
        // For a 1024x768 mode this must give "1024x768", while the other client's Size() stays at
        // the desktop's.
        x11::CurrentScreenSize(&width, &height);
        EXPECT_EQ(std::to_string(width) + "x" + std::to_string(height), size);
        const screen_reading::Screen seen = screen_reading::Read(others);
        EXPECT_EQ(seen.crtcMode, desktop.crtcMode) << size << ": another client sees the layer's mode";
        EXPECT_EQ(seen.Size(), desktop.Size()) << size << ": the screen was resized";
    }

    // A null mode with zero flags asks Win32 for the default desktop mode, ending the last
    // emulation.
    EXPECT_EQ(ChangeDisplaySettingsW(nullptr, 0), DISP_CHANGE_SUCCESSFUL);
    EXPECT_EQ(screen_reading::Read(x11::Connection()).crtcMode, desktop.crtcMode);
    int width = 0, height = 0;
    x11::CurrentScreenSize(&width, &height);
    EXPECT_EQ(std::to_string(width) + "x" + std::to_string(height), desktop.Size());
    EXPECT_TRUE(screen_reading::GuardiansOf(weston->Name()).empty()) << "a guardian under XWayland";
    EXPECT_EQ(screen_reading::DesktopRecord(others), "") << "a desktop record under XWayland";
}

}  // namespace
