/*
 * Finds the tests' paths: an environment variable wins over the compiled-in default, and the
 * artifact folder is created on request.
 */
#include "harness/locations.h"

#include <sys/stat.h>

#include <cstdlib>

namespace vorntest {

std::string ArtifactDirectory() {
    const char* configured = std::getenv("VORNGL_ARTIFACTS");
    const std::string directory = configured ? configured : VORNTEST_DEFAULT_ARTIFACTS;
    // Creates the last path component only; an existing folder is left as it is.
    mkdir(directory.c_str(), 0755);
    return directory;
}

std::string ProgramPath() {
    const char* configured = std::getenv("VORNGL_BINARY");
    return configured ? configured : VORNTEST_PROGRAM;
}

}  // namespace vorntest
