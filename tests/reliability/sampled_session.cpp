/*
 * Takes one reading of a running program's memory, open files, X resources and frame count; the
 * four are read one after another, so a sample is not a single instant while the program runs.
 */
#include "tests/reliability/sampled_session.h"

#include <numeric>

#include "harness/client_resources.h"

namespace reliability {

int Holdings::XResourceTotal() const {
    return std::accumulate(xResources.begin(), xResources.end(), 0,
                           [](int sum, const auto& entry) { return sum + entry.second; });
}

Holdings SampledSession::Sample() {
    Holdings now;
    now.residentKilobytes = vorntest::ResidentKilobytes(program_->Pid());
    now.openFiles = vorntest::OpenFileDescriptors(program_->Pid());
    now.xResources = vorntest::ResourcesOfClient(display_, program_->Pid());
    now.frames = counts_.Clears();
    return now;
}

}  // namespace reliability
