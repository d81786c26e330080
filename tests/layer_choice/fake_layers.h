// Two layers that only record which of their calls were made, in the namespaces of
// the real ones, for the dispatcher to choose between.
#pragma once

#include <string>
#include <vector>

namespace fake_layers {

struct Record {
    std::vector<std::string> calls;  // the names, in order
    int connects = 0;                // Connect calls
    bool connectAnswer = false;
};
extern Record x11;
extern Record wayland;

}  // namespace fake_layers
