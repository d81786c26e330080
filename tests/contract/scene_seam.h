// Lets a contract test make the scene's routines fail, and counts how often the
// program called them. Everything else about them is the real code.
#pragma once

#include <array>
#include <vector>

#include "scene/scene_input.h"

// What one DrawFrame found in FrameInput, the held keys copied as they were then.
struct FrameSeen {
    SceneInput input;
    std::array<bool, sceneKeyCount> held;
};

struct SceneSeam {
    bool initRenderStateResult = true;
    bool drawFrameResult = true;
    int initRenderStateCalls = 0;
    int drawFrameCalls = 0;
    std::vector<FrameSeen> frames;  // one a DrawFrame, in order
};

// Reset to the defaults by the contract fixture before each test.
SceneSeam& Seam();
