// This host's name and its processes' stamps, read from /proc: what the desktop
// record says of its owners, and how a later program checks them.
#pragma once

#include <optional>
#include <string>

#include "platform/decisions/desktop_record_format.h"

namespace x11 {
using decisions::ProcessStamp;

std::string ThisHost();

// The stamp of the process with this id while it runs; none once it has ended (a
// zombie has: it only waits to be reaped) or when /proc does not say.
std::optional<ProcessStamp> StampOf(long pid);

// Whether the process the stamp was taken of still runs.
bool Lives(const ProcessStamp& stamp);

}  // namespace x11
