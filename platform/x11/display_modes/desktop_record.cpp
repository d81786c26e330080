#include "platform/x11/display_modes/desktop_record.h"

#include <X11/Xatom.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "platform/x11/connection/x11_atoms.h"
#include "platform/x11/connection/x11_properties.h"
#include "platform/x11/display_modes/display_mode_xrandr.h"
#include "platform/x11/display_modes/process_stamps.h"

namespace x11 {

namespace {

// A text property, so that `xprop -root` shows it to whoever wonders why the
// desktop came back as it did.
Atom RecordAtom(Display* display) { return AtomOf(display, AtomName::VornglDesktopConfiguration); }

constexpr long longestRecord = 4096;  // in 32-bit units: far more than any configuration's line

void WriteDesktopRecord(Display* display, const DesktopRecord& record) {
    const std::string text = FormatDesktopRecord(record);
    XChangeProperty(display, DefaultRootWindow(display), RecordAtom(display), XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
}

void RemoveDesktopRecord(Display* display) { XDeleteProperty(display, DefaultRootWindow(display), RecordAtom(display)); }

// Any client may have written the record: what a terminal would take for its own
// codes is shown as '?', and a long one is cut.
std::string Printable(const std::string& record) {
    constexpr std::size_t longestShown = 160;
    std::string shown = record.substr(0, longestShown);
    for (char& c : shown) {
        if (c < 0x20 || c > 0x7e) c = '?';
    }
    return record.size() > longestShown ? shown + "..." : shown;
}

// Silent unless asked for, as the layer's X errors are: a dropped record explains
// a desktop that did not come back as someone expected.
void ReportDroppedRecord(const std::string& record, const std::string& why) {
    const char* debug = std::getenv("VORNGL_DEBUG_X11");
    if (debug == nullptr || std::strcmp(debug, "1") != 0) return;
    std::fprintf(stderr,
                 "vorngl: the desktop record \"%s\" on the root window is dropped: %s; the screen as it is now is "
                 "the desktop.\n",
                 Printable(record).c_str(), why.c_str());
    std::fflush(stderr);
}

// The record, when one is there that the server could show. A record that is not
// (garbled by another client, or naming a mode, CRTC or output that has gone) is
// removed: trusted, it would leave every later run's screen switched.
std::optional<DesktopRecord> ReadTrueRecord(Display* display) {
    const std::optional<std::string> text =
        ReadTextProperty(display, DefaultRootWindow(display), RecordAtom(display), XA_STRING, longestRecord);
    if (!text) return std::nullopt;
    const std::optional<DesktopRecord> record = ParseDesktopRecord(*text);
    const std::string why = record ? WhyNotShowable(display, record->desktop) : "it does not parse";
    if (why.empty()) return record;
    ReportDroppedRecord(*text, why);
    RemoveDesktopRecord(display);
    return std::nullopt;
}

std::string SizeText(const ScreenSize& size) { return std::to_string(size.width) + "x" + std::to_string(size.height); }

std::string ProcessesText(const std::vector<RecordOwner>& owners) {
    std::string text = owners.size() == 1 ? "process " : "processes ";
    for (std::size_t i = 0; i < owners.size(); ++i) {
        text += (i == 0 ? "" : ", ") + std::to_string(owners[i].program.pid);
    }
    return text;
}

bool Same(const Configuration& a, const Configuration& b) { return FormatConfiguration(a) == FormatConfiguration(b); }

bool PutBack(Display* display, const Configuration& desktop) {
    if (!RestoreConfiguration(display, desktop)) return false;
    RemoveDesktopRecord(display);
    return true;
}

}  // namespace

Configuration TakeOverDesktop(Display* display, const Configuration& inForce) {
    if (const std::optional<DesktopRecord> recorded = ReadTrueRecord(display)) {
        return recorded->desktop;
    }
    WriteDesktopRecord(display, DesktopRecord{inForce, {}});
    return inForce;
}

void KeepRecordOwner(Display* display, const RecordOwner& owner) {
    std::optional<DesktopRecord> recorded = ReadTrueRecord(display);
    if (!recorded) return;  // gone: the program's own copy is the desktop now
    KeepOwner(*recorded, owner);
    WriteDesktopRecord(display, *recorded);
}

bool PutBackDesktop(Display* display, const OwnSwitch* own) {
    const std::optional<DesktopRecord> recorded = ReadTrueRecord(display);
    if (recorded && (own == nullptr || Same(recorded->desktop, own->desktop))) {
        return PutBack(display, recorded->desktop);
    }
    // The record has been deleted or rewritten by another client while this
    // program's mode was in force: the program's own copy is the desktop. Once the
    // screen shows something else, someone has put a desktop back already.
    if (own != nullptr && ShowsConfiguration(display, own->mode)) {
        return PutBack(display, own->desktop);
    }
    return true;
}

bool HasDesktopRecord(Display* display) {
    return ReadTextProperty(display, DefaultRootWindow(display), RecordAtom(display), XA_STRING, longestRecord)
        .has_value();
}

void PutBackLeftBehindDesktop(Display* display, const std::string& host) {
    const std::optional<DesktopRecord> recorded = ReadTrueRecord(display);
    if (!recorded || !LeftBehind(*recorded, host, Lives)) return;
    ScreenSize left;
    RootWindowSize(display, &left.width, &left.height);
    const std::string desktop = SizeText(recorded->desktop.screen);
    if (!PutBack(display, recorded->desktop)) {
        std::fprintf(stderr,
                     "vorngl: the desktop was left at %s by a program that ended without putting it back (%s); its "
                     "own mode, %s, cannot be put back.\n",
                     SizeText(left).c_str(), ProcessesText(recorded->owners).c_str(), desktop.c_str());
    } else {
        std::fprintf(stderr,
                     "vorngl: the desktop was left at %s by a program that ended without putting it back (%s); its "
                     "own mode, %s, is back.\n",
                     SizeText(left).c_str(), ProcessesText(recorded->owners).c_str(), desktop.c_str());
    }
    std::fflush(stderr);
}

}  // namespace x11
