// Where the harness finds the program and puts what a run leaves behind.
#pragma once

#include <string>

namespace vorntest {

// The folder for artefacts (screenshots) of this test run: $VORNGL_ARTIFACTS or
// build/test-artifacts; created on first use.
std::string ArtifactDirectory();

// The program to run: $VORNGL_BINARY when set (another build of it, say), else the
// one this build made of the framework and the skeleton's own scene (tests/skeleton),
// vorngl_skeleton: what the tests prove of the window system holds whatever scene/
// draws, and a scene's own tests are in tests/scene.
std::string ProgramPath();

}  // namespace vorntest
