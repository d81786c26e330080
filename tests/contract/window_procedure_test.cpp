// HandleWindowMessage: what each message does to AppState, what it returns, and
// which messages go on to the default procedure with their whole wParam.
#include <cstring>
#include <ostream>
#include <string>

#include "tests/contract/contract_fixture.h"
#include "tests/scene/gl_readback.h"
#include "tests/support/case_name.h"

namespace {

// Tests call HandleWindowMessage directly on an open window and then inspect AppState and the
// calls recorded since the mark.
class WindowProcedureTest : public ContractTest {
protected:
    void SetUp() override {
        ContractTest::SetUp();
        ASSERT_TRUE(contract::OpenWindowed());  // a current context for the size messages
        // Taken after the opening, so an empty list from CallsSinceSetUp means the message itself
        // caused no recorded call.
        mark_ = scripted::Calls().size();
    }
    contract::Names CallsSinceSetUp() const { return contract::NamesFrom(mark_); }
    std::size_t mark_ = 0;
};

// The whole record, padding included, so that a write anywhere outside the field a
// message is meant to change shows.
struct StateBytes {
    unsigned char bytes[sizeof(ApplicationState)];
    // Copies raw bytes because a plain structure assignment need not carry the padding over.
    static StateBytes Of(const ApplicationState& state) {
        StateBytes copy;
        std::memcpy(copy.bytes, &state, sizeof state);
        return copy;
    }
    bool operator==(const StateBytes& other) const { return std::memcmp(bytes, other.bytes, sizeof bytes) == 0; }
};

// The two functions describe the expected change as code, so a row names only the field it
// touches. Lambdas fit these plain pointers as long as they capture nothing.
struct HandledCase {
    const char* name;
    UINT message;
    WPARAM wParam;
    void (*before)();  // AppState before the message
    void (*after)();   // what the message is to make of it
};

void PrintTo(const HandledCase& handled, std::ostream* out) { *out << handled.name; }

// With each entry set, a key-up that clears the wrong entry, or more than one, is visible.
void SetAllKeys() { std::memset(AppState.keys, 1, sizeof AppState.keys); }

#if UINTPTR_MAX > 0xFFFFFFFFu
// Shifting a 32-bit WPARAM by 32 would be undefined, hence the check on the pointer width. Where
// the type is that narrow the constant is 0 and adds no bits.
constexpr WPARAM beyondThirtyTwoBits = WPARAM(1) << 32;
#else
constexpr WPARAM beyondThirtyTwoBits = 0;
#endif

// Rows that expect a value first set the opposite where the default would hide a missing write.
// For WM_ACTIVATE, 0x00010001 has a high word of 1 and so counts as minimised although its low
// word says active. For the key aliases, 0x100 + 'A' is 0x141, which a mask of 0xFF would turn
// into 0x41, the entry for 'A'.
const HandledCase handledCases[] = {
    {"ActivateWhileInactive", WM_ACTIVATE, WA_ACTIVE, [] { AppState.active = false; }, [] { AppState.active = true; }},
    {"ClickActivate", WM_ACTIVATE, WA_CLICKACTIVE, [] { AppState.active = false; }, [] { AppState.active = true; }},
    // Only the high word counts: losing the activation is not being minimised.
    {"Deactivate", WM_ACTIVATE, WA_INACTIVE, [] { AppState.active = false; }, [] { AppState.active = true; }},
    {"DeactivateMinimised", WM_ACTIVATE, 0x00010000, [] {}, [] { AppState.active = false; }},
    {"ActivateMinimised", WM_ACTIVATE, 0x00010001, [] {}, [] { AppState.active = false; }},
    {"HighWordAllSet", WM_ACTIVATE, 0xFFFF0000, [] {}, [] { AppState.active = false; }},
    {"BitsAboveTheHighWord", WM_ACTIVATE, beyondThirtyTwoBits | WA_ACTIVE, [] { AppState.active = false; },
     [] { AppState.active = true; }},
    {"KeyDownLetter", WM_KEYDOWN, 'A', [] {}, [] { AppState.keys['A'] = true; }},
    {"KeyDownFirstCode", WM_KEYDOWN, 0, [] {}, [] { AppState.keys[0] = true; }},
    {"KeyDownLastCode", WM_KEYDOWN, 255, [] {}, [] { AppState.keys[255] = true; }},
    {"KeyDownF1", WM_KEYDOWN, VK_F1, [] {}, [] { AppState.keys[VK_F1] = true; }},
    {"KeyUpLetter", WM_KEYUP, 'A', SetAllKeys, [] { AppState.keys['A'] = false; }},
    {"KeyUpLastCode", WM_KEYUP, 255, SetAllKeys, [] { AppState.keys[255] = false; }},
    // Codes beyond the table change nothing, even where a masked code would hit an entry.
    {"KeyDownJustBeyond", WM_KEYDOWN, 256, [] {}, [] {}},
    {"KeyDownAliasOfA", WM_KEYDOWN, 0x100 + 'A', [] {}, [] {}},
    {"KeyDownHuge", WM_KEYDOWN, ~WPARAM(0), [] {}, [] {}},
    {"KeyUpJustBeyond", WM_KEYUP, 256, SetAllKeys, [] {}},
    {"KeyUpAliasOfA", WM_KEYUP, 0x10000 + 'A', SetAllKeys, [] {}},
    {"ScreenSave", WM_SYSCOMMAND, SC_SCREENSAVE, [] {}, [] {}},
    {"MonitorPower", WM_SYSCOMMAND, SC_MONITORPOWER, [] {}, [] {}},
};

class HandledMessageTest : public WindowProcedureTest, public ::testing::WithParamInterface<HandledCase> {};

TEST_P(HandledMessageTest, ChangesOnlyItsFieldReturnsZeroAndSkipsTheDefault) {
    const HandledCase& handled = GetParam();
    handled.before();
    ApplicationState expectedState = AppState;
    {
        // The row's change is applied to the live AppState, copied out as the expectation and then
        // undone, so the message starts from the state that before() left.
        const ApplicationState saved = AppState;
        handled.after();
        expectedState = AppState;
        AppState = saved;
    }
    StateBytes expected = StateBytes::Of(AppState);
    // The expectation starts as the bytes of the live record and takes the changed fields from the
    // front up to the end of keys. Whatever lies behind keys is thus expected to stay as it is, so
    // a row that changes a field placed there would need a longer copy.
    std::memcpy(expected.bytes, &expectedState, offsetof(ApplicationState, keys) + sizeof AppState.keys);

    const LRESULT result = HandleWindowMessage(AppState.window, handled.message, handled.wParam, 2);

    EXPECT_EQ(result, 0);
    EXPECT_TRUE(StateBytes::Of(AppState) == expected);
    // An empty list also shows that DefWindowProcW was not called.
    EXPECT_EQ(CallsSinceSetUp(), contract::Names{});
    EXPECT_EQ(scripted::ScreenSaverStarts(), 0);
}

INSTANTIATE_TEST_SUITE_P(Messages, HandledMessageTest, ::testing::ValuesIn(handledCases),
                         vorntest::CaseName());

// The default procedure would destroy the window on WM_CLOSE. Here the message must only post the
// quit request, with exit code 0, and leave the window alive.
TEST_F(WindowProcedureTest, CloseAsksForTheQuitMessageAndLeavesTheWindowUp) {
    EXPECT_EQ(HandleWindowMessage(AppState.window, WM_CLOSE, 0, 0), 0);
    EXPECT_EQ(CallsSinceSetUp(), contract::Names{"PostQuitMessage"});
    EXPECT_EQ(scripted::Calls().back().arguments, "0");
    EXPECT_TRUE(scripted::QuitPosted());
    EXPECT_TRUE(scripted::IsLiveWindow(AppState.window));
}

// The viewport is given separately because it is not always the client size: a height of 0 must
// become 1, so 640x0 expects 640x1.
struct SizeCase {
    int width, height;
    readback::Viewport viewport;
};

void PrintTo(const SizeCase& size, std::ostream* out) { *out << size.width << "x" << size.height; }

class SizeMessageTest : public WindowProcedureTest, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(SizeMessageTest, ResizesTheViewportToTheClientSizeInLParam) {
    const SizeCase& size = GetParam();
    // The width goes in the low word and the height in the high word: 800 by 600 packs to
    // 0x02580320.
    const LPARAM lParam = MAKELPARAM(static_cast<WORD>(size.width), static_cast<WORD>(size.height));
    EXPECT_EQ(HandleWindowMessage(AppState.window, WM_SIZE, SIZE_RESTORED, lParam), 0);
    EXPECT_EQ(readback::CurrentViewport(), size.viewport);
    // The cast avoids integer division, which would make 800 / 600 equal 1 instead of about 1.33.
    // The divisor is the viewport height, which is at least 1 in each row.
    const double aspect = double(size.viewport.width) / size.viewport.height;
    EXPECT_TRUE(readback::NearlyEqual(readback::CurrentMatrix(GL_PROJECTION_MATRIX),
                                      readback::Perspective(45.0, aspect, 0.1, 100.0)));
    EXPECT_EQ(CallsSinceSetUp(), contract::Names{});
}

INSTANTIATE_TEST_SUITE_P(Sizes, SizeMessageTest,
                         ::testing::Values(SizeCase{800, 600, {0, 0, 800, 600}}, SizeCase{640, 0, {0, 0, 640, 1}},
                                           SizeCase{0, 0, {0, 0, 0, 1}}, SizeCase{1, 2000, {0, 0, 1, 2000}}),
                         [](const ::testing::TestParamInfo<SizeCase>& info) {
                             return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
                         });

struct PassedOnCase {
    const char* name;
    UINT message;
    WPARAM wParam;
    int screenSaverStarts;  // what the default procedure does with it
};

void PrintTo(const PassedOnCase& passed, std::ostream* out) { *out << passed.name; }

// The low four bits of a system command are not part of its identity, so the default procedure
// reads 0xF141 as 0xF140, the screen saver command, and starts it. The program compares the whole
// value and lets it through, which is why such rows expect one start.
const PassedOnCase passedOnCases[] = {
    // Only the exact commands are swallowed; these differ in their low bits (which the
    // default procedure ignores) or above them.
    {"ScreenSaveLowBitSet", WM_SYSCOMMAND, 0xF141, 1},
    {"ScreenSaveLowBitsAllSet", WM_SYSCOMMAND, 0xF14F, 1},
    {"MonitorPowerLowBitSet", WM_SYSCOMMAND, 0xF171, 1},
    {"ScreenSaveAboveThirtyTwoBits", WM_SYSCOMMAND, beyondThirtyTwoBits | SC_SCREENSAVE,
     beyondThirtyTwoBits != 0 ? 1 : 0},
    {"KeyMenu", WM_SYSCOMMAND, SC_KEYMENU, 0},
    {"SysKeyDownF10", WM_SYSKEYDOWN, VK_F10, 0},
    {"SysKeyUpAlt", WM_SYSKEYUP, VK_MENU, 0},
    {"Character", WM_CHAR, 'a', 0},
    {"Paint", WM_PAINT, 0, 0},
    {"Create", WM_CREATE, 0, 0},
    {"Move", WM_MOVE, 0, 0},
    {"SetFocus", WM_SETFOCUS, 0, 0},
};

class PassedOnTest : public WindowProcedureTest, public ::testing::WithParamInterface<PassedOnCase> {};

TEST_P(PassedOnTest, GoesToTheDefaultProcedureWithEveryArgumentAndReturnsItsResult) {
    const PassedOnCase& passed = GetParam();
    // A result that differs from the 0 of handled messages shows that the default procedure's
    // value is returned unchanged.
    scripted::SetResult("DefWindowProcW", 0x5A5A);
    const StateBytes before = StateBytes::Of(AppState);

    EXPECT_EQ(HandleWindowMessage(AppState.window, passed.message, passed.wParam, 0x1234), 0x5A5A);

    EXPECT_EQ(CallsSinceSetUp(), contract::Names{"DefWindowProcW"});
    // The arguments are compared in full, so a wParam cut to fewer bits on its way would show
    // here.
    EXPECT_EQ(scripted::Calls().back().arguments,
              "hwnd#1, " + scripted::Hex(passed.message) + ", " + scripted::Hex(passed.wParam) + ", 0x1234");
    EXPECT_TRUE(StateBytes::Of(AppState) == before);
}

// No result is forced this time, so what counts is the effect of the default procedure on each
// message.
TEST_P(PassedOnTest, GetsTheDefaultProcessing) {
    const PassedOnCase& passed = GetParam();
    HandleWindowMessage(AppState.window, passed.message, passed.wParam, 0);
    EXPECT_EQ(scripted::ScreenSaverStarts(), passed.screenSaverStarts);
    EXPECT_FALSE(scripted::QuitPosted());
}

INSTANTIATE_TEST_SUITE_P(Messages, PassedOnTest, ::testing::ValuesIn(passedOnCases),
                         vorntest::CaseName());

// SC_CLOSE is not swallowed: the default procedure answers it by sending WM_CLOSE back to the
// window, and the program's handler for that posts the quit message.
TEST_F(WindowProcedureTest, TheCloseCommandEndsUpAsTheQuitMessage) {
    HandleWindowMessage(AppState.window, WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_TRUE(scripted::QuitPosted());
    EXPECT_TRUE(scripted::IsLiveWindow(AppState.window));
}

TEST_F(WindowProcedureTest, SwallowedCommandsKeepTheScreenSaverAway) {
    // The commands must be swallowed whatever lParam holds, so several values are tried, a
    // negative one included.
    for (LPARAM lParam : {LPARAM(-1), LPARAM(1), LPARAM(2)}) {
        HandleWindowMessage(AppState.window, WM_SYSCOMMAND, SC_MONITORPOWER, lParam);
        HandleWindowMessage(AppState.window, WM_SYSCOMMAND, SC_SCREENSAVE, lParam);
    }
    EXPECT_EQ(scripted::ScreenSaverStarts(), 0);
    EXPECT_EQ(CallsSinceSetUp(), contract::Names{});
}

}  // namespace
