/*
 * Runs Choose over a table of environments and checks which layer comes out, whether the Wayland
 * layer was asked to connect, and what is said. Each ChoiceCase becomes a BuiltLayers whose
 * connectWayland counts its calls and gives the case's answer, so a row fixes both the input and
 * the outcome. A separate test goes through the real variables: it sets them, reads them with
 * ReadEnvironment and hands the result to Choose.
 */
#include "platform/linux/layer_choice.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <ostream>
#include <string>

#include "tests/support/case_name.h"

namespace layer_choice {
namespace {

using vorntest::CaseName;

// The table's rows fill this by position, so a field added or moved here changes what the rows
// mean. The two bools side by side would swap without a compile error.
struct ChoiceCase {
    const char* name;
    Environment environment;
    bool waylandBuilt;
    bool waylandConnects;       // what the stubbed Connect answers
    std::optional<Layer> layer;  // none: the program ends
    bool asksWayland;            // whether the Wayland layer's Connect is called
    std::string said;            // a part of what is said; empty: nothing is
};

// GoogleTest finds this by the argument's type and prints the case's name for a failure instead of
// the struct's bytes.
void PrintTo(const ChoiceCase& choiceCase, std::ostream* out) { *out << choiceCase.name; }

class ChoiceTest : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(ChoiceTest, TakesTheLayerTheEnvironmentAsksFor) {
    const ChoiceCase& expected = GetParam();
    int connects = 0;
    BuiltLayers built;
    built.wayland = expected.waylandBuilt;
    // Counts through references to this test's locals, so it may run only while the test body
    // does, as it does inside Choose.
    built.connectWayland = [&] {
        ++connects;
        return expected.waylandConnects;
    };
    const Choice choice = Choose(expected.environment, built);
    EXPECT_EQ(choice.layer, expected.layer);
    // An exact count: a second attempt to connect fails the case just as a missing one does, also
    // where X11 is taken after the compositor did not answer.
    EXPECT_EQ(connects, expected.asksWayland ? 1 : 0);
    if (expected.said.empty()) {
        EXPECT_EQ(choice.said, "");
    } else {
        // Only a part is matched, so a row must quote enough to tell messages apart.
        // ForcedWaylandWithoutCompositor quotes the full stop and the newline, which the message
        // that goes on with "; trying the X display" does not contain.
        EXPECT_NE(choice.said.find(expected.said), std::string::npos) << choice.said;
        EXPECT_EQ(choice.said.back(), '\n') << "a line of its own";
    }
}

// Names for the table's flags, so that a row reads as `built, !connects, x11, asks`.
constexpr bool built = true;
constexpr bool connects = true;
constexpr bool asks = true;
const std::optional<Layer> x11 = Layer::X11;
const std::optional<Layer> wayland = Layer::Wayland;
const std::optional<Layer> ends = std::nullopt;

// Environment: VORNGL_PLATFORM, WAYLAND_DISPLAY, XDG_SESSION_TYPE.
INSTANTIATE_TEST_SUITE_P(
    Environments, ChoiceTest,
    ::testing::Values(
        // A build without the Wayland layer runs on X11 whatever the session.
        ChoiceCase{"NothingSetX11Only", {"", "", ""}, !built, !connects, x11, !asks, ""},
        ChoiceCase{"WaylandSessionX11Only", {"", "wayland-1", "wayland"}, !built, connects, x11, !asks, ""},
        ChoiceCase{"ForcedX11X11Only", {"x11", "", ""}, !built, !connects, x11, !asks, ""},
        ChoiceCase{"ForcedWaylandX11Only", {"wayland", "wayland-1", ""}, !built, connects, ends, !asks,
                   "VORNGL_PLATFORM=wayland, but this build has no Wayland layer"},
        // With it: Wayland where the session is one and the compositor answers.
        ChoiceCase{"NothingSet", {"", "", ""}, built, connects, x11, !asks, ""},
        ChoiceCase{"X11Session", {"", "", "x11"}, built, connects, x11, !asks, ""},
        ChoiceCase{"WaylandDisplaySet", {"", "wayland-1", ""}, built, connects, wayland, asks, ""},
        ChoiceCase{"WaylandSessionType", {"", "", "wayland"}, built, connects, wayland, asks, ""},
        ChoiceCase{"WaylandDisplayWithoutCompositor", {"", "wayland-1", ""}, built, !connects, x11, asks,
                   "cannot connect to the Wayland display \"wayland-1\"; trying the X display"},
        ChoiceCase{"WaylandSessionTypeWithoutCompositor", {"", "", "wayland"}, built, !connects, x11, asks,
                   "cannot connect to the Wayland display \"wayland-0\"; trying the X display"},
        // Forced: the session is not looked at, and no other layer is tried.
        ChoiceCase{"ForcedX11InAWaylandSession", {"x11", "wayland-1", "wayland"}, built, connects, x11, !asks, ""},
        ChoiceCase{"ForcedWayland", {"wayland", "", ""}, built, connects, wayland, asks, ""},
        ChoiceCase{"ForcedWaylandWithoutCompositor", {"wayland", "wayland-1", "wayland"}, built, !connects, wayland,
                   asks, "cannot connect to the Wayland display \"wayland-1\".\n"},
        ChoiceCase{"ForcedUnknown", {"gtk", "wayland-1", ""}, built, connects, ends, !asks,
                   "VORNGL_PLATFORM=gtk names no platform; this build has x11 and wayland."},
        ChoiceCase{"ForcedUnknownX11Only", {"X11", "", ""}, !built, connects, ends, !asks,
                   "VORNGL_PLATFORM=X11 names no platform; this build has x11."}),
    CaseName());

// An empty variable counts as an unset one, as for DISPLAY.
TEST(ChoiceEnvironmentTest, ReadsTheThreeVariablesAndAnEmptyOneAsUnset) {
    // Three different values, so that two variables mixed up in the reading would show.
    setenv("VORNGL_PLATFORM", "wayland", 1);
    setenv("WAYLAND_DISPLAY", "wayland-7", 1);
    setenv("XDG_SESSION_TYPE", "tty", 1);
    Environment read = ReadEnvironment();
    EXPECT_EQ(read.forcedPlatform, "wayland");
    EXPECT_EQ(read.waylandDisplay, "wayland-7");
    EXPECT_EQ(read.sessionType, "tty");

    // One variable set but empty, two unset: both kinds must read as an empty string.
    setenv("VORNGL_PLATFORM", "", 1);
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("XDG_SESSION_TYPE");
    read = ReadEnvironment();
    EXPECT_EQ(read.forcedPlatform, "");
    EXPECT_EQ(read.waylandDisplay, "");
    EXPECT_EQ(read.sessionType, "");
    // The stub would connect, yet X11 is expected: with all three variables empty nothing points
    // to a Wayland session.
    BuiltLayers withWayland;
    withWayland.wayland = true;
    withWayland.connectWayland = [] { return true; };
    EXPECT_EQ(Choose(read, withWayland).layer, std::optional<Layer>(Layer::X11));
}

}  // namespace
}  // namespace layer_choice
