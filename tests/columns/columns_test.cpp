// The example scene of examples/columns, pinned as a scene of your own would be in
// tests/scene: its frames at chosen moments against tables of probe pixels, with the
// time and the keys given through FrameInput; a new context drawing what the old
// one drew; and the whole program on the scripted layer, whose clock the test moves.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "app/run_application.h"
#include "platform/scripted/offscreen_gl.h"
#include "platform/scripted/scripted_platform.h"
#include "scene/scene.h"
#include "scene/scene_input.h"
#include "tests/support/case_name.h"
#include "tests/support/frame_probes.h"

namespace {

using vorntest::Frame;
using vorntest::Probe;

// A 4:3 frame, large enough for every probe to sit well inside the face it looks at.
constexpr int frameWidth = 400;
constexpr int frameHeight = 300;

constexpr vorntest::Pixel background = {13, 15, 31};

// The scene keeps its state (the view, the wave, the pause) from frame to frame, as
// a scene does: a pinned moment is reached from its first frame. Each test runs in a
// process of its own under ctest; one that finds a frame already drawn in its
// process (the test program run whole) does not run.
bool sceneHasDrawn = false;

#define SKIP_UNLESS_FIRST_FRAME()                                                                      \
    if (sceneHasDrawn) {                                                                               \
        GTEST_SKIP() << "the scene has drawn in this process already: run this test alone, as ctest does"; \
    }

// One frame of a moment: the time since the frame before and the keys for it.
struct Step {
    double frameSeconds;
    int heldKey = 0;     // 0: none
    int pressedKey = 0;  // 0: none
    int presses = 0;
};

class ColumnsTest : public ::testing::Test {
protected:
    void SetUp() override { context_ = NewContext(); }
    void TearDown() override {
        FrameInput = SceneInput{noKeysHeld, {}, 0.0, 0.0};
        context_.reset();
    }

    // A context as the window makes one: sized, then set up by the scene.
    static std::unique_ptr<scripted::OffscreenGlContext> NewContext() {
        auto context = scripted::OffscreenGlContext::Create(frameWidth, frameHeight);
        if (context == nullptr || !context->MakeCurrent()) {
            ADD_FAILURE() << "no offscreen OpenGL context from EGL";
            return nullptr;
        }
        ResizeViewport(frameWidth, frameHeight);
        EXPECT_TRUE(InitRenderState());
        return context;
    }

    // Draws the steps as the main loop would, FrameInput filled as the window and the
    // loop fill it, and reads the last frame back.
    Frame Draw(const std::vector<Step>& steps) {
        for (const Step& step : steps) {
            bool held[sceneKeyCount] = {};
            held[step.heldKey] = step.heldKey != 0;
            seconds_ += step.frameSeconds;
            FrameInput = SceneInput{held, {}, seconds_, step.frameSeconds};
            FrameInput.keyPresses[step.pressedKey] = step.presses;
            sceneHasDrawn = true;
            EXPECT_TRUE(DrawFrame());
        }
        FrameInput = SceneInput{noKeysHeld, {}, seconds_, 0.0};
        return Frame::Read(frameWidth, frameHeight);
    }

    std::unique_ptr<scripted::OffscreenGlContext> context_;
    double seconds_ = 0.0;
};

// ---------------------------------------------------------------------------
// Pinned moments. Points count from the bottom left, as GL does. Each table holds,
// beside the background and the middle of the field, a point where each of the
// other moments looks otherwise, so that none passes for another.
// ---------------------------------------------------------------------------
const std::vector<Probe> firstFrame = {
    {"background, top left", 10, 283, background},
    {"middle of the field", 192, 150, {0, 115, 86}},
    {"far left, a side in shade", 122, 199, {115, 86, 0}},
    {"left, beside the field", 87, 108, background},
    {"front, a side in shade", 178, 66, {0, 115, 115}},
};

// 0.6 s on, the wave has run outwards: other columns stand high, other faces show.
const std::vector<Probe> waveRunOn = {
    {"background, top left", 10, 283, background},
    {"middle of the field", 185, 136, {0, 115, 86}},
    {"far left, over columns the wave has lowered", 122, 199, background},
    {"front right, between columns", 276, 66, background},
    {"front, a side in shade", 150, 59, {0, 115, 86}},
};

// Right held for half a second turns the field 45 degrees (paused at the first frame).
const std::vector<Probe> turnedRight = {
    {"background, top left", 10, 283, background},
    {"middle of the field", 199, 164, {0, 142, 71}},
    {"left, the red corner turned into view", 87, 108, {142, 71, 0}},
    {"right, a top in the light", 304, 94, {0, 255, 237}},
    {"right, a side in shade", 283, 87, {0, 142, 71}},
};

// Up held for a quarter of a second looks at the field from lower down.
const std::vector<Probe> tiltedUp = {
    {"background, top left", 10, 283, background},
    {"middle of the field", 199, 150, {0, 110, 146}},
    {"front, below the field", 178, 66, background},
    {"front left, below the field", 150, 59, background},
    {"right, past the field", 311, 115, background},
};

struct Moment {
    const char* name;
    std::vector<Step> steps;  // from the scene's first frame
    const std::vector<Probe>* probes;
};

void PrintTo(const Moment& moment, std::ostream* out) { *out << moment.name; }

class PinnedMomentTest : public ColumnsTest, public ::testing::WithParamInterface<Moment> {};

TEST_P(PinnedMomentTest, ShowsThePinnedColoursAtItsProbes) {
    SKIP_UNLESS_FIRST_FRAME();
    const Frame frame = Draw(GetParam().steps);

    const std::string screenshot = frame.Save(std::string("columns-") + GetParam().name);
    EXPECT_EQ(frame.Misses(*GetParam().probes), "") << "the frame: " << screenshot;
}

INSTANTIATE_TEST_SUITE_P(
    Moments, PinnedMomentTest,
    ::testing::Values(
        Moment{"FirstFrame", {{0.0}}, &firstFrame},
        Moment{"WaveRunOn", {{0.0}, {0.6}}, &waveRunOn},
        Moment{"TurnedRight", {{0.0, 0, VK_SPACE, 1}, {0.5, VK_RIGHT}}, &turnedRight},
        Moment{"TiltedUp", {{0.0, 0, VK_SPACE, 1}, {0.25, VK_UP}}, &tiltedUp},
        // Paused by Space, the wave stands however long the frames take.
        Moment{"PausedForASecond", {{0.0, 0, VK_SPACE, 1}, {1.0}}, &firstFrame},
        // Two taps between two frames: paused and going again, none lost.
        Moment{"TwoTapsOfSpace", {{0.0, 0, VK_SPACE, 2}, {0.6}}, &waveRunOn},
        // Turned right and back left again by as much.
        Moment{"TurnedAndBack", {{0.0, 0, VK_SPACE, 1}, {0.5, VK_RIGHT}, {0.5, VK_LEFT}}, &firstFrame}),
    vorntest::CaseName());

// An F1 toggle gives the scene a new context, with none of the old one's state: the
// light and the column's display list are made again, and the frame is the same.
TEST_F(ColumnsTest, ANewContextDrawsWhatTheOldOneDrew) {
    const Frame before = Draw({{0.0}});
    context_.reset();
    context_ = NewContext();
    ASSERT_NE(context_, nullptr);

    const Frame after = Draw({{0.0}});

    EXPECT_TRUE(after == before) << "before: " << before.Save("columns-context-before")
                                 << ", after: " << after.Save("columns-context-after");
    EXPECT_NE(after.At(frameWidth / 2, frameHeight / 2).green, background.green) << "the field is drawn";
}

// ---------------------------------------------------------------------------
// The whole program, vorngl_columns, on the scripted layer: the window procedure and
// the main loop fill FrameInput, from keys the test posts and the clock it moves.
// ---------------------------------------------------------------------------
class ColumnsProgramTest : public ::testing::Test {
protected:
    // The scripted context draws into a small pbuffer: a window of its size shows the
    // whole field.
    static constexpr int windowSize = scripted::OffscreenGlContext::surfaceWidth;

    void SetUp() override {
        scripted::Reset();
        scripted::AnswerMessageBoxes({IDNO});
        scripted::SetPassHook([this](int) {
            auto due = actions_.find(static_cast<int>(scripted::Swaps().size()));
            if (due != actions_.end()) {
                const auto actions = std::move(due->second);
                actions_.erase(due);
                for (const auto& action : actions) action();
            }
        });
        AfterFrames(0, [] {
            scripted::Post(WM_SIZE, SIZE_RESTORED, MAKELPARAM(windowSize, windowSize));
        });
    }
    void TearDown() override { scripted::Reset(); }

    // Runs `action` on the first pass after this many frames have been drawn (each
    // followed by its swap): what it posts is taken before the next frame.
    void AfterFrames(int frames, std::function<void()> action) { actions_[frames].push_back(std::move(action)); }
    void ReadFrameAfter(int frames, std::optional<Frame>* into) {
        AfterFrames(frames, [into] { into->emplace(Frame::Read(windowSize, windowSize)); });
    }

    std::map<int, std::vector<std::function<void()>>> actions_;
};

TEST_F(ColumnsProgramTest, ATapOfSpaceBetweenFramesStopsTheWaveWhateverTheClockDoes) {
    sceneHasDrawn = true;
    std::optional<Frame> moving, paused, later;
    // Frame 1 takes the size; frames 2 and 3, half a second apart, show the wave moving.
    AfterFrames(1, [] { scripted::AdvanceClock(0.5); });
    ReadFrameAfter(2, &moving);
    AfterFrames(2, [] { scripted::AdvanceClock(0.5); });
    ReadFrameAfter(3, &paused);
    AfterFrames(3, [] {
        scripted::PostKeyDown(VK_SPACE);
        scripted::PostKeyUp(VK_SPACE);  // both before the next frame: it sees no key held
    });
    AfterFrames(4, [] { scripted::AdvanceClock(1.0); });
    ReadFrameAfter(5, &later);
    AfterFrames(5, [] { scripted::Post(WM_QUIT); });

    RunApplication();

    ASSERT_TRUE(moving && paused && later) << "every frame was read";
    EXPECT_TRUE(*paused != *moving) << "the wave moves with the clock";
    EXPECT_TRUE(*later == *paused) << "paused by the tap: " << later->Save("columns-program-paused") << ", "
                                   << paused->Save("columns-program-before");
}

}  // namespace
