// What each frame finds in FrameInput: every key press since the frame before, the
// keys held, and the time from the performance counter since the first window opened.
#include <functional>
#include <map>
#include <ostream>
#include <vector>

#include "tests/contract/contract_fixture.h"
#include "tests/support/case_name.h"

namespace {

struct PostedMessage {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

// Key data as the window system gives it: a repeat count of 1, and for a held key's
// repeats and for every release the previous-state bit.
constexpr LPARAM keyDownData = 1;
constexpr LPARAM repeatData = keyDownData | (LPARAM{1} << 30);
constexpr LPARAM keyUpData = static_cast<LPARAM>(0xC0000001u);

PostedMessage Down(WPARAM key) { return {WM_KEYDOWN, key, keyDownData}; }
PostedMessage Repeat(WPARAM key) { return {WM_KEYDOWN, key, repeatData}; }
PostedMessage Up(WPARAM key) { return {WM_KEYUP, key, keyUpData}; }

class SceneInputTest : public ContractTest {
protected:
    void SetUp() override {
        ContractTest::SetUp();
        scripted::AnswerMessageBoxes({IDNO});
        scripted::SetPassHook([this](int) {
            for (const auto& action : everyPass_) action();
            auto actions = actions_.find(Seam().drawFrameCalls);
            if (actions == actions_.end()) return;
            const auto due = std::move(actions->second);
            actions_.erase(actions);
            for (const auto& action : due) action();
        });
    }

    // Runs `action` once, on the first pass that starts with this many frames drawn:
    // what it posts is delivered before the next frame, which comes only on a pass
    // that finds the queue empty.
    void AfterFrames(int frames, std::function<void()> action) { actions_[frames].push_back(std::move(action)); }
    void PostAfterFrames(int frames, const std::vector<PostedMessage>& messages) {
        AfterFrames(frames, [messages] {
            for (const PostedMessage& posted : messages) scripted::Post(posted.message, posted.wParam, posted.lParam);
        });
    }
    void EveryPass(std::function<void()> action) { everyPass_.push_back(std::move(action)); }
    void QuitAfterFrames(int frames) {
        AfterFrames(frames, [] { scripted::Post(WM_QUIT); });
    }

    static const FrameSeen& Frame(int number) { return Seam().frames.at(static_cast<std::size_t>(number - 1)); }
    static int PressesOfAnyKey(const FrameSeen& frame) {
        int presses = 0;
        for (int count : frame.input.keyPresses) presses += count;
        return presses;
    }

    std::map<int, std::vector<std::function<void()>>> actions_;
    std::vector<std::function<void()>> everyPass_;
};

struct BetweenFramesCase {
    const char* name;
    std::vector<PostedMessage> messages;  // between the first frame and the second
    int presses;                          // of 'L' that the second frame finds
    bool held;                            // whether it finds 'L' held
};

void PrintTo(const BetweenFramesCase& between, std::ostream* out) { *out << between.name; }

class BetweenFramesTest : public SceneInputTest, public ::testing::WithParamInterface<BetweenFramesCase> {};

TEST_P(BetweenFramesTest, TheNextFrameFindsEveryPressAndTheFrameAfterNone) {
    PostAfterFrames(1, GetParam().messages);
    QuitAfterFrames(3);

    RunApplication();

    ASSERT_EQ(Seam().frames.size(), 3u);
    EXPECT_EQ(PressesOfAnyKey(Frame(1)), 0);
    EXPECT_EQ(Frame(2).input.keyPresses['L'], GetParam().presses);
    EXPECT_EQ(PressesOfAnyKey(Frame(2)), GetParam().presses) << "presses of 'L' alone";
    EXPECT_EQ(Frame(2).held['L'], GetParam().held);
    EXPECT_EQ(PressesOfAnyKey(Frame(3)), 0) << "a frame's presses are spent once it is drawn";
    EXPECT_EQ(Frame(3).held['L'], GetParam().held);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, BetweenFramesTest,
    ::testing::Values(
        // Pressed and let go before any frame could see it held: still a press each time.
        BetweenFramesCase{"ThreeTaps", {Down('L'), Up('L'), Down('L'), Up('L'), Down('L'), Up('L')}, 3, false},
        BetweenFramesCase{"PressedAndHeld", {Down('L')}, 1, true},
        // A held key's key-downs with the previous-state bit are its repeats, not presses.
        BetweenFramesCase{"HeldWithRepeats", {Down('L'), Repeat('L'), Repeat('L')}, 1, true},
        BetweenFramesCase{"RepeatsAlone", {Repeat('L'), Repeat('L')}, 0, true},
        BetweenFramesCase{"LetGoAlone", {Up('L')}, 0, false},
        // No virtual-key code is that large: nothing is counted, nothing is written past the table.
        BetweenFramesCase{"CodeBeyondTheTable", {Down(0x1FF), Up(0x1FF)}, 0, false}),
    vorntest::CaseName());

TEST_F(SceneInputTest, TapsWhileMinimisedReachTheFirstFrameDrawnAfter) {
    AfterFrames(1, [] {
        scripted::SendMinimiseDuringNextPeek();
        for (int tap = 0; tap < 2; ++tap) {
            scripted::PostKeyDown(VK_SPACE);
            scripted::PostKeyUp(VK_SPACE);
        }
    });
    int minimisedPasses = 0;
    EveryPass([&] {
        if (!AppState.active && ++minimisedPasses == 10) scripted::SendRestoreDuringNextPeek();
    });
    QuitAfterFrames(2);

    RunApplication();

    EXPECT_GE(minimisedPasses, 10);
    ASSERT_EQ(Seam().frames.size(), 2u) << "no frame while minimised";
    EXPECT_EQ(Frame(2).input.keyPresses[VK_SPACE], 2);
}

TEST_F(SceneInputTest, FramesAreTimedByThePerformanceCounterFromTheFirstWindow) {
    scripted::AdvanceClock(7.0);  // before the program starts: not the scene's time
    AfterFrames(0, [] { scripted::AdvanceClock(0.5); });
    AfterFrames(1, [] { scripted::AdvanceClock(0.25); });
    AfterFrames(2, [] { scripted::PostKeyDown(VK_RIGHT); });  // a pass that moves no time
    QuitAfterFrames(3);

    RunApplication();

    ASSERT_EQ(Seam().frames.size(), 3u);
    EXPECT_DOUBLE_EQ(Frame(1).input.seconds, 0.5);
    EXPECT_DOUBLE_EQ(Frame(1).input.frameSeconds, 0.5);
    EXPECT_DOUBLE_EQ(Frame(2).input.seconds, 0.75);
    EXPECT_DOUBLE_EQ(Frame(2).input.frameSeconds, 0.25);
    EXPECT_DOUBLE_EQ(Frame(3).input.seconds, 0.75);
    EXPECT_DOUBLE_EQ(Frame(3).input.frameSeconds, 0.0);
}

TEST_F(SceneInputTest, AnF1ToggleGivesTheNewContextItsStateAndTheTimeGoesOn) {
    AfterFrames(1, [] {
        scripted::AdvanceClock(1.0);
        scripted::PostKeyDown(VK_F1);
    });
    AfterFrames(2, [] {
        scripted::AdvanceClock(0.5);
        scripted::PostKeyUp(VK_F1);
    });
    QuitAfterFrames(3);

    RunApplication();

    EXPECT_EQ(scripted::WindowCreations().size(), 2u);
    EXPECT_EQ(Seam().initRenderStateCalls, 2) << "once for each context";
    ASSERT_EQ(Seam().frames.size(), 3u);
    EXPECT_DOUBLE_EQ(Frame(2).input.seconds, 1.0) << "the frame drawn before the toggle";
    EXPECT_EQ(Frame(2).input.keyPresses[VK_F1], 1) << "the program's own keys are the scene's to see too";
    EXPECT_DOUBLE_EQ(Frame(3).input.seconds, 1.5) << "the new window's frames go on from the old one's time";
    EXPECT_DOUBLE_EQ(Frame(3).input.frameSeconds, 0.5);
}

}  // namespace
