/*
 * Checks SetFocusBy against a layer made of four callbacks: the window focused now, whether a
 * window exists, and the two steps of activating and focusing. The steps are recorded in the
 * global layer, which can also play a window destroyed in the middle of either one.
 */
#include "platform/win32_model/focus.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using win32_model::FocusCalls;
using win32_model::SetFocusBy;

const HWND focused = reinterpret_cast<HWND>(std::uintptr_t{0x10001});
const HWND other = reinterpret_cast<HWND>(std::uintptr_t{0x10002});
const HWND dead = reinterpret_cast<HWND>(std::uintptr_t{0x10003});

// A layer whose `other` window's procedure destroys it at the step named.
struct Layer {
    std::string destroysAt;  // "activate", "moveFocus" or ""
    std::vector<std::string> steps;
};
Layer layer;

// Whatever is neither null nor focused reads as "other", the dead window too; its case expects no
// steps, so any call for it would still show.
std::string Name(HWND window) { return window == nullptr ? "none" : window == focused ? "focused" : "other"; }

// The last two return whether the window outlived the step; false stands for its destruction
// there.
constexpr FocusCalls calls = {
    [] { return focused; },
    [](HWND window) { return window != dead; },
    [](HWND window) {
        layer.steps.push_back("activate " + Name(window));
        return layer.destroysAt != "activate";
    },
    [](HWND window) {
        layer.steps.push_back("focus " + Name(window));
        return layer.destroysAt != "moveFocus";
    },
};

// The answer is the window that had the focus before, or null when the move failed. A window lost
// at its activation is never given the focus, so that case records one step.
TEST(FocusTest, TheStepsAndTheAnswer) {
    struct Case {
        const char* what;
        HWND window;
        const char* destroysAt;
        HWND answer;
        std::vector<std::string> steps;
    } cases[] = {
        {"another window: activated, then focused", other, "", focused, {"activate other", "focus other"}},
        {"none: the focus goes", nullptr, "", focused, {"focus none"}},
        {"a window that is not", dead, "", nullptr, {}},
        {"destroyed at its activation", other, "activate", nullptr, {"activate other"}},
        {"destroyed at its focus", other, "moveFocus", nullptr, {"activate other", "focus other"}},
    };
    for (const Case& c : cases) {
        // A fresh layer for each case, or the steps of the last one would be compared too.
        layer = Layer{c.destroysAt, {}};
        EXPECT_EQ(SetFocusBy(calls, c.window), c.answer) << c.what;
        EXPECT_EQ(layer.steps, c.steps) << c.what;
    }
}

}  // namespace
