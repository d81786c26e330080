// Fullscreen on an Xorg with the dummy driver and two lit outputs side by side:
// the switch takes the program's monitor alone, the window covers exactly that
// monitor, the other keeps its mode and place, and the desktop comes back whole
// however the program ends.
// GoogleTest comes before Xlib, whose macros (None, Bool) would break it.
#include "tests/support/program_session.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>
#include <signal.h>

#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "harness/pixels.h"
#include "harness/screen_reading.h"
#include "tests/support/case_name.h"
#include "tests/support/scene_colour.h"

namespace {

using vorntest::Milliseconds;

struct Area {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const Area& other) const {
        return x == other.x && y == other.y && width == other.width && height == other.height;
    }
};

std::ostream& operator<<(std::ostream& out, const Area& area) {
    return out << area.width << 'x' << area.height << '+' << area.x << '+' << area.y;
}

// Every lit output's CRTC, by the output's name.
std::map<std::string, Area> LitOutputs(Display* display) {
    std::map<std::string, Area> lit;
    const Window root = DefaultRootWindow(display);
    XRRScreenResources* resources = XRRGetScreenResourcesCurrent(display, root);
    if (resources == nullptr) return lit;
    for (int i = 0; i < resources->noutput; ++i) {
        XRROutputInfo* output = XRRGetOutputInfo(display, resources, resources->outputs[i]);
        if (output == nullptr) continue;
        if (output->crtc != None) {
            if (XRRCrtcInfo* crtc = XRRGetCrtcInfo(display, resources, output->crtc)) {
                if (crtc->mode != None) {
                    lit[output->name] = Area{crtc->x, crtc->y, static_cast<int>(crtc->width),
                                             static_cast<int>(crtc->height)};
                }
                XRRFreeCrtcInfo(crtc);
            }
        }
        XRRFreeOutputInfo(output);
    }
    XRRFreeScreenResources(resources);
    return lit;
}

// Two outputs of 1920x1080 side by side; `primary` is the one the program takes.
struct Arrangement {
    const char* name;
    const char* primary;
    const char* other;
    int primaryX;  // the other lies at the primary's other side
};

void PrintTo(const Arrangement& arrangement, std::ostream* out) { *out << arrangement.name; }

class TwoMonitorsTest : public vorntest::ProgramSession, public ::testing::WithParamInterface<Arrangement> {
protected:
    TwoMonitorsTest() { countFrames_ = false; }

    // Lights the second output beside the first, as `xrandr` would for a user.
    void Arrange() {
        const Arrangement& arrangement = GetParam();
        for (const char* mode : {"1920x1080", "1024x768", "640x480"}) {
            ASSERT_EQ(server_->Run(std::string("xrandr --addmode DUMMY1 ") + mode), 0);
        }
        const int otherX = arrangement.primaryX == 0 ? 1920 : 0;
        ASSERT_EQ(server_->Run(std::string("xrandr --fb 3840x1080 --output ") + arrangement.primary +
                               " --mode 1920x1080 --primary --pos " + std::to_string(arrangement.primaryX) +
                               "x0 --output " + arrangement.other + " --mode 1920x1080 --pos " +
                               std::to_string(otherX) + "x0"),
                  0);
        desktop_ = LitOutputs(display_);
        ASSERT_EQ(desktop_.size(), 2u);
        ASSERT_EQ(Primary(desktop_), (Area{arrangement.primaryX, 0, 1920, 1080}));
        ASSERT_EQ(ScreenSize(), "3840x1080");
    }

    static Area Primary(const std::map<std::string, Area>& lit) { return lit.at(GetParam().primary); }
    static Area Other(const std::map<std::string, Area>& lit) { return lit.at(GetParam().other); }

    bool DesktopBack() {
        return vorntest::WaitUntil([&] { return LitOutputs(display_) == desktop_ && ScreenSize() == "3840x1080"; },
                                   Milliseconds(5000));
    }

    // The primary's CRTC at `width`x`height` where it was, the other untouched, the
    // screen just large enough for both.
    void ExpectPrimarySwitchedTo(int width, int height) {
        const std::map<std::string, Area> lit = LitOutputs(display_);
        ASSERT_EQ(lit.size(), 2u);
        const Area primary = Primary(lit);
        EXPECT_EQ(primary, (Area{GetParam().primaryX, 0, width, height}));
        EXPECT_EQ(Other(lit), Other(desktop_));
        const int right = std::max(primary.x + primary.width, Other(lit).x + Other(lit).width);
        EXPECT_EQ(ScreenSize(), std::to_string(right) + "x1080");
    }

    // The window lies exactly over the switched CRTC, and that monitor shows it.
    bool CoversPrimary(Window window, int width, int height) {
        const Area primary{GetParam().primaryX, 0, width, height};
        const vorntest::Geometry geometry = vorntest::WindowGeometry(display_, window);
        if (!(Area{geometry.x, geometry.y, geometry.width, geometry.height} == primary)) return false;
        const int right = primary.x + width - 1, bottom = height - 1;
        const std::vector<vorntest::Pixel> seen = vorntest::ReadPixels(
            display_, DefaultRootWindow(display_),
            {{primary.x, 0}, {right, 0}, {primary.x, bottom}, {right, bottom}, {primary.x + width / 2, height / 2}});
        return seen.size() == 5 && std::all_of(seen.begin(), seen.end(), [](const vorntest::Pixel& pixel) {
                   return vorntest::IsSceneColour(pixel);
               });
    }

    bool OnPrimary(Window window) {
        const vorntest::Geometry geometry = vorntest::WindowGeometry(display_, window);
        const int centreX = geometry.x + geometry.width / 2;
        return centreX >= GetParam().primaryX && centreX < GetParam().primaryX + 1920;
    }

    // "y" to the start-up question; the window once viewable. The screen keeps
    // room for the other monitor, so it is not the mode's size.
    Window OpenFullScreenOnTwo() {
        if (!Answer("Start FullScreen", "y")) return 0;
        const Window window = WaitForNewWindow(0);
        EXPECT_NE(window, 0u) << program_->Stderr();
        return window;
    }

    std::map<std::string, Area> desktop_;
};

TEST_P(TwoMonitorsTest, FullScreenTakesThePrimaryMonitorAloneAndEveryWayBackRestoresBoth) {
    StartServer(vorntest::ServerKind::XorgDummy, true);
    Arrange();
    StartProgram();
    const Window fullScreen = OpenFullScreenOnTwo();
    ASSERT_NE(fullScreen, 0u);
    ExpectPrimarySwitchedTo(1024, 768);
    EXPECT_TRUE(vorntest::WaitUntil([&] { return CoversPrimary(fullScreen, 1024, 768); }, Milliseconds(5000)))
        << "the window is not over the switched monitor";
    vorntest::SaveScreenshot(display_, 0,
                             vorntest::ArtifactDirectory() + "/two-monitors-" + GetParam().name + "-1024x768.png");

    const Window windowed = Toggle(fullScreen);
    ASSERT_NE(windowed, 0u) << program_->Stderr();
    EXPECT_TRUE(DesktopBack()) << "F1 to a window left the outputs switched";
    EXPECT_TRUE(SizeBecomes(windowed, 640, 480));
    EXPECT_TRUE(OnPrimary(windowed)) << "the window left the program's monitor";

    const Window small = Toggle(windowed);
    ASSERT_NE(small, 0u) << program_->Stderr();
    EXPECT_TRUE(vorntest::WaitUntil([&] { return Primary(LitOutputs(display_)).width == 640; }, Milliseconds(5000)));
    ExpectPrimarySwitchedTo(640, 480);
    EXPECT_TRUE(vorntest::WaitUntil([&] { return CoversPrimary(small, 640, 480); }, Milliseconds(5000)))
        << "the window is not over the switched monitor";

    EXPECT_TRUE(EscapeEndsWithStatusZero(small)) << program_->Stderr();
    EXPECT_TRUE(DesktopBack()) << "Escape left the outputs switched";
}

TEST_P(TwoMonitorsTest, TheGuardianRestoresBothOutputsAfterSigkill) {
    StartServer(vorntest::ServerKind::XorgDummy, true);
    Arrange();
    StartProgram();
    const Window fullScreen = OpenFullScreenOnTwo();
    ASSERT_NE(fullScreen, 0u);
    ExpectPrimarySwitchedTo(1024, 768);
    ASSERT_TRUE(vorntest::WaitUntil([&] { return screen_reading::GuardiansOf(server_->Name()).size() == 1; },
                                    Milliseconds(5000)));
    program_->Signal(SIGKILL);
    ASSERT_TRUE(program_->WaitForExit(Milliseconds(10000)).has_value());
    EXPECT_TRUE(DesktopBack()) << "the guardian left the outputs switched";
}

INSTANTIATE_TEST_SUITE_P(Arrangements, TwoMonitorsTest,
                         ::testing::Values(Arrangement{"PrimaryLeft", "DUMMY0", "DUMMY1", 0},
                                           Arrangement{"PrimaryRight", "DUMMY0", "DUMMY1", 1920},
                                           Arrangement{"PrimaryOnTheSecondOutput", "DUMMY1", "DUMMY0", 1920}),
                         vorntest::CaseName());

}  // namespace
