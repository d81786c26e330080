// Lets a contract test make the scene's routines fail, and counts how often the
// program called them. Everything else about them is the real code.
#pragma once

struct SceneSeam {
    bool initRenderStateResult = true;
    bool drawFrameResult = true;
    int initRenderStateCalls = 0;
    int drawFrameCalls = 0;
};

// Reset to the defaults by the contract fixture before each test.
SceneSeam& Seam();
