// What the scripted layer offers the contract tests beyond platform/win32.h: the
// display mode it tracks and its guard against endless loops. The window system's
// rules it keeps are the conformance suite's (tests/conformance).
#include "tests/contract/contract_fixture.h"

namespace {

class ScriptedHarnessTest : public ContractTest {};

TEST_F(ScriptedHarnessTest, TracksTheDisplayMode) {
    DEVMODEW mode{};
    mode.dmSize = sizeof mode;
    mode.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT | DM_BITSPERPEL;
    mode.dmPelsWidth = 640;
    mode.dmPelsHeight = 480;
    mode.dmBitsPerPel = 16;
    EXPECT_EQ(ChangeDisplaySettingsW(&mode, CDS_FULLSCREEN), DISP_CHANGE_SUCCESSFUL);
    EXPECT_EQ(scripted::CurrentDisplayMode(), (scripted::DisplayMode{640, 480, 16}));
    EXPECT_EQ(ChangeDisplaySettingsW(nullptr, 0), DISP_CHANGE_SUCCESSFUL);
    EXPECT_EQ(scripted::CurrentDisplayMode(), scripted::DesktopDisplayMode());
    EXPECT_EQ(ShowCursor(FALSE), -1);
    EXPECT_EQ(scripted::CursorCounter(), -1);
}

TEST_F(ScriptedHarnessTest, ALoopThatNeverEndsFailsInsteadOfHanging) {
    scripted::AnswerMessageBoxes({IDNO});
    scripted::SetPassLimit(50);
    EXPECT_THROW(RunApplication(), scripted::PassLimitExceeded);
    EXPECT_EQ(scripted::Passes(), 51);
}

}  // namespace
