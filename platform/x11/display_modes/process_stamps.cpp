#include "platform/x11/display_modes/process_stamps.h"

#include <unistd.h>

#include <climits>
#include <fstream>
#include <sstream>

namespace x11 {

std::string ThisHost() {
    char name[HOST_NAME_MAX + 1] = {};
    if (gethostname(name, sizeof name - 1) != 0) return "";
    return name;
}

std::optional<ProcessStamp> StampOf(long pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    if (pid <= 0 || !std::getline(file, stat)) return std::nullopt;
    // The command's name, in parentheses, may hold blanks and parentheses itself:
    // the fields after it start at the last ')'. Then the state (the 3rd field) and,
    // 19 fields on, the start time (the 22nd).
    const std::size_t nameEnd = stat.rfind(')');
    if (nameEnd == std::string::npos) return std::nullopt;
    std::istringstream fields(stat.substr(nameEnd + 1));
    std::string state, skipped;
    fields >> state;
    for (int field = 4; field < 22; ++field) fields >> skipped;
    ProcessStamp stamp{pid, 0};
    if (!(fields >> stamp.start) || state == "Z" || state == "X") return std::nullopt;
    return stamp;
}

bool Lives(const ProcessStamp& stamp) { return StampOf(stamp.pid) == std::optional<ProcessStamp>(stamp); }

}  // namespace x11
