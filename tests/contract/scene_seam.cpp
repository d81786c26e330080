// The linker sends the program's calls of InitRenderState and DrawFrame here
// (--wrap in CMakeLists.txt); the real routines still run, and then the seam may
// turn their result into the failure a test asks for.
#include "tests/contract/scene_seam.h"

SceneSeam& Seam() {
    static SceneSeam seam;
    return seam;
}

extern "C" bool __real__Z15InitRenderStatev();
extern "C" bool __real__Z9DrawFramev();

extern "C" bool __wrap__Z15InitRenderStatev() {
    Seam().initRenderStateCalls += 1;
    const bool result = __real__Z15InitRenderStatev();
    return result && Seam().initRenderStateResult;
}

extern "C" bool __wrap__Z9DrawFramev() {
    Seam().drawFrameCalls += 1;
    FrameSeen seen{FrameInput, {}};
    for (int key = 0; key < sceneKeyCount; ++key) {
        seen.held[key] = FrameInput.keysHeld[key];
    }
    Seam().frames.push_back(seen);
    const bool result = __real__Z9DrawFramev();
    return result && Seam().drawFrameResult;
}
