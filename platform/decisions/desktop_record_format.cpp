/*
 * Turns a desktop record into one line of text and back, and works on its list of owners.
 * Semicolons split the line: the configuration comes first, then one part for each owner, and a
 * single bad part makes the whole text unreadable. KeepOwner and LeftBehind put host names through
 * the same rewriting as the formatter, so names compare equal whether they were read from text or
 * passed in.
 */
#include "platform/decisions/desktop_record_format.h"

#include <algorithm>
#include <sstream>

namespace decisions {

namespace {

constexpr char separator = ';';
constexpr std::size_t mostOwners = 64;  // more programs than share a screen; guards against a garbled record

std::string OneWord(std::string text) {
    for (char& c : text) {
        if (c == ' ' || c == '\t' || c == '\n' || c == separator) c = '_';
    }
    // An empty name would leave a gap, and the parser would take the word "program" for the host.
    return text.empty() ? "_" : text;
}

std::optional<RecordOwner> ParseOwner(const std::string& text) {
    std::istringstream in(text);
    std::string ownerWord, programWord, guardianWord, rest;
    RecordOwner owner;
    if (!(in >> ownerWord >> owner.host >> programWord >> owner.program.pid >> owner.program.start >> guardianWord >>
          owner.guardian.pid >> owner.guardian.start) ||
        ownerWord != "owner" || programWord != "program" || guardianWord != "guardian" || (in >> rest) ||
        owner.program.pid <= 0 || owner.guardian.pid <= 0) {
        return std::nullopt;
    }
    return owner;
}

}  // namespace

std::string FormatDesktopRecord(const DesktopRecord& record) {
    std::ostringstream text;
    text << FormatConfiguration(record.desktop);
    for (const RecordOwner& owner : record.owners) {
        text << separator << " owner " << OneWord(owner.host) << " program " << owner.program.pid << ' '
             << owner.program.start << " guardian " << owner.guardian.pid << ' ' << owner.guardian.start;
    }
    return text.str();
}

std::optional<DesktopRecord> ParseDesktopRecord(const std::string& text) {
    std::vector<std::string> parts;
    std::istringstream in(text);
    for (std::string part; std::getline(in, part, separator);) parts.push_back(part);
    // getline yields no empty part after a final separator, so text cut off just behind a
    // semicolon would pass for whole without the look at its last character.
    if (parts.empty() || parts.size() > mostOwners + 1 || (!text.empty() && text.back() == separator)) {
        return std::nullopt;
    }
    DesktopRecord record;
    const std::optional<Configuration> desktop = ParseConfiguration(parts.front());
    if (!desktop) return std::nullopt;
    record.desktop = *desktop;
    for (std::size_t i = 1; i < parts.size(); ++i) {
        const std::optional<RecordOwner> owner = ParseOwner(parts[i]);
        if (!owner) return std::nullopt;
        record.owners.push_back(*owner);
    }
    return record;
}

void KeepOwner(DesktopRecord& record, const RecordOwner& owner) {
    RecordOwner kept = owner;
    kept.host = OneWord(owner.host);
    for (RecordOwner& known : record.owners) {
        // The guardian is not compared, so a program that comes with a new guardian replaces its
        // old entry.
        if (known.host == kept.host && known.program == kept.program) {
            known = kept;
            return;
        }
    }
    record.owners.push_back(kept);
}

bool LeftBehind(const DesktopRecord& record, const std::string& host,
                const std::function<bool(const ProcessStamp&)>& lives) {
    // all_of holds for an empty list, which would make a record without owners count as left
    // behind.
    if (record.owners.empty()) return false;
    const std::string here = OneWord(host);
    return std::all_of(record.owners.begin(), record.owners.end(), [&](const RecordOwner& owner) {
        return owner.host == here && !lives(owner.program) && !lives(owner.guardian);
    });
}

}  // namespace decisions
