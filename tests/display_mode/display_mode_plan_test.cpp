// The mode choice, the screen size and the order of XRandR requests, checked
// against a fake server that refuses what a real one refuses.
#include "platform/decisions/desktop_record_format.h"
#include "platform/decisions/display_mode_plan.h"
#include "tests/support/case_name.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace decisions {
namespace {

// The three fields a request can name. A case that leaves one out checks that the matching number
// in the request is ignored, however odd it is.
constexpr DWORD allFields = DM_PELSWIDTH | DM_PELSHEIGHT | DM_BITSPERPEL;

// Each mode reads id, width, height, refresh rate, preferred, interlaced. The two 1024x768 modes
// differ only in id and refresh rate, so a choice between them shows how ties in size are broken.
// The current size is that of mode 0x50, which makes a request for 1920x1080 need no switch.
OutputSituation DummyOutput() {
    OutputSituation output;
    output.modes = {{0x50, 1920, 1080, 60.0, true, false},
                    {0x51, 1024, 768, 60.0, false, false},
                    {0x52, 1024, 768, 75.0, false, false},
                    {0x53, 640, 480, 59.9, false, false}};
    output.currentWidth = 1920;
    output.currentHeight = 1080;
    output.screenDepth = 24;
    return output;
}

// One request and the answer expected to it. `mode` counts only when the verdict is Switch; the
// other cases write 0 there and it is not compared.
struct ChoiceCase {
    const char* name;
    ModeRequest request;
    int screenDepth;
    Verdict verdict;
    ModeId mode;
};

// GoogleTest finds PrintTo by argument-dependent lookup, so it has to stay in the namespace of the
// type it prints. Without it a failure would show the parameter as raw bytes.
void PrintTo(const ChoiceCase& choice, std::ostream* out) { *out << choice.name; }

class ModeChoiceTest : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(ModeChoiceTest, AnswersTheRequest) {
    const ChoiceCase& c = GetParam();
    OutputSituation output = DummyOutput();
    // The depth is the one thing about the output that varies between cases; modes and current
    // size stay those of DummyOutput.
    output.screenDepth = c.screenDepth;
    const ModeChoice choice = ChooseMode(c.request, output);
    EXPECT_EQ(choice.verdict, c.verdict);
    // A refused or needless switch has no mode to speak of, so the id is left unchecked for those
    // verdicts.
    if (c.verdict == Verdict::Switch) {
        EXPECT_EQ(choice.mode, c.mode);
    }
}

// A size must match a mode exactly, and a field not named keeps its current value:
// HeightKeptWithoutItsField asks for width 1024 and keeps height 1080, and no mode is 1024x1080,
// so it is BadMode although 1024x768 exists. On the 24-bit screen depths 16 and 32 are taken,
// while 24 itself is refused; on a 16-bit screen 32 is refused and 16 taken. A bad depth is
// refused only when its field is named.
INSTANTIATE_TEST_SUITE_P(
    Requests, ModeChoiceTest,
    ::testing::Values(
        ChoiceCase{"ExactSizeFastestRefresh", {allFields, 1024, 768, 32}, 24, Verdict::Switch, 0x52},
        ChoiceCase{"SmallestMode", {allFields, 640, 480, 16}, 24, Verdict::Switch, 0x53},
        ChoiceCase{"SizeNotOffered", {allFields, 800, 600, 32}, 24, Verdict::BadMode, 0},
        ChoiceCase{"TransposedSizeNotOffered", {allFields, 768, 1024, 32}, 24, Verdict::BadMode, 0},
        ChoiceCase{"CurrentSizeNeedsNoSwitch", {allFields, 1920, 1080, 32}, 24, Verdict::AlreadyInEffect, 0},
        ChoiceCase{"Depth24Refused", {allFields, 640, 480, 24}, 24, Verdict::BadMode, 0},
        ChoiceCase{"Depth8Refused", {allFields, 640, 480, 8}, 24, Verdict::BadMode, 0},
        ChoiceCase{"Depth15Refused", {allFields, 640, 480, 15}, 24, Verdict::BadMode, 0},
        ChoiceCase{"Depth0Refused", {allFields, 640, 480, 0}, 24, Verdict::BadMode, 0},
        ChoiceCase{"Depth64Refused", {allFields, 640, 480, 64}, 24, Verdict::BadMode, 0},
        ChoiceCase{"Depth32OnShallowScreenRefused", {allFields, 640, 480, 32}, 16, Verdict::BadMode, 0},
        ChoiceCase{"ScreenDepthItselfAccepted", {allFields, 640, 480, 16}, 16, Verdict::Switch, 0x53},
        ChoiceCase{"BadDepthIgnoredWithoutItsField", {DM_PELSWIDTH | DM_PELSHEIGHT, 640, 480, 8}, 24,
                   Verdict::Switch, 0x53},
        ChoiceCase{"SizeIgnoredWithoutItsFields", {DM_BITSPERPEL, 640, 480, 32}, 24, Verdict::AlreadyInEffect, 0},
        ChoiceCase{"HeightKeptWithoutItsField", {DM_PELSWIDTH, 1024, 768, 0}, 24, Verdict::BadMode, 0},
        ChoiceCase{"NoFieldsAtAll", {0, 640, 480, 8}, 24, Verdict::AlreadyInEffect, 0},
        ChoiceCase{"HugeWidth", {allFields, 0x7FFFFFFF, 480, 32}, 24, Verdict::BadMode, 0}),
    vorntest::CaseName());

// With an empty mode list the answer must come from the current size alone: asking for it succeeds
// without a switch, and another size is refused rather than attempted.
TEST(ModeChoice, OnlyTheCurrentSizeWhereTheOutputCannotSwitch) {
    OutputSituation fixed;  // XRandR missing or without a CRTC: no modes known
    fixed.currentWidth = 1920;
    fixed.currentHeight = 1080;
    fixed.screenDepth = 24;
    EXPECT_EQ(ChooseMode({allFields, 1920, 1080, 32}, fixed).verdict, Verdict::AlreadyInEffect);
    EXPECT_EQ(ChooseMode({allFields, 1024, 768, 32}, fixed).verdict, Verdict::BadMode);
}

// Four modes of one size, so only the tie-breaking rules can tell them apart. Each step removes
// the reason the last winner won.
TEST(ModeChoice, PrefersThePreferredModeThenProgressiveScanThenRefresh) {
    OutputSituation output = DummyOutput();
    // Mode 1 has the highest refresh rate but is interlaced, and mode 4 has the lowest but is
    // preferred, so a choice by refresh rate alone would fail both of the first two checks.
    output.modes = {{1, 800, 600, 85.0, false, true},
                    {2, 800, 600, 56.0, false, false},
                    {3, 800, 600, 72.0, false, false},
                    {4, 800, 600, 50.0, true, false}};
    EXPECT_EQ(ChooseMode({allFields, 800, 600, 32}, output).mode, 4u);
    // Without the preferred flag, the progressive modes compete at 56, 72 and 50 Hz. Mode 3 wins
    // with 72, and the 85 Hz of interlaced mode 1 must not beat it.
    output.modes[3].preferred = false;
    EXPECT_EQ(ChooseMode({allFields, 800, 600, 32}, output).mode, 3u);
    // Everything after the first element goes, leaving interlaced mode 1 as the sole mode of that
    // size; it is still chosen rather than the request being refused.
    output.modes.erase(output.modes.begin() + 1, output.modes.end());
    EXPECT_EQ(ChooseMode({allFields, 800, 600, 32}, output).mode, 1u);  // interlaced only as a last resort
}

TEST(ModeRequest, ReadsTheNamedFieldsOfTheDeviceMode) {
    DEVMODEW mode = {};
    mode.dmFields = allFields;
    mode.dmPelsWidth = 0xFFFFFFFFu;  // beyond int: must not wrap to a negative size
    mode.dmPelsHeight = 480;
    mode.dmBitsPerPel = 16;
    const ModeRequest request = RequestFrom(mode);
    EXPECT_EQ(request.fields, allFields);
    // Converted straight to a 32-bit int, 0xFFFFFFFF would become -1. The exact value is left
    // open; it just has to stay positive, so that it is compared with the modes as a huge width.
    EXPECT_GT(request.width, 0);
    EXPECT_EQ(request.height, 480);
    EXPECT_EQ(request.bitsPerPixel, 16);
}

// With no other outputs the screen shrinks to the switched CRTC's rectangle. The millimetres scale
// with the pixels and are rounded to the nearest: 508 * 1024 / 1920 is 270.9, giving 271, and 285
// * 768 / 1080 is 202.7, giving 203. Truncation would give 270 and 202.
TEST(ScreenSize, FollowsTheSwitchedCrtcAndKeepsThePixelDensity) {
    const ScreenSize desktop{1920, 1080, 508, 285};
    const ScreenSize alone = ScreenSizeHolding({0, 0, 1024, 768}, {}, desktop);
    EXPECT_EQ(alone.width, 1024);
    EXPECT_EQ(alone.height, 768);
    EXPECT_EQ(alone.widthMm, 271);  // 508 * 1024 / 1920
    EXPECT_EQ(alone.heightMm, 203);
}

// The other output starts at x 1920 and is 1920 wide, so the screen must still reach 3840 although
// the switched one now ends at 640. The height is the larger of 480 and 1080.
TEST(ScreenSize, StillHoldsTheOtherOutputs) {
    const ScreenSize desktop{3840, 1080, 1016, 285};
    const ScreenSize size = ScreenSizeHolding({0, 0, 640, 480}, {{1920, 0, 1920, 1080}}, desktop);
    EXPECT_EQ(size.width, 3840);
    EXPECT_EQ(size.height, 1080);
}

// A desktop of 0 mm gives no density to scale by. At 96 dots per inch 960 pixels are 10 inches, or
// 254 mm, and 480 pixels are 127 mm.
TEST(ScreenSize, AssumesNinetySixDotsPerInchWhenNoSizeIsKnown) {
    const ScreenSize size = ScreenSizeHolding({0, 0, 960, 480}, {}, ScreenSize{1920, 1080, 0, 0});
    EXPECT_EQ(size.widthMm, 254);
    EXPECT_EQ(size.heightMm, 127);
}

// A server that, like XRandR, refuses a screen that does not hold the CRTC and a
// CRTC that sticks out of the screen; it can also be told to refuse the nth request.
class FakeServer : public ScreenConfigurator {
public:
    // The server starts out in the given configuration. `modeSizes` must list the starting mode
    // and every mode a test sets, since Holds looks them up with at(), which throws for an unknown
    // id.
    FakeServer(const Configuration& start, std::map<ModeId, std::pair<int, int>> modeSizes)
        : screen_(start.screen), crtc_(start.crtc), modeSizes_(std::move(modeSizes)) {}

    bool SetScreenSize(const ScreenSize& size) override {
        // The request is logged before it is judged, so refused requests appear in `calls` too,
        // and RefuseThisOne can take the last entry as the current one.
        calls.push_back("size " + std::to_string(size.width) + "x" + std::to_string(size.height));
        // The new size is tested against the CRTC as it is set now. This is what forces a
        // shrinking switch to change the CRTC first.
        if (RefuseThisOne() || !Holds(size, crtc_)) return false;
        screen_ = size;
        return true;
    }
    bool SetCrtc(const CrtcSetting& setting) override {
        calls.push_back("crtc " + std::to_string(setting.mode));
        // The mirror of the check in SetScreenSize: the new setting is tested against the present
        // screen, so a growing switch has to enlarge the screen first. A refusal leaves the state
        // as it was.
        if (RefuseThisOne() || !Holds(screen_, setting)) return false;
        crtc_ = setting;
        return true;
    }

    std::vector<std::string> calls;
    // Counted from 0. The default -1 matches no request, because at least one call is logged by
    // the time it is compared.
    int refuseRequest = -1;  // index into calls
    ScreenSize screen_;
    CrtcSetting crtc_;

private:
    bool RefuseThisOne() const { return static_cast<int>(calls.size()) - 1 == refuseRequest; }
    // A CRTC that ends exactly at the screen's edge fits: 1024x768 at 0,0 is held by a 1024x768
    // screen, but not by one a pixel narrower.
    bool Holds(const ScreenSize& size, const CrtcSetting& crtc) const {
        const auto& mode = modeSizes_.at(crtc.mode);
        return crtc.x + mode.first <= size.width && crtc.y + mode.second <= size.height;
    }
    std::map<ModeId, std::pair<int, int>> modeSizes_;
};

// Modes 1, 2 and 3 shrink in both directions, while mode 4 is wider but shorter than mode 2.
// Between 2 and 4 neither screen size holds both modes, so those switches need a size in between.
const std::map<ModeId, std::pair<int, int>> fakeModes = {
    {1, {1920, 1080}}, {2, {1024, 768}}, {3, {640, 480}}, {4, {2560, 720}}};

// A whole configuration whose screen is exactly as large as its mode, at a quarter of a millimetre
// per pixel: mode 2 gives 1024x768 and 256x192 mm. `others` is left alone, so these switches
// concern a single CRTC.
Configuration At(ModeId mode) {
    Configuration configuration;
    const auto& size = fakeModes.at(mode);
    configuration.screen = {size.first, size.second, size.first / 4, size.second / 4};
    configuration.crtc.crtc = 0x40;
    configuration.crtc.mode = mode;
    configuration.crtc.outputs = {0x4e};
    return configuration;
}

// `calls` is the full list of requests in the order expected, so an extra or needless request
// fails the case as much as a missing one.
struct MoveCase {
    const char* name;
    ModeId from, to;
    std::vector<std::string> calls;
};

void PrintTo(const MoveCase& move, std::ostream* out) { *out << move.name; }

class MoveTest : public ::testing::TestWithParam<MoveCase> {};

TEST_P(MoveTest, NeverLetsTheCrtcStickOutOfTheScreen) {
    const MoveCase& c = GetParam();
    // The server must start in the same configuration that is passed as the present one; otherwise
    // its refusals would not match what the switch believes.
    FakeServer server(At(c.from), fakeModes);
    EXPECT_EQ(SwitchConfiguration(server, At(c.from), At(c.to)), DISP_CHANGE_SUCCESSFUL);
    EXPECT_EQ(server.calls, c.calls);
    EXPECT_EQ(server.crtc_.mode, c.to);
    EXPECT_EQ(server.screen_.width, At(c.to).screen.width);
    EXPECT_EQ(server.screen_.height, At(c.to).screen.height);
    // The millimetres must come from the target configuration, also when a size in between was set
    // on the way.
    EXPECT_EQ(server.screen_.widthMm, At(c.to).screen.widthMm);
}

// Shrinking sets the CRTC first and growing sets the size first, as the other order would be
// refused. From 2 to 4 the screen first becomes the larger of each side, max(1024, 2560) by
// max(768, 720) = 2560x768, which holds both modes; after the CRTC has moved it is trimmed to
// 2560x720. Equal configurations send no request at all.
INSTANTIATE_TEST_SUITE_P(
    Switches, MoveTest,
    ::testing::Values(MoveCase{"Shrinking", 1, 2, {"crtc 2", "size 1024x768"}},
                      MoveCase{"Growing", 3, 1, {"size 1920x1080", "crtc 1"}},
                      MoveCase{"WiderButShorter", 2, 4, {"size 2560x768", "crtc 4", "size 2560x720"}},
                      MoveCase{"NarrowerButTaller", 4, 2, {"size 2560x768", "crtc 2", "size 1024x768"}},
                      MoveCase{"NothingToDo", 2, 2, {}}),
    vorntest::CaseName());

// `refuseRequest` is the index of the one request refused, and `calls` includes that request and
// then the ones that undo the earlier steps.
struct FailureCase {
    const char* name;
    ModeId from, to;
    int refuseRequest;
    std::vector<std::string> calls;
};

void PrintTo(const FailureCase& failure, std::ostream* out) { *out << failure.name; }

class FailedSwitchTest : public ::testing::TestWithParam<FailureCase> {};

TEST_P(FailedSwitchTest, UndoesWhatWasDone) {
    const FailureCase& c = GetParam();
    FakeServer server(At(c.from), fakeModes);
    server.refuseRequest = c.refuseRequest;
    EXPECT_EQ(SwitchConfiguration(server, At(c.from), At(c.to)), DISP_CHANGE_FAILED);
    EXPECT_EQ(server.calls, c.calls);
    // A failed switch must leave the server where it began, not merely report the failure.
    EXPECT_EQ(server.crtc_, At(c.from).crtc);
    EXPECT_EQ(server.screen_.width, At(c.from).screen.width);
    EXPECT_EQ(server.screen_.height, At(c.from).screen.height);
}

// When request 0 is refused nothing has changed, so nothing follows it. Otherwise the steps that
// succeeded are undone in reverse: in the mixed case the CRTC goes back to mode 2 before the
// screen returns to 1024x768, since a screen that size would be refused while the 2560 wide mode
// is still set. The undoing requests have later indices, so the fake server does not refuse them
// on purpose.
INSTANTIATE_TEST_SUITE_P(
    Refusals, FailedSwitchTest,
    ::testing::Values(FailureCase{"ShrinkRefusedAtTheCrtc", 1, 2, 0, {"crtc 2"}},
                      FailureCase{"ShrinkRefusedAtTheSize", 1, 2, 1, {"crtc 2", "size 1024x768", "crtc 1"}},
                      FailureCase{"GrowRefusedAtTheSize", 3, 1, 0, {"size 1920x1080"}},
                      FailureCase{"GrowRefusedAtTheCrtc", 3, 1, 1, {"size 1920x1080", "crtc 1", "size 640x480"}},
                      FailureCase{"MixedRefusedAtTheLastSize",
                                  2,
                                  4,
                                  2,
                                  {"size 2560x768", "crtc 4", "size 2560x720", "crtc 2", "size 1024x768"}}),
    vorntest::CaseName());

// Position, rotation and a second output are set away from what At gives, so that a field dropped
// or put in the wrong place on the way through the text is noticed.
TEST(ConfigurationText, RoundTrips) {
    Configuration configuration = At(2);
    configuration.crtc.x = 1920;
    configuration.crtc.y = 12;
    configuration.crtc.rotation = 2;
    configuration.crtc.outputs = {0x4e, 0x51};
    const auto parsed = ParseConfiguration(FormatConfiguration(configuration));
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->crtc, configuration.crtc);
    EXPECT_EQ(parsed->screen.width, 1024);
    EXPECT_EQ(parsed->screen.height, 768);
    EXPECT_EQ(parsed->screen.widthMm, 256);
    EXPECT_EQ(parsed->screen.heightMm, 192);
    EXPECT_TRUE(parsed->others.empty());
}

// The CRTCs a switch leaves alone travel with the switched one, in their order.
TEST(ConfigurationText, RoundTripsEveryLitCrtc) {
    // The CRTCs have one, one and two outputs, so the reader has to use each one's own output
    // count to find where the next begins.
    Configuration configuration = At(2);
    configuration.screen.width = 2944;
    CrtcSetting left;
    left.crtc = 0x41;
    left.mode = 1;
    left.outputs = {0x4f};
    // Copied from `left`, so mode 1 is shared and the CRTC id, y, rotation and outputs tell the
    // two apart; reading them back in swapped order would fail.
    CrtcSetting turned = left;
    turned.crtc = 0x42;
    turned.y = 1080;
    turned.rotation = 2;
    turned.outputs = {0x50, 0x52};
    configuration.others = {left, turned};
    const auto parsed = ParseConfiguration(FormatConfiguration(configuration));
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->crtc, configuration.crtc);
    ASSERT_EQ(parsed->others.size(), 2u);
    EXPECT_EQ(parsed->others[0], left);
    EXPECT_EQ(parsed->others[1], turned);
    EXPECT_EQ(parsed->screen.width, 2944);
}

// Putting back a desktop of two CRTCs sets each one that differs, and no other.
TEST(ConfigurationMove, PutsBackEveryCrtcThatDiffersAndLeavesTheRest) {
    // Grants every request, unlike FakeServer, and logs the CRTC's id along with the mode, because
    // this test is about which CRTC is set rather than about refusals.
    struct Recorder : ScreenConfigurator {
        std::vector<std::string> calls;
        bool SetScreenSize(const ScreenSize& size) override {
            calls.push_back("size " + std::to_string(size.width) + "x" + std::to_string(size.height));
            return true;
        }
        bool SetCrtc(const CrtcSetting& setting) override {
            calls.push_back("crtc " + std::to_string(setting.crtc) + " mode " + std::to_string(setting.mode));
            return true;
        }
    };
    Configuration desktop = At(1);
    desktop.screen.width = 3840;
    CrtcSetting second;
    second.crtc = 0x41;
    second.mode = 1;
    second.x = 1920;
    second.outputs = {0x4f};
    CrtcSetting third = second;
    third.crtc = 0x42;
    third.y = 1080;
    desktop.others = {second, third};
    desktop.screen.height = 2160;
    // `now` starts as a copy of the desktop and then differs in two modes only. The screen size is
    // equal in both, so no size request is expected, and CRTC 0x42 must not be touched.
    Configuration now = desktop;
    now.crtc.mode = 2;
    now.others[0].mode = 3;  // another program's switch of the second monitor
    Recorder server;
    ASSERT_TRUE(MoveToConfiguration(server, now, desktop));
    // The ids are logged in decimal: 64 is 0x40, the switched CRTC, and 65 is 0x41, the first of
    // the others.
    EXPECT_EQ(server.calls, (std::vector<std::string>{"crtc 64 mode 1", "crtc 65 mode 1"}));
    // MoveToConfiguration also brings `now` up to date with what it has set, so the caller's idea
    // of the present state stays true.
    EXPECT_EQ(now.others[0], second);
}

TEST(ConfigurationText, RefusesWhatIsNotAWholeConfiguration) {
    const char* garbled[] = {
        "",
        "1920 1080 508 285 64 94 0 0 1",             // no output count
        "1920 1080 508 285 64 94 0 0 1 2 78",        // one output short
        "1920 1080 508 285 64 94 0 0 1 1 78 extra",  // trailing words
        "1920 1080 508 285 64 94 0 0 1 1 78 65 94",  // a second CRTC cut short
        "0 1080 508 285 64 94 0 0 1 1 78",           // empty screen
        "1920 1080 508 285 64 94 0 0 1 999999 78",   // absurd count
        "1920 x 508 285 64 94 0 0 1 1 78",
    };
    for (const char* text : garbled) {
        EXPECT_FALSE(ParseConfiguration(text).has_value()) << '"' << text << '"';
    }
    // The same numbers in a whole text are accepted, which shows that the refusals above come from
    // the damage and not from the values.
    EXPECT_TRUE(ParseConfiguration("1920 1080 508 285 64 94 0 0 1 1 78").has_value());
}

// --- The desktop record's owners ------------------------------------------------

const char desktopText[] = "1920 1080 508 285 64 94 0 0 1 1 78";

// The start time is 1000 plus the process id, so expected texts can be worked out by hand: program
// 4242 starts at 5242. The liveness check in LeftBehindTest relies on the same rule.
RecordOwner Owner(const char* host, long program, long guardian) {
    return RecordOwner{host, ProcessStamp{program, 1000ULL + program}, ProcessStamp{guardian, 1000ULL + guardian}};
}

TEST(DesktopRecordText, RoundTripsWithItsOwners) {
    DesktopRecord record;
    record.desktop = *ParseConfiguration(desktopText);
    record.owners = {Owner("vm", 4242, 4243), Owner("vm", 5000, 5001)};
    const std::string text = FormatDesktopRecord(record);
    // Each stamp is written as process id, then start time, and owners follow the configuration in
    // the order they hold in the record, each introduced by a semicolon.
    EXPECT_EQ(text, std::string(desktopText) +
                        "; owner vm program 4242 5242 guardian 4243 5243; owner vm program 5000 6000 guardian 5001 6001");
    const auto parsed = ParseDesktopRecord(text);
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(FormatConfiguration(parsed->desktop), desktopText);
    ASSERT_EQ(parsed->owners.size(), 2u);
    EXPECT_EQ(parsed->owners[1].host, "vm");
    EXPECT_EQ(parsed->owners[1].program, (ProcessStamp{5000, 6000}));
    EXPECT_EQ(parsed->owners[1].guardian, (ProcessStamp{5001, 6001}));
}

// The owners are optional, but a semicolon promises one: this text passes without any, while the
// same text ending in ";" is refused below.
TEST(DesktopRecordText, AConfigurationAloneIsARecordWithoutOwners) {
    const auto parsed = ParseDesktopRecord(desktopText);
    ASSERT_TRUE(parsed.has_value());
    EXPECT_TRUE(parsed->owners.empty());
}

// One bad owner spoils the whole record; it is not read as a configuration with that owner
// skipped. In the last text the owner is whole but the configuration lacks its output count, and
// that is refused as well.
TEST(DesktopRecordText, RefusesWhatIsNotAWholeRecord) {
    const std::string desktop = desktopText;
    const std::string garbled[] = {
        desktop + ";",
        desktop + "; owner vm program 4242 5242 guardian 4243",           // a start time short
        desktop + "; owner vm program 4242 5242 guardian 4243 5243 more",  // trailing words
        desktop + "; owner vm guardian 4243 5243 program 4242 5242",       // out of order
        desktop + "; owner vm program 0 5242 guardian 4243 5243",          // no process
        desktop + "; owner vm program -4 5242 guardian 4243 5243",
        desktop + "; the program was here",
        "1920 1080 508 285 64 94 0 0 1; owner vm program 4242 5242 guardian 4243 5243",
    };
    for (const std::string& text : garbled) {
        EXPECT_FALSE(ParseDesktopRecord(text).has_value()) << '"' << text << '"';
    }
}

// Spaces separate the words of an owner and semicolons separate owners, so either inside a host
// name would break the record up. Both become underscores, and the text can be read back.
TEST(DesktopRecordText, AHostNameIsWrittenAsOneWord) {
    DesktopRecord record;
    record.desktop = *ParseConfiguration(desktopText);
    KeepOwner(record, Owner("my host;x", 10, 11));
    const auto parsed = ParseDesktopRecord(FormatDesktopRecord(record));
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->owners.at(0).host, "my_host_x");
}

TEST(DesktopRecordOwners, AProgramKeepsOneEntryWithItsGuardianNow) {
    DesktopRecord record;
    KeepOwner(record, Owner("vm", 10, 11));
    KeepOwner(record, Owner("vm", 20, 21));
    // The program's stamp is the same as in the first entry, so that entry's guardian is replaced
    // in place: still two owners, in the same order, and the first now has guardian 12 with start
    // 1012.
    KeepOwner(record, Owner("vm", 10, 12));  // its guardian was killed and replaced
    ASSERT_EQ(record.owners.size(), 2u);
    EXPECT_EQ(record.owners[0].guardian, (ProcessStamp{12, 1012}));
    EXPECT_EQ(record.owners[1].program, (ProcessStamp{20, 1020}));
}

// `living` holds process ids only; the test supplies the start times by the rule in Owner.
struct LeftBehindCase {
    const char* name;
    std::vector<RecordOwner> owners;
    std::vector<long> living;  // the processes that run on "vm"
    bool leftBehind;
};

void PrintTo(const LeftBehindCase& c, std::ostream* out) { *out << c.name; }

class LeftBehindTest : public ::testing::TestWithParam<LeftBehindCase> {};

TEST_P(LeftBehindTest, OnlyWhenEveryOwnerHereHasGoneWithItsGuardian) {
    DesktopRecord record;
    record.desktop = *ParseConfiguration(desktopText);
    record.owners = GetParam().owners;
    const std::vector<long>& living = GetParam().living;
    // A process counts as alive only if both its id and its start time match, since an id alone
    // can be reused by a later process.
    const auto lives = [&](const ProcessStamp& stamp) {
        return std::find(living.begin(), living.end(), stamp.pid) != living.end() && stamp.start == 1000ULL + stamp.pid;
    };
    EXPECT_EQ(LeftBehind(record, "vm", lives), GetParam().leftBehind);
}

// A living program or a living guardian is enough to keep the record, even if it belongs to one
// owner of two. Process 30 in TwoOwnersAllGone belongs to no owner and changes nothing. An owner
// on another host also keeps it, although `living` is empty, because its processes cannot be
// judged from "vm". A record without owners is not taken as left behind either.
INSTANTIATE_TEST_SUITE_P(
    Records, LeftBehindTest,
    ::testing::Values(LeftBehindCase{"OwnerAndGuardianGone", {Owner("vm", 10, 11)}, {}, true},
                      LeftBehindCase{"TwoOwnersAllGone", {Owner("vm", 10, 11), Owner("vm", 20, 21)}, {30}, true},
                      LeftBehindCase{"ProgramAlive", {Owner("vm", 10, 11)}, {10}, false},
                      LeftBehindCase{"GuardianAlive", {Owner("vm", 10, 11)}, {11}, false},
                      LeftBehindCase{"OneOfTwoOwnersAlive", {Owner("vm", 10, 11), Owner("vm", 20, 21)}, {20}, false},
                      LeftBehindCase{"AnotherHost", {Owner("elsewhere", 10, 11)}, {}, false},
                      LeftBehindCase{"HereAndAnotherHost", {Owner("vm", 10, 11), Owner("elsewhere", 20, 21)}, {}, false},
                      LeftBehindCase{"NoOwners", {}, {}, false}),
    vorntest::CaseName());

}  // namespace
}  // namespace decisions
