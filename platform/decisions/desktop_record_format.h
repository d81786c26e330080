// The desktop record as the root window's property holds it: the desktop's own
// configuration, then each program that switched away from it with the guardian
// that watches that program. A later program reads the owners to tell a record
// that a live program relies on from one left behind with the desktop switched,
// when every program and guardian in it has gone (killed together, say).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/decisions/display_mode_plan.h"

namespace decisions {

// A process as /proc knows it: its id and its start time (clock ticks after boot,
// the 22nd field of /proc/PID/stat), which tells it from a later process that is
// given the same id.
struct ProcessStamp {
    long pid = 0;
    unsigned long long start = 0;
    bool operator==(const ProcessStamp& other) const { return pid == other.pid && start == other.start; }
};

struct RecordOwner {
    std::string host;  // where the stamps were taken: only there can /proc check them
    ProcessStamp program;
    ProcessStamp guardian;
};

struct DesktopRecord {
    Configuration desktop;
    std::vector<RecordOwner> owners;  // none in a record that names none
};

// "CONFIGURATION; owner HOST program PID START guardian PID START; owner ...": the
// configuration as FormatConfiguration writes it. A host name is one word: blanks
// and semicolons in it are written as '_'.
std::string FormatDesktopRecord(const DesktopRecord& record);
// Nothing for text that is not a whole record.
std::optional<DesktopRecord> ParseDesktopRecord(const std::string& text);

// The record's entry for this owner's program, replaced, or added at the end.
void KeepOwner(DesktopRecord& record, const RecordOwner& owner);

// Whether the record was left behind: it names owners, all of them on `host`, and
// not one of their programs or guardians is alive as `lives` says. A record that
// names no owner, or one on another host, cannot be known to be; it is not.
bool LeftBehind(const DesktopRecord& record, const std::string& host,
                const std::function<bool(const ProcessStamp&)>& lives);

}  // namespace decisions
