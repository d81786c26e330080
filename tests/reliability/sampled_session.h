// The program session for the tests that watch the program over time: what it adds
// to vorntest::ProgramSession is a sample of what the program holds (memory, files,
// X resources) and how many frames it has drawn.
#pragma once

// GoogleTest comes before Xlib, whose macros (None, Bool) would break it.
#include "tests/support/program_session.h"

#include <cstdint>
#include <map>
#include <string>

namespace reliability {

using vorntest::mainTitle;
using vorntest::Milliseconds;

// What the program holds at one moment.
struct Holdings {
    long residentKilobytes = 0;
    int openFiles = 0;
    std::map<std::string, int> xResources;
    std::uint64_t frames = 0;
    int XResourceTotal() const;
};

class SampledSession : public vorntest::ProgramSession {
protected:
    Holdings Sample();
};

}  // namespace reliability
