// The process start-up, the mode question and the exit status, with the
// floating-point control they leave.
#include <cfenv>
#include <ostream>

#include "tests/contract/contract_fixture.h"
#include "tests/support/case_name.h"

namespace {

using contract::Names;

// `answer` is a plain function pointer, so the table's lambdas can capture nothing; they act on
// the scripted layer's shared state. The last two fields are what the answer must lead to.
struct ModeAnswer {
    const char* name;
    void (*answer)();
    bool fullScreen;
    DWORD style;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in a failure
// instead of the struct's bytes.
void PrintTo(const ModeAnswer& answer, std::ostream* out) { *out << answer.name; }

class ModeQuestionTest : public ContractTest, public ::testing::WithParamInterface<ModeAnswer> {};

TEST_P(ModeQuestionTest, AsksFirstAndOpensTheFirstWindowInTheAnsweredMode) {
    GetParam().answer();
    // Queued before the run starts, so the message loop finds its end waiting once the window is
    // open.
    scripted::Post(WM_QUIT);

    RunApplication();

    ASSERT_FALSE(scripted::MessageBoxes().empty());
    const scripted::MessageBoxRecord& question = scripted::MessageBoxes()[0];
    EXPECT_EQ(question.callIndex, 0u) << "the question comes before anything else";
    EXPECT_EQ(question.text, u"Would You Like To Run In FullScreen Mode?");
    EXPECT_EQ(question.caption, u"Start FullScreen");
    EXPECT_EQ(question.type, 0x24u);
    EXPECT_EQ(question.owner, nullptr);
    EXPECT_FALSE(question.windowExisted);

    EXPECT_EQ(AppState.fullScreen, GetParam().fullScreen);
    ASSERT_EQ(scripted::WindowCreations().size(), 1u);
    const scripted::CreateWindowRecord& create = scripted::WindowCreations()[0];
    EXPECT_EQ(create.style, GetParam().style);
    EXPECT_EQ(create.title, u"Vorn's OpenGL Framework");
    EXPECT_EQ(scripted::RectAdjustments()[0].before.right, 1024);
    EXPECT_EQ(scripted::RectAdjustments()[0].before.bottom, 768);
    EXPECT_EQ(scripted::PixelFormatCalls()[0].request.cColorBits, 32);
    // Counted over the whole run, closing included: a windowed run must leave the display mode
    // alone.
    EXPECT_EQ(scripted::DisplayChanges().size(), GetParam().fullScreen ? 2u : 0u);
}

// BoxFailed has the box return 0, which is neither IDYES nor IDNO, and expects full screen. So a
// window is opened only on an explicit No.
INSTANTIATE_TEST_SUITE_P(
    Answers, ModeQuestionTest,
    ::testing::Values(ModeAnswer{"No", [] { scripted::AnswerMessageBoxes({IDNO}); }, false, 0x06CF0000},
                      ModeAnswer{"Yes", [] { scripted::AnswerMessageBoxes({IDYES}); }, true, 0x86000000},
                      ModeAnswer{"BoxFailed", [] { scripted::SetResult("MessageBoxW", 0, 1); }, true, 0x86000000}),
    vorntest::CaseName());

TEST_F(ContractTest, AFailedFirstWindowEndsRunApplicationWithNoFurtherTeardown) {
    scripted::AnswerMessageBoxes({IDNO});
    // GetDC fails after the class is registered and the window made, so there is something to take
    // down.
    scripted::SetResult("GetDC", 0);
    RunApplication();
    // The box being the last call means the clean-up was done before it was shown. No PeekMessageW
    // means the loop was not entered, and a single UnregisterClassW means the teardown was not
    // repeated afterwards.
    EXPECT_EQ(scripted::Calls().back().name, "MessageBoxW");
    EXPECT_EQ(contract::LastBoxText(), u"Cant't create a GL device context.");
    EXPECT_EQ(scripted::CountCalls("PeekMessageW"), 0u);
    EXPECT_EQ(scripted::CountCalls("UnregisterClassW"), 1u);
}

struct ProcessRun {
    const char* name;
    void (*script)();
    int exitStatus;
};

void PrintTo(const ProcessRun& run, std::ostream* out) { *out << run.name; }

class ProcessTest : public ContractTest, public ::testing::WithParamInterface<ProcessRun> {};

// 0 only when the user ended the program; a run that ended because a window would
// not open or re-open, or a frame failed, has shown its box and exits with 1.
TEST_P(ProcessTest, TakesTheModuleHandleFirstAndExitsWithZeroOnlyWhenTheUserEndedIt) {
    // Cleared so that the later comparison proves this run stored the handle, not an earlier case.
    AppState.instance = nullptr;
    GetParam().script();

    EXPECT_EQ(RunProcess(), GetParam().exitStatus);

    EXPECT_EQ(scripted::Calls()[0].name, "GetModuleHandleW");
    EXPECT_EQ(scripted::Calls()[0].arguments, "null");
    EXPECT_EQ(AppState.instance, scripted::ModuleInstance());
    // Holds for each row of the table, the failing ones too: however the run ends, no window is
    // left behind.
    EXPECT_EQ(scripted::LiveWindows(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, ProcessTest,
    ::testing::Values(ProcessRun{"QuitMessage",
                                 [] {
                                     scripted::AnswerMessageBoxes({IDNO});
                                     scripted::Post(WM_QUIT);
                                 },
                                 0},
                      ProcessRun{"EndedWithEscape",
                                 [] {
                                     scripted::AnswerMessageBoxes({IDYES});
                                     scripted::PostKeyDown(VK_ESCAPE);
                                 },
                                 0},
                      ProcessRun{"WindowClosed",
                                 [] {
                                     scripted::AnswerMessageBoxes({IDNO});
                                     scripted::Post(WM_CLOSE);
                                 },
                                 0},
                      ProcessRun{"FirstWindowFails", [] { scripted::SetResult("RegisterClassW", 0); }, 1},
                      ProcessRun{"QuestionBoxAndFirstWindowFail",  // what a start without a display does
                                 [] {
                                     // The question's failure alone does not end the program, as
                                     // BoxFailed above shows; the exit status of 1 comes from the
                                     // window that cannot be opened.
                                     scripted::SetResult("MessageBoxW", 0);
                                     scripted::SetResult("RegisterClassW", 0);
                                 },
                                 1},
                      ProcessRun{"ToggleRefusedAndAnsweredNo",  // "Program Will Now Close."
                                 [] {
                                     scripted::RefuseDisplayModes();
                                     // The first No answers the mode question, so the program
                                     // starts windowed and F1 asks for full screen. The second
                                     // answers the box shown when that mode is refused.
                                     scripted::AnswerMessageBoxes({IDNO, IDNO});
                                     scripted::PostKeyDown(VK_F1);
                                 },
                                 1},
                      ProcessRun{"ReopenedWindowFails",
                                 [] {
                                     scripted::AnswerMessageBoxes({IDNO});
                                     // The 2 aims the failure at the second creation, the one F1
                                     // brings about; the first window opens normally.
                                     scripted::SetResult("CreateWindowExW", 0, 2);
                                     scripted::PostKeyDown(VK_F1);
                                 },
                                 1},
                      ProcessRun{"EscapeWithAFailedToggleOnTheSamePass",
                                 [] {
                                     scripted::AnswerMessageBoxes({IDNO});
                                     scripted::SetResult("CreateWindowExW", 0, 2);
                                     // Both keys are queued before the loop starts. The user did
                                     // ask to leave, but the failed toggle outweighs it and the
                                     // status is 1.
                                     scripted::PostKeyDown(VK_ESCAPE);
                                     scripted::PostKeyDown(VK_F1);
                                 },
                                 1},
                      ProcessRun{"FrameFails",
                                 [] {
                                     scripted::AnswerMessageBoxes({IDNO});
                                     Seam().drawFrameResult = false;
                                 },
                                 1}),
    vorntest::CaseName());

class FloatingPointTest : public ContractTest {};

// Bits 7 to 12 of the SSE control and status register, one mask for each of the six exceptions; a
// set bit means masked.
constexpr std::uint32_t sseMaskBits = 0x1F80;

// The x87 unit reads its reserved bit 6 back as set, so 0x133F loaded reads 0x137F:
// the word to compare with is the one the processor shows for 0x133F.
std::uint16_t X87WordAsReadFor(std::uint16_t loaded) {
    // The SSE half is loaded back as it was, so only the x87 word changes, and the caller's
    // control is in force again on return.
    const FloatingPointControl saved = ReadFloatingPointControl();
    LoadFloatingPointControl(FloatingPointControl{loaded, saved.sseControlStatus});
    const std::uint16_t shown = ReadFloatingPointControl().x87ControlWord;
    LoadFloatingPointControl(saved);
    return shown;
}

TEST_F(FloatingPointTest, StartUpMasksEveryExceptionBeforeTheProgramsOwnLogicAndKeepsThemMasked) {
    const std::uint16_t startupWord = X87WordAsReadFor(0x133F);
    // Zero-divide unmasked in both units and a flag pending: start-up must change all of it.
    LoadFloatingPointControl(FloatingPointControl{0x037B, 0x1D80});
    // In 0x037B the clear mask is bit 2, and 0x1D80 lacks bit 9 (0x1F80 - 0x0200): zero-divide in
    // both. Inexact stays masked, so raising it leaves a flag and does not trap.
    std::feraiseexcept(FE_INEXACT);
    AppState.instance = nullptr;
    scripted::AnswerMessageBoxes({IDNO});
    scripted::Post(WM_QUIT);

    RunProcess();

    const auto& calls = scripted::Calls();
    ASSERT_GE(calls.size(), 2u);
    // Call 0 is GetModuleHandleW, which comes before the control is loaded; the question is the
    // first call that must see the start-up word. The loop below starts at 1 for the same reason.
    const scripted::CallRecord& question = calls[1];
    ASSERT_EQ(question.name, "MessageBoxW");
    EXPECT_EQ(question.control.x87ControlWord, startupWord);
#if VORNGL_HAS_X87
    EXPECT_EQ(question.control.sseControlStatus & sseMaskBits, sseMaskBits);
#endif
    EXPECT_EQ(question.pendingExceptions, 0);
    for (std::size_t index = 1; index < calls.size(); ++index) {
        // Calls at a greater depth are made from inside another call, where the layer may have
        // loaded a control of its own, so just the outermost ones are held to the start-up word.
        if (calls[index].depth == 0) {
            EXPECT_EQ(calls[index].control.x87ControlWord, startupWord) << calls[index].name << " at " << index;
        }
    }
    EXPECT_EQ(ReadFloatingPointControl().x87ControlWord, startupWord);
}

TEST_F(FloatingPointTest, WindowCreationPutsBackTheControlInForceBeforeIt) {
    // All masked, 64-bit precision, rounding toward zero; SSE rounding down.
    const FloatingPointControl before{0x0F7F, 0x3F80};
    // 0x0F7F already has the reserved bit 6 set, so it reads back as loaded and can be compared
    // directly, without X87WordAsReadFor.
    LoadFloatingPointControl(before);

    ASSERT_TRUE(contract::OpenWindowed());

    const auto& calls = scripted::Calls();
    const std::size_t create = scripted::FindCall("CreateWindowExW");
    EXPECT_EQ(calls[create].control.x87ControlWord, before.x87ControlWord);
    // Inside the call the layer had loaded its own control, as a driver might.
    ASSERT_GT(calls.size(), create + 1);
    // Depth 1 marks a call made while CreateWindowExW is still running. Seeing the layer's control
    // there proves it really was changed, so the checks on GetDC below are not met by a control
    // nobody touched.
    ASSERT_EQ(calls[create + 1].depth, 1);
    EXPECT_EQ(calls[create + 1].control.x87ControlWord, scripted::ControlLoadedByCreateWindow().x87ControlWord);

    const scripted::CallRecord& next = calls[scripted::FindCall("GetDC")];
    EXPECT_EQ(next.control.x87ControlWord, before.x87ControlWord);
    EXPECT_EQ(next.control.sseControlStatus, before.sseControlStatus);
    EXPECT_EQ(next.pendingExceptions, 0) << "the flag raised inside the call is cleared";
    EXPECT_EQ(ReadFloatingPointControl().x87ControlWord, before.x87ControlWord);
    // The low six bits are sticky exception flags, which ordinary arithmetic may set after the
    // creation; they are left out so that the masks and the rounding are what is compared.
    EXPECT_EQ(ReadFloatingPointControl().sseControlStatus & ~0x3Fu, before.sseControlStatus);
}

}  // namespace
