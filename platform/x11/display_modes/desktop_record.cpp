#include "platform/x11/display_modes/desktop_record.h"

#include <X11/Xatom.h>

#include <string>

#include "platform/x11/connection/x11_atoms.h"
#include "platform/x11/connection/x11_properties.h"
#include "platform/x11/display_modes/display_mode_xrandr.h"

namespace x11 {

namespace {

// A text property, so that `xprop -root` shows it to whoever wonders why the
// desktop came back as it did.
Atom RecordAtom(Display* display) { return AtomOf(display, AtomName::VornglDesktopConfiguration); }

constexpr long longestRecord = 4096;  // in 32-bit units: far more than any configuration's line

void WriteDesktopRecord(Display* display, const Configuration& desktop) {
    const std::string text = FormatConfiguration(desktop);
    XChangeProperty(display, DefaultRootWindow(display), RecordAtom(display), XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
}

void RemoveDesktopRecord(Display* display) { XDeleteProperty(display, DefaultRootWindow(display), RecordAtom(display)); }

// The recorded desktop, if a temporary mode may be in force.
std::optional<Configuration> ReadDesktopRecord(Display* display) {
    const std::optional<std::string> record =
        ReadTextProperty(display, DefaultRootWindow(display), RecordAtom(display), XA_STRING, longestRecord);
    if (!record) return std::nullopt;
    return ParseConfiguration(*record);
}

}  // namespace

void KeepDesktopRecorded(Display* display, const Configuration& inForce) {
    if (!ReadDesktopRecord(display)) {
        WriteDesktopRecord(display, inForce);
    }
}

bool PutBackRecordedDesktop(Display* display) {
    const std::optional<Configuration> desktop = ReadDesktopRecord(display);
    if (!desktop) {
        return true;
    }
    if (!RestoreConfiguration(display, *desktop)) {
        return false;
    }
    RemoveDesktopRecord(display);
    return true;
}

}  // namespace x11
