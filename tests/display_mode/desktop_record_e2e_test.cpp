// A desktop record that is not true, left on the root window by another client or
// by a run on another configuration, on an Xorg with the dummy driver (1920x1080,
// 1024x768, 640x480): the program must not take it over. It drops it, takes the
// screen as it finds it for the desktop, and at Escape the screen, the CRTC's mode
// and the root's properties are as they were before the record was written.
// GoogleTest comes before Xlib, whose macros (None, Bool) would break it.
#include "tests/support/program_session.h"

#include <ostream>
#include <string>

#include "harness/screen_reading.h"
#include "tests/display_mode/desktop_record_text.h"
#include "tests/support/case_name.h"

namespace {

using recordtext::RecordFields;
using vorntest::Milliseconds;

// A mode the server knows and no output has.
const char lonelyModeCommand[] = "xrandr --newmode vorntest-lonely 40 800 840 968 1056 600 601 605 628";

struct UntrueRecord {
    const char* name;
    const char* serverSetup;  // a shell command run first, or empty
    void (*spoil)(Display* display, RecordFields& desktop);
};

void PrintTo(const UntrueRecord& record, std::ostream* out) { *out << record.name; }

class UntrueRecordTest : public vorntest::ProgramSession, public ::testing::WithParamInterface<UntrueRecord> {
protected:
    UntrueRecordTest() { countFrames_ = false; }
};

TEST_P(UntrueRecordTest, IsDroppedAndTheScreenAsFoundIsTheDesktop) {
    StartServer(vorntest::ServerKind::XorgDummy, false);
    if (GetParam().serverSetup[0] != '\0') {
        ASSERT_EQ(server_->Run(GetParam().serverSetup), 0) << GetParam().serverSetup;
    }
    const screen_reading::Screen desktop = screen_reading::Read(display_);
    ASSERT_EQ(desktop.Size(), "1920x1080");
    const std::string trueRecord = recordtext::ScreenNow(display_).Text();
    RecordFields untrue = recordtext::ScreenNow(display_);
    GetParam().spoil(display_, untrue);
    recordtext::WriteRecord(display_, untrue.Text());

    StartProgram({"VORNGL_DEBUG_X11=1"});
    const Window window = OpenFullScreen();
    ASSERT_NE(window, 0u) << program_->Stderr();
    const std::string record = screen_reading::DesktopRecord(display_);
    EXPECT_EQ(recordtext::DesktopPart(record), trueRecord) << "the screen as found is not the desktop";
    ASSERT_EQ(recordtext::Owners(record).size(), 1u) << record;
    EXPECT_EQ(recordtext::Owners(record)[0].find("owner "), 0u) << record;
    EXPECT_NE(recordtext::Owners(record)[0].find(" program " + std::to_string(program_->Pid()) + " "), std::string::npos)
        << record;
    EXPECT_TRUE(EscapeEndsWithStatusZero(window)) << program_->Stderr();

    const screen_reading::Screen after = screen_reading::Read(display_);
    EXPECT_EQ(after.Size(), "1920x1080");
    EXPECT_EQ(after.crtcWidth, 1920);
    EXPECT_EQ(after.crtcMode, desktop.crtcMode) << "the CRTC is left in another mode";
    EXPECT_EQ(screen_reading::DesktopRecord(display_), "") << "a record is left for the next run";
    EXPECT_TRUE(vorntest::WaitUntil([&] { return screen_reading::GuardiansOf(server_->Name()).empty(); },
                                    Milliseconds(3000)))
        << "a guardian is left";
    const std::string said = program_->Stderr();
    EXPECT_NE(said.find("the desktop record \"" + untrue.Text() + "\" on the root window is dropped"),
              std::string::npos)
        << said;
}

INSTANTIATE_TEST_SUITE_P(
    Records, UntrueRecordTest,
    ::testing::Values(
        UntrueRecord{"ModeThatDoesNotExist", "", [](Display*, RecordFields& r) { r.mode = 0x3fffff; }},
        UntrueRecord{"ModeNoOutputHas", lonelyModeCommand,
                     [](Display* d, RecordFields& r) { r.mode = recordtext::ModeNamed(d, "vorntest-lonely"); }},
        UntrueRecord{"CrtcThatDoesNotExist", "", [](Display*, RecordFields& r) { r.crtc = 0x3ffffe; }},
        UntrueRecord{"CrtcTheOutputCannotUse", "",
                     [](Display* d, RecordFields& r) { r.crtc = recordtext::CrtcThePrimaryCannotUse(d); }},
        UntrueRecord{"OutputThatDoesNotExist", "", [](Display*, RecordFields& r) { r.outputs = {0x3ffffd}; }},
        UntrueRecord{"NoOutputs", "", [](Display*, RecordFields& r) { r.outputs.clear(); }},
        UntrueRecord{"RotationTheCrtcCannotTake", "", [](Display*, RecordFields& r) { r.rotation = 2; }},
        UntrueRecord{"NoRotationAtAll", "", [](Display*, RecordFields& r) { r.rotation = 0; }},
        UntrueRecord{"NegativePosition", "", [](Display*, RecordFields& r) { r.x = -8; }},
        UntrueRecord{"ScreenTooSmallForItsMode", "",
                     [](Display*, RecordFields& r) {
                         r.width = 1024;
                         r.height = 768;
                     }},
        UntrueRecord{"ScreenLargerThanTheServerAllows", "", [](Display*, RecordFields& r) { r.width = 40000; }}),
    vorntest::CaseName());

}  // namespace
