// RunApplication's main loop on the scripted queue: one message a pass, frames only
// on idle passes, Escape, the quit message, the F1 toggle and its failures, and
// minimised windows.
#include <map>
#include <ostream>

#include "tests/contract/contract_fixture.h"
#include "tests/scene/gl_readback.h"
#include "tests/support/case_name.h"
#include "tests/support/scene_colour.h"

namespace {

using contract::Names;

// The lists below hold only calls the program makes itself, since NamesFrom drops nested ones. A
// pass that takes a message translates and dispatches it and does not swap.
const Names messagePass = {"PeekMessageW", "TranslateMessage", "DispatchMessageW"};
// An idle pass: the peek finds nothing, so the loop draws and swaps. DrawFrame is not a platform
// call and leaves no name here; the tests count it through Seam().
const Names drawingPass = {"PeekMessageW", "SwapBuffers"};
// A bare peek is the last pass of a run that ends without swapping. WM_QUIT gives this list, but
// so do Escape and a failed frame, so the list alone does not tell which one ended the loop.
const Names quitPass = {"PeekMessageW"};

// Built during static initialisation from the inline lists in the fixture header. Those are
// defined earlier in this translation unit, so they are filled before they are copied here.
const Names windowedOpen = contract::Concatenate({contract::openUntilClassRegistered, contract::openFromWindowRect});
const Names fullScreenOpen = contract::Concatenate(
    {contract::openUntilClassRegistered, contract::fullScreenSwitch, contract::openFromWindowRect});
const Names windowedClose = contract::releaseAll;
// Leaving full screen restores the display and the cursor first, and only then releases the
// context and the window.
const Names fullScreenClose = contract::Concatenate({contract::displayRestore, contract::releaseAll});

// Scripts a run by pass number: a test registers actions with At before it calls RunApplication,
// and the hook fires them from inside the loop's own peeks.
class MainLoopTest : public ContractTest {
protected:
    // The base SetUp comes first because it resets the scripted platform; the hook is installed on
    // the fresh one. The lookup uses find, so passes without actions add no entries to the map.
    void SetUp() override {
        ContractTest::SetUp();
        scripted::SetPassHook([this](int pass) {
            auto actions = actions_.find(pass);
            if (actions != actions_.end()) {
                for (auto& action : actions->second) {
                    action();
                }
            }
        });
    }

    // Runs `action` at the start of the given pass (PeekMessageW call, from 1).
    void At(int pass, std::function<void()> action) { actions_[pass].push_back(std::move(action)); }

    // The calls of the loop and what follows it, from the first PeekMessageW on.
    static Names LoopCalls() { return contract::NamesFrom(scripted::FindCall("PeekMessageW")); }

    // The colour the minimised test expects to read back after readback::PaintMarker, as long as
    // no frame has been drawn over it.
    static bool IsMarker(const std::array<unsigned char, 4>& pixel) {
        return pixel == std::array<unsigned char, 4>{0, 255, 0, 255};
    }

    // Looks at the last peek of the run and asks whether it returned WM_QUIT, whose number is
    // 0x12. This separates a quit from the other endings that also finish on a bare peek.
    static bool EndedOnQuitMessage() {
        const auto& calls = scripted::Calls();
        // The test comes before the decrement, so the unsigned index visits size - 1 down to 0 and
        // an empty list is skipped without wrapping round.
        for (std::size_t index = calls.size(); index-- > 0;) {
            if (calls[index].name == "PeekMessageW") {
                return calls[index].result == "TRUE 0x12";
            }
        }
        return false;
    }

    // Keyed by pass number, counted from 1. Actions for the same pass run in the order they were
    // added.
    std::map<int, std::vector<std::function<void()>>> actions_;
};

// Passes 1 to 3 take the three posted messages, pass 4 finds the queue empty and draws, and pass 5
// takes the quit message. This key yields no character message, so three posts make exactly three
// message passes.
TEST_F(MainLoopTest, TakesOneMessagePerPassAndDrawsOnlyWhenTheQueueIsEmpty) {
    // Answers the mode question at start-up; No gives a window, hence the windowed teardown
    // expected below.
    scripted::AnswerMessageBoxes({IDNO});
    scripted::PostKeyDown(0x71);
    scripted::PostKeyUp(0x71);
    scripted::Post(WM_MOVE);
    // Starts at -1 so that a hook that never ran cannot pass for a count of 0 frames.
    int framesBeforeIdlePass = -1;
    At(4, [&] { framesBeforeIdlePass = Seam().drawFrameCalls; });
    At(5, [] { scripted::Post(WM_QUIT); });

    RunApplication();

    EXPECT_EQ(LoopCalls(),
              contract::Concatenate({messagePass, messagePass, messagePass, drawingPass, quitPass, windowedClose}));
    EXPECT_EQ(framesBeforeIdlePass, 0);
    EXPECT_EQ(Seam().drawFrameCalls, 1);
    // No window and no message range, so the peek takes any message of the thread; the final 1 is
    // PM_REMOVE.
    EXPECT_EQ(scripted::Calls()[scripted::FindCall("PeekMessageW")].arguments, "null, 0, 0, 1");
    EXPECT_EQ(scripted::Calls()[scripted::FindCall("SwapBuffers")].arguments, "hdc#1");
}

struct EscapeCase {
    const char* name;
    bool minimised;
    // DrawFrame calls expected in the whole run.
    int frames;
};

void PrintTo(const EscapeCase& escape, std::ostream* out) { *out << escape.name; }

class EscapeTest : public MainLoopTest, public ::testing::WithParamInterface<EscapeCase> {};

TEST_P(EscapeTest, EndsOnTheFirstIdlePassAfterTheKeyDownWithoutSwapping) {
    scripted::AnswerMessageBoxes({IDNO});
    if (GetParam().minimised) {
        // The minimise is sent, not posted: it is delivered inside the first peek and uses no pass
        // of its own, so both cases expect the same list of calls.
        scripted::SendMinimiseDuringNextPeek();
    }
    scripted::PostKeyDown(VK_ESCAPE);

    RunApplication();

    // The key-down, then the character TranslateMessage made of it, then the idle pass.
    EXPECT_EQ(LoopCalls(), contract::Concatenate({messagePass, messagePass, quitPass, windowedClose}));
    // An active window still draws on the idle pass that acts on Escape, but that frame is never
    // swapped. A minimised one does not draw at all.
    EXPECT_EQ(Seam().drawFrameCalls, GetParam().frames);
    EXPECT_EQ(scripted::Swaps().size(), 0u);
    EXPECT_EQ(scripted::LiveWindows(), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, EscapeTest,
                         ::testing::Values(EscapeCase{"Active", false, 1}, EscapeCase{"Minimised", true, 0}),
                         vorntest::CaseName());

struct QuitCase {
    const char* name;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    Names passes;  // the loop's calls before the teardown
};

// Alt+F4's key data: scan code 0x3E, Alt held.
constexpr LPARAM altF4KeyData = 0x203E0001;

void PrintTo(const QuitCase& quit, std::ostream* out) { *out << quit.name; }

class QuitTest : public MainLoopTest, public ::testing::WithParamInterface<QuitCase> {};

TEST_P(QuitTest, EndsWhenTheQuitMessageIsTakenAndTheTeardownDestroysTheWindow) {
    scripted::AnswerMessageBoxes({IDNO});
    scripted::Post(GetParam().message, GetParam().wParam, GetParam().lParam);

    RunApplication();

    EXPECT_EQ(LoopCalls(), contract::Concatenate({GetParam().passes, windowedClose}));
    // Needed beside the list of calls, which would look the same had the loop ended for another
    // reason.
    EXPECT_TRUE(EndedOnQuitMessage());
    EXPECT_EQ(scripted::CountCalls("DestroyWindow"), 1u) << "closing asks; only the teardown destroys";
    EXPECT_EQ(scripted::LiveWindows(), 0);
    EXPECT_EQ(scripted::MessageBoxes().size(), 1u) << "only the mode question";
}

// WM_QUIT is taken on pass 1. A close message is dispatched on pass 1 and leads to WM_QUIT on pass
// 2. Alt+F4 needs one pass more, because the key first has to become a close command.
INSTANTIATE_TEST_SUITE_P(
    Messages, QuitTest,
    ::testing::Values(QuitCase{"Quit", WM_QUIT, 0, 0, quitPass},
                      QuitCase{"Close", WM_CLOSE, 0, 0, contract::Concatenate({messagePass, quitPass})},
                      QuitCase{"CloseCommand", WM_SYSCOMMAND, SC_CLOSE, 0,
                               contract::Concatenate({messagePass, quitPass})},
                      // The key's default processing posts the close command, taken on the next pass.
                      QuitCase{"AltF4", WM_SYSKEYDOWN, VK_F4, altF4KeyData,
                               contract::Concatenate({messagePass, messagePass, quitPass})}),
    vorntest::CaseName());

struct ToggleCase {
    const char* name;
    int answer;  // to the mode question
    // Teardown of the first window, opening of the second and its teardown, in the order the loop
    // makes them.
    Names firstClose, secondOpen, secondClose;
    DWORD secondStyle;
    // Outer size handed to CreateWindowExW, so a framed window is larger than its 640 x 480 client
    // area.
    int secondWidth, secondHeight;
};

void PrintTo(const ToggleCase& toggle, std::ostream* out) { *out << toggle.name; }

class ToggleTest : public MainLoopTest, public ::testing::WithParamInterface<ToggleCase> {};

// Pass 1 takes the F1 key-down. Pass 2 draws and swaps in the old window, then closes it and opens
// the other. Pass 3 already belongs to the new window and takes the quit message.
TEST_P(ToggleTest, TearsDownInTheOldModeThenOpens640x480x16InTheOther) {
    const ToggleCase& toggle = GetParam();
    scripted::AnswerMessageBoxes({toggle.answer});
    scripted::PostKeyDown(VK_F1);
    readback::Viewport viewportAfterToggle{};
    // The viewport has to be read here, while the new context exists; after RunApplication
    // returns, the teardown has deleted it. The quit posted in the hook is taken by this same
    // pass.
    At(3, [&] {
        viewportAfterToggle = readback::CurrentViewport();
        scripted::Post(WM_QUIT);
    });

    RunApplication();

    EXPECT_EQ(LoopCalls(), contract::Concatenate({messagePass, drawingPass, toggle.firstClose, toggle.secondOpen,
                                                  quitPass, toggle.secondClose}));
    ASSERT_EQ(scripted::WindowCreations().size(), 2u);
    const scripted::CreateWindowRecord& second = scripted::WindowCreations()[1];
    EXPECT_EQ(second.style, toggle.secondStyle);
    EXPECT_EQ(second.width, toggle.secondWidth);
    EXPECT_EQ(second.height, toggle.secondHeight);
    EXPECT_EQ(second.title, u"Vorn's OpenGL Framework");
    // The last pixel format request is the second window's; the first window made its own before
    // it.
    EXPECT_EQ(scripted::PixelFormatCalls().back().request.cColorBits, 16);
    EXPECT_EQ(viewportAfterToggle, (readback::Viewport{0, 0, 640, 480}));
    EXPECT_FALSE(AppState.keys[VK_F1]) << "the loop clears F1 when it acts on it";
    // Answering No starts windowed, so one toggle ends in full screen, and the flag keeps that
    // value after the teardown.
    EXPECT_EQ(AppState.fullScreen, toggle.answer == IDNO);
    EXPECT_EQ(scripted::CurrentDisplayMode(), scripted::DesktopDisplayMode());
    EXPECT_EQ(scripted::CursorCounter(), 0);
    // Only a windowed start makes the toggle's switch the first display change, followed by the
    // restore. A full-screen start records its opening switch at index 0 instead.
    if (toggle.answer == IDNO) {
        ASSERT_EQ(scripted::DisplayChanges().size(), 2u);
        const DEVMODEW& mode = scripted::DisplayChanges()[0].mode;
        EXPECT_EQ(mode.dmPelsWidth, 640u);
        EXPECT_EQ(mode.dmPelsHeight, 480u);
        EXPECT_EQ(mode.dmBitsPerPel, 16u);
    }
}

// Full screen asks for exactly 640 x 480. The framed window adds a side border twice to the width,
// and the top and bottom borders to the height.
INSTANTIATE_TEST_SUITE_P(
    StartModes, ToggleTest,
    ::testing::Values(ToggleCase{"FromWindowed", IDNO, windowedClose, fullScreenOpen, fullScreenClose, 0x86000000, 640,
                                 480},
                      ToggleCase{"FromFullScreen", IDYES, fullScreenClose, windowedOpen, windowedClose, 0x06CF0000,
                                 640 + 2 * scripted::frameSide, 480 + scripted::frameTop + scripted::frameBottom}),
    vorntest::CaseName());

// Three message passes take the two key-downs and the character made from Escape. The fourth pass
// is idle: it draws once, skips the swap because of Escape, still carries out the toggle, and then
// ends by closing the new full-screen window.
TEST_F(MainLoopTest, EscapeAndF1OnTheSamePassToggleFirstAndThenEnd) {
    scripted::AnswerMessageBoxes({IDNO});
    scripted::PostKeyDown(VK_ESCAPE);
    scripted::PostKeyDown(VK_F1);

    RunApplication();

    EXPECT_EQ(LoopCalls(), contract::Concatenate({messagePass, messagePass, messagePass, quitPass, windowedClose,
                                                  fullScreenOpen, fullScreenClose}));
    EXPECT_EQ(scripted::Swaps().size(), 0u);
    EXPECT_EQ(Seam().drawFrameCalls, 1);
    ASSERT_EQ(scripted::WindowCreations().size(), 2u);
    EXPECT_EQ(scripted::WindowCreations()[1].width, 640);
    EXPECT_EQ(scripted::LiveWindows(), 0);
    EXPECT_EQ(scripted::CurrentDisplayMode(), scripted::DesktopDisplayMode());
}

struct QuickKeyCase {
    const char* name;
    std::vector<WPARAM> keys;
};

void PrintTo(const QuickKeyCase& quick, std::ostream* out) { *out << quick.name; }

class QuickKeyTest : public MainLoopTest, public ::testing::WithParamInterface<QuickKeyCase> {};

// Keys are acted on only on idle passes, so a key-up taken before one clears the entry in
// AppState.keys and neither the toggle nor the ending happens.
TEST_P(QuickKeyTest, PressedAndReleasedBeforeAnIdlePassLeavesNoTrace) {
    scripted::AnswerMessageBoxes({IDNO});
    for (WPARAM key : GetParam().keys) {
        scripted::PostKeyDown(key);
        scripted::PostKeyUp(key);
    }
    // Replaces the hook from SetUp, so At has no effect in this test. It counts swaps, not passes,
    // because the cases take different numbers of message passes. The QuitPosted check keeps it
    // from posting a second quit.
    scripted::SetPassHook([](int) {
        if (scripted::Swaps().size() == 2 && !scripted::QuitPosted()) {
            PostQuitMessage(0);
        }
    });

    RunApplication();

    EXPECT_EQ(scripted::WindowCreations().size(), 1u) << "no toggle";
    EXPECT_EQ(scripted::Swaps().size(), 2u) << "the idle passes drew and went on";
    EXPECT_EQ(Seam().drawFrameCalls, 2);
    EXPECT_TRUE(EndedOnQuitMessage());
    for (WPARAM key : GetParam().keys) {
        EXPECT_FALSE(AppState.keys[key]);
    }
}

INSTANTIATE_TEST_SUITE_P(Keys, QuickKeyTest,
                         ::testing::Values(QuickKeyCase{"Escape", {VK_ESCAPE}}, QuickKeyCase{"F1", {VK_F1}},
                                           QuickKeyCase{"Both", {VK_ESCAPE, VK_F1}}),
                         vorntest::CaseName());

// Pass 1 draws; passes 2 to 4 are minimised and swap without drawing; pass 5 is restored and draws
// again; pass 6 quits. That makes five swaps but two frames, and pass n is found at Swaps()[n -
// 1].
TEST_F(MainLoopTest, WhileMinimisedSwapsOnEveryIdlePassWithoutDrawing) {
    scripted::AnswerMessageBoxes({IDNO});
    // The marker is painted before the minimise is delivered in the same peek. Any frame drawn
    // after that would cover it, so finding it in a swap proves that nothing was drawn.
    At(2, [] {
        readback::PaintMarker();
        scripted::SendMinimiseDuringNextPeek();
    });
    // Starts with the value the test must not find, so the check fails if the hook on pass 3 does
    // not run.
    bool activeWhileMinimised = true;
    readback::Viewport viewportWhileMinimised{};
    At(3, [&] {
        activeWhileMinimised = AppState.active;
        viewportWhileMinimised = readback::CurrentViewport();
    });
    At(5, [] { scripted::SendRestoreDuringNextPeek(); });
    At(6, [] { scripted::Post(WM_QUIT); });

    RunApplication();

    ASSERT_EQ(scripted::Swaps().size(), 5u) << "passes 1 to 5 were idle and each swapped";
    EXPECT_TRUE(vorntest::IsSceneColour(scripted::Swaps()[0].pixel));
    for (int pass = 2; pass <= 4; ++pass) {
        EXPECT_TRUE(IsMarker(scripted::Swaps()[pass - 1].pixel)) << "nothing drawn on pass " << pass;
    }
    EXPECT_TRUE(vorntest::IsSceneColour(scripted::Swaps()[4].pixel)) << "drawing again once restored";
    EXPECT_EQ(Seam().drawFrameCalls, 2);
    EXPECT_FALSE(activeWhileMinimised);
    // A minimised window reports an empty client area, yet the viewport is expected to keep a
    // height of 1.
    EXPECT_EQ(viewportWhileMinimised, (readback::Viewport{0, 0, 0, 1}));
    EXPECT_TRUE(AppState.active);
}

struct RestoreCase {
    const char* name;
    bool fullScreen;
    int shownWidth, shownHeight;  // what the first WM_SIZE of a framed window says; 0: the size asked for
    readback::Viewport restored;
};

void PrintTo(const RestoreCase& restore, std::ostream* out) { *out << restore.name; }

// Drives the window directly, without RunApplication, so the test itself opens it, pumps its
// messages and closes it.
class RestoreTest : public ContractTest, public ::testing::WithParamInterface<RestoreCase> {
protected:
    // Called for its side effect: a peek delivers the waiting sent messages to the window
    // procedure. The result is ignored because no posted message is expected.
    static void TakeSentMessages() {
        MSG message;
        PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE);
    }
};

// A 640 x 480 window restored from the taskbar gets its own client size back in
// WM_SIZE, so its viewport is whole again, not some other window's size.
TEST_P(RestoreTest, GivesTheViewportTheWindowsOwnClientSizeBack) {
    const RestoreCase& c = GetParam();
    // Must come before the window is opened, since it sets what the first WM_SIZE reports.
    if (c.shownWidth != 0) scripted::SetShownClientSize(c.shownWidth, c.shownHeight);
    ASSERT_TRUE(OpenRenderWindow(windowTitle, 640, 480, 16, c.fullScreen));
    scripted::SendMinimiseDuringNextPeek();
    TakeSentMessages();
    ASSERT_EQ(readback::CurrentViewport(), (readback::Viewport{0, 0, 0, 1})) << "minimised";
    // Marks where the restore begins, so the WM_SIZE messages of opening and minimising are left
    // out below.
    const std::size_t mark = scripted::DeliveredMessages().size();
    scripted::SendRestoreDuringNextPeek();
    TakeSentMessages();

    EXPECT_EQ(readback::CurrentViewport(), c.restored);
    std::vector<LPARAM> restoredSizes;
    for (std::size_t i = mark; i < scripted::DeliveredMessages().size(); ++i) {
        const scripted::DeliveredMessage& delivered = scripted::DeliveredMessages()[i];
        if (delivered.message == WM_SIZE) restoredSizes.push_back(delivered.lParam);
    }
    // Exactly one WM_SIZE is expected, with the width in the low word and the height in the high
    // one: 500 and 400 for the resized case, although 640 x 480 was asked for.
    EXPECT_EQ(restoredSizes, (std::vector<LPARAM>{MAKELPARAM(c.restored.width, c.restored.height)}));
    CloseRenderWindow();
}

INSTANTIATE_TEST_SUITE_P(Windows, RestoreTest,
                         ::testing::Values(RestoreCase{"Windowed", false, 0, 0, {0, 0, 640, 480}},
                                           RestoreCase{"FullScreen", true, 0, 0, {0, 0, 640, 480}},
                                           RestoreCase{"ResizedWhenShown", false, 500, 400, {0, 0, 500, 400}}),
                         vorntest::CaseName());

struct ReopenFailure {
    const char* name;
    // A plain function pointer, which the lambdas below convert to because they capture nothing.
    void (*inject)();
    const char16_t* text;
    // For the whole run: the first window's teardown accounts for one, and a failed reopening that
    // unregisters its class for the other.
    std::size_t unregisterCalls;
};

void PrintTo(const ReopenFailure& failure, std::ostream* out) { *out << failure.name; }

class ReopenFailureTest : public MainLoopTest, public ::testing::WithParamInterface<ReopenFailure> {};

TEST_P(ReopenFailureTest, EndsAtOnceWithoutAnotherTeardown) {
    scripted::AnswerMessageBoxes({IDNO});
    // Injected before the program starts, so each failure must spare the first opening. The
    // numbered ones hit only the second call, and a windowed start never asks for a display
    // change.
    GetParam().inject();
    scripted::PostKeyDown(VK_F1);

    RunApplication();

    EXPECT_EQ(scripted::Calls().back().name, "MessageBoxW") << "nothing after the failure's box";
    EXPECT_EQ(contract::LastBoxText(), GetParam().text);
    // Pass 1 takes F1 and pass 2 makes the toggle that fails; the loop does not peek again.
    EXPECT_EQ(scripted::Passes(), 2);
    EXPECT_EQ(scripted::CountCalls("UnregisterClassW"), GetParam().unregisterCalls);
    EXPECT_EQ(scripted::LiveWindows(), 0);
    EXPECT_EQ(scripted::CurrentDisplayMode(), scripted::DesktopDisplayMode());
}

INSTANTIATE_TEST_SUITE_P(
    Failures, ReopenFailureTest,
    ::testing::Values(ReopenFailure{"DisplayRefusedAndAnsweredNo",
                                    [] {
                                        scripted::RefuseDisplayModes();
                                        // Declines the offer to go on in a window after the
                                        // refused switch; the closing notice is the box that
                                        // follows.
                                        scripted::AnswerMessageBoxes({IDNO});
                                    },
                                    u"Program Will Now Close.", 1},
                      ReopenFailure{"SecondGetDC", [] { scripted::SetResult("GetDC", 0, 2); },
                                    u"Cant't create a GL device context.", 2},
                      ReopenFailure{"SecondCreateWindow", [] { scripted::SetResult("CreateWindowExW", 0, 2); },
                                    u"Window creation error.", 2}),
    vorntest::CaseName());

// Pass 1 takes F1 and pass 2 tries full screen, is refused and reopens windowed. Passes 3 and 4
// repeat that, and pass 5 quits. Were the mode recorded as full screen after the refusal, the
// second F1 would ask for a window and only one display change would be seen.
TEST_F(MainLoopTest, ARefusedToggleAnsweredYesStaysWindowedAndTheNextF1AsksForFullScreenAgain) {
    scripted::RefuseDisplayModes();
    scripted::AnswerMessageBoxes({IDNO, IDYES, IDYES});
    scripted::PostKeyDown(VK_F1);
    At(3, [] { scripted::PostKeyDown(VK_F1); });
    At(5, [] { scripted::Post(WM_QUIT); });

    RunApplication();

    ASSERT_EQ(scripted::DisplayChanges().size(), 2u) << "two refused switches, no restore";
    for (const scripted::DisplayChangeRecord& change : scripted::DisplayChanges()) {
        EXPECT_EQ(change.mode.dmPelsWidth, 640u);
        EXPECT_EQ(change.mode.dmBitsPerPel, 16u);
    }
    // The window from start-up and one windowed fallback for each refused toggle.
    ASSERT_EQ(scripted::WindowCreations().size(), 3u);
    for (const scripted::CreateWindowRecord& create : scripted::WindowCreations()) {
        EXPECT_EQ(create.style, 0x06CF0000u);
    }
    EXPECT_EQ(scripted::WindowCreations()[2].width, 640 + 2 * scripted::frameSide);
    EXPECT_FALSE(AppState.fullScreen);
    // The cursor is hidden only after a switch that succeeded, so there is nothing to hide or show
    // again here.
    EXPECT_EQ(scripted::CountCalls("ShowCursor"), 0u);
}

TEST_F(MainLoopTest, AFailedFrameEndsTheLoopWithoutSwappingAndTearsDown) {
    scripted::AnswerMessageBoxes({IDNO});
    // The real DrawFrame still runs and only its result is turned into a failure, so the frame is
    // counted once while the loop ends before the swap.
    Seam().drawFrameResult = false;

    RunApplication();

    EXPECT_EQ(LoopCalls(), contract::Concatenate({quitPass, windowedClose}));
    EXPECT_EQ(Seam().drawFrameCalls, 1);
}

}  // namespace
