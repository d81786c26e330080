/*
 * Reads the screen's outputs, CRTCs and modes through XRandR into plain records, and sends such
 * records back to the server. The functions that need the server's resources fetch them afresh on
 * each call and keep nothing between calls, so a caller that reads and then changes must hold a
 * ServerGrab across both. Reading gathers the lit CRTCs, lets MonitorChoice pick one and describes
 * that one and its neighbours. Applying and restoring pass a RandrConfigurator to
 * SwitchConfiguration or MoveToConfiguration, whose steps come back here as screen-size and CRTC
 * requests. Without XRandR 1.2 there are no resources, and each of these functions returns its own
 * fallback.
 */
#include "platform/x11/display_modes/display_mode_xrandr.h"

#include <X11/extensions/Xrandr.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "platform/x11/connection/x11_connection.h"

namespace x11 {

namespace {

// Xlib allocates these replies and each kind has its own release call. Owning them through
// unique_ptr frees them on every early return, and a null reply is never passed to the deleter.
struct ResourcesFree {
    void operator()(XRRScreenResources* resources) const { XRRFreeScreenResources(resources); }
};
struct OutputFree {
    void operator()(XRROutputInfo* output) const { XRRFreeOutputInfo(output); }
};
struct CrtcFree {
    void operator()(XRRCrtcInfo* crtc) const { XRRFreeCrtcInfo(crtc); }
};
using Resources = std::unique_ptr<XRRScreenResources, ResourcesFree>;
using OutputInfo = std::unique_ptr<XRROutputInfo, OutputFree>;
using CrtcInfo = std::unique_ptr<XRRCrtcInfo, CrtcFree>;

// Folds the version into one number that callers can compare: 1.5 gives 5, 2.0 gives 99 so that it
// passes every minor-version test, and a server without the extension gives -1, which fails them
// all.
int RandrMinorVersion(Display* display) {
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    if (!XRRQueryExtension(display, &eventBase, &errorBase) || !XRRQueryVersion(display, &major, &minor)) {
        return -1;
    }
    return major > 1 ? 99 : minor;
}

// The current resources without making the server probe the outputs again,
// which can take a noticeable time on real hardware.
Resources CurrentResources(Display* display) {
    const int minor = RandrMinorVersion(display);
    // CRTCs and outputs exist only from RandR 1.2 on, so an older server yields null, which
    // callers must test before use.
    if (minor < 2) {
        return nullptr;
    }
    Window root = DefaultRootWindow(display);
    // The request that skips the probe came with 1.3; a 1.2 server offers only the probing one.
    return Resources(minor >= 3 ? XRRGetScreenResourcesCurrent(display, root) : XRRGetScreenResources(display, root));
}

// A quarter turn swaps a mode's width and height as seen on the screen. RandR gives a mode's size
// unrotated but a CRTC's size rotated, so code that compares the two has to ask this first.
bool QuarterTurned(Rotation rotation) { return (rotation & (RR_Rotate_90 | RR_Rotate_270)) != 0; }

// The result points into the resources and is valid only as long as they are; null when the server
// lists no such mode.
const XRRModeInfo* FindMode(const XRRScreenResources& resources, RRMode id) {
    for (int i = 0; i < resources.nmode; ++i) {
        if (resources.modes[i].id == id) {
            return &resources.modes[i];
        }
    }
    return nullptr;
}

// Pixel clock divided by the pixels of one refresh: 148500000 / (2200 * 1125) is 60 Hz. An
// interlaced refresh draws half the lines, so 74250000 / (2200 * 562.5) is 60 Hz too, and a
// doublescanned one draws each line twice. A mode with zero totals gives 0 rather than a division
// by zero.
double RefreshRate(const XRRModeInfo& mode) {
    double lines = mode.vTotal;
    if (mode.modeFlags & RR_DoubleScan) lines *= 2;
    if (mode.modeFlags & RR_Interlace) lines /= 2;
    const double pixels = static_cast<double>(mode.hTotal) * lines;
    return pixels > 0 ? static_cast<double>(mode.dotClock) / pixels : 0.0;
}

std::vector<ModeInfo> OutputModes(const XRRScreenResources& resources, const XRROutputInfo& output,
                                  Rotation rotation) {
    std::vector<ModeInfo> modes;
    for (int i = 0; i < output.nmode; ++i) {
        // An output holds only mode ids; their timings are in the resources. An id without timings
        // there cannot be described and is left out.
        const XRRModeInfo* info = FindMode(resources, output.modes[i]);
        if (info == nullptr) {
            continue;
        }
        ModeInfo mode;
        mode.id = info->id;
        // Sizes are given as the user sees them: on a CRTC turned by 90 degrees a 1920x1080 mode
        // is listed as 1080x1920, so it compares directly with a requested width and height.
        mode.width = static_cast<int>(QuarterTurned(rotation) ? info->height : info->width);
        mode.height = static_cast<int>(QuarterTurned(rotation) ? info->width : info->height);
        mode.refreshHz = RefreshRate(*info);
        // RandR puts an output's preferred modes first and gives their number.
        mode.preferred = i < output.npreferred;
        // Doublescan modes carry this mark as well as interlaced ones.
        mode.interlaced = (info->modeFlags & (RR_Interlace | RR_DoubleScan)) != 0;
        modes.push_back(mode);
    }
    return modes;
}

// A CRTC that shows a mode on at least one output. The area is its rectangle on the root window,
// already rotated. The outputs are never empty, which OutputOf relies on when it takes the first.
struct LitCrtc {
    RRCrtc id = None;
    Rectangle area;
    std::vector<RROutput> outputs;
};

std::vector<LitCrtc> LitCrtcs(Display* display, const XRRScreenResources& resources) {
    std::vector<LitCrtc> lit;
    for (int i = 0; i < resources.ncrtc; ++i) {
        // The cast is needed because Xlib's signature takes a non-const pointer.
        CrtcInfo info(XRRGetCrtcInfo(display, const_cast<XRRScreenResources*>(&resources), resources.crtcs[i]));
        if (!info || info->mode == None || info->noutput == 0) continue;
        lit.push_back(LitCrtc{resources.crtcs[i],
                              Rectangle{info->x, info->y, static_cast<int>(info->width), static_cast<int>(info->height)},
                              std::vector<RROutput>(info->outputs, info->outputs + info->noutput)});
    }
    return lit;
}

// The right and bottom edges lie outside: an area 1920 wide at x = 0 holds 1919 but not 1920, so a
// point on the border of two adjoining monitors belongs to just one.
bool Contains(const Rectangle& area, int x, int y) {
    return x >= area.x && y >= area.y && x < area.x + area.width && y < area.y + area.height;
}

// With mirrored CRTCs that cover the same point, the first in the server's order wins. The result
// points into the vector, which must outlive it.
const LitCrtc* CrtcAt(const std::vector<LitCrtc>& lit, int x, int y) {
    for (const LitCrtc& crtc : lit) {
        if (Contains(crtc.area, x, y)) return &crtc;
    }
    return nullptr;
}

// False when the pointer is on another X screen; the coordinates then say nothing about this one.
bool PointerAt(Display* display, int* x, int* y) {
    Window root = None, child = None;
    int windowX = 0, windowY = 0;
    unsigned int buttons = 0;
    return XQueryPointer(display, DefaultRootWindow(display), &root, &child, x, y, &windowX, &windowY, &buttons) != 0;
}

// Tries each way of choosing in turn and falls through when one finds nothing, for instance when
// the switched CRTC has since gone dark or the last window's point now lies outside every monitor.
// Null comes back only when nothing is lit; otherwise the result points into the vector passed in.
const LitCrtc* ChosenCrtc(Display* display, const std::vector<LitCrtc>& lit, const MonitorChoice& choice) {
    if (lit.empty()) return nullptr;
    for (const LitCrtc& crtc : lit) {
        // Zero means that no switch is in force, so it must not be compared with a CRTC's id.
        if (choice.switched != 0 && crtc.id == choice.switched) return &crtc;
    }
    if (choice.hasPoint) {
        if (const LitCrtc* under = CrtcAt(lit, choice.x, choice.y)) return under;
    }
    // When no primary output is set this is None, which no CRTC lists, and the pointer decides
    // instead.
    const RROutput primary = XRRGetOutputPrimary(display, DefaultRootWindow(display));
    for (const LitCrtc& crtc : lit) {
        if (std::find(crtc.outputs.begin(), crtc.outputs.end(), primary) != crtc.outputs.end()) return &crtc;
    }
    int x = 0, y = 0;
    if (PointerAt(display, &x, &y)) {
        if (const LitCrtc* under = CrtcAt(lit, x, y)) return under;
    }
    return &lit.front();
}

// The output whose modes a switch of the CRTC chooses from: the primary one when
// the CRTC drives it, else the first it drives.
RROutput OutputOf(Display* display, const LitCrtc& crtc) {
    const RROutput primary = XRRGetOutputPrimary(display, DefaultRootWindow(display));
    const bool drivesPrimary = std::find(crtc.outputs.begin(), crtc.outputs.end(), primary) != crtc.outputs.end();
    return drivesPrimary ? primary : crtc.outputs.front();
}

// Copies everything a later SetCrtc needs to bring this state back, so the setting outlives the
// server's reply. ShowsConfiguration compares the same fields, so one left out here would go
// unnoticed there.
CrtcSetting SettingOf(RRCrtc crtc, const XRRCrtcInfo& info) {
    CrtcSetting setting;
    setting.crtc = crtc;
    setting.mode = info.mode;
    setting.x = info.x;
    setting.y = info.y;
    setting.rotation = info.rotation;
    setting.outputs.assign(info.outputs, info.outputs + info.noutput);
    return setting;
}

// The screen as this connection knows it, corrected by the root window's real size
// when someone else has changed it since.
ScreenSize CurrentScreenSize(Display* display) {
    const int screen = DefaultScreen(display);
    ScreenSize size;  // 0 × 0 when the server does not say
    RootWindowSize(display, &size.width, &size.height);
    const int knownWidth = DisplayWidth(display, screen);
    const int knownHeight = DisplayHeight(display, screen);
    // The millimetres are scaled with the pixels to keep the density: if Xlib knows 1920 pixels as
    // 508 mm and the root is now 1280 wide, this gives 508 * 1280 / 1920 = 338, rounded down. A
    // known size of 0 gives 0 instead of a division by zero.
    size.widthMm = knownWidth > 0 ? DisplayWidthMM(display, screen) * size.width / knownWidth : 0;
    size.heightMm = knownHeight > 0 ? DisplayHeightMM(display, screen) * size.height / knownHeight : 0;
    return size;
}

// XWayland emulates the modes its outputs list, one client at a time. It names
// itself by an extension from version 23.1 on, and by its outputs' names always.
bool IsXwayland(Display* display, const XRROutputInfo& output) {
    int opcode = 0, eventBase = 0, errorBase = 0;
    return XQueryExtension(display, "XWAYLAND", &opcode, &eventBase, &errorBase) ||
           std::strncmp(output.name, "XWAYLAND", 8) == 0;
}

// XWayland reports the CRTC at the output's real size whatever mode this client
// has set; the mode is what the client sees.
void ReadEmulatedSize(const XRRScreenResources& resources, const XRRCrtcInfo& crtc, OutputSituation& output) {
    // When the mode is not listed, the size that ReadOutput took from the CRTC stays.
    if (const XRRModeInfo* mode = FindMode(resources, crtc.mode)) {
        const bool turned = QuarterTurned(crtc.rotation);
        output.currentWidth = static_cast<int>(turned ? mode->height : mode->width);
        output.currentHeight = static_cast<int>(turned ? mode->width : mode->height);
    }
}

// Fills in the part of the reading that depends on a CRTC. On an early return the reading keeps
// the whole-screen values ReadScreen gave it and is not marked switchable, and PlanSwitch then
// turns a switch into a bad mode.
void ReadOutput(Display* display, const XRRScreenResources& resources, const MonitorChoice& choice,
                ScreenReading& reading) {
    const std::vector<LitCrtc> lit = LitCrtcs(display, resources);
    const LitCrtc* chosen = ChosenCrtc(display, lit, choice);
    if (chosen == nullptr) {
        return;
    }
    OutputInfo outputInfo(
        XRRGetOutputInfo(display, const_cast<XRRScreenResources*>(&resources), OutputOf(display, *chosen)));
    CrtcInfo crtcInfo(XRRGetCrtcInfo(display, const_cast<XRRScreenResources*>(&resources), chosen->id));
    // The CRTC is asked about a second time after LitCrtcs, so it may have gone dark in between
    // when the server is not grabbed.
    if (!outputInfo || !crtcInfo || crtcInfo->mode == None) {
        return;
    }
    reading.switchable = true;
    reading.configuration.crtc = SettingOf(chosen->id, *crtcInfo);
    reading.output.currentWidth = static_cast<int>(crtcInfo->width);
    reading.output.currentHeight = static_cast<int>(crtcInfo->height);
    reading.output.modes = OutputModes(resources, *outputInfo, crtcInfo->rotation);
    reading.emulated = IsXwayland(display, *outputInfo);
    // Comes after the CRTC's own size has been stored, because it overwrites that size with the
    // emulated mode's.
    if (reading.emulated) {
        ReadEmulatedSize(resources, *crtcInfo, reading.output);
    }
    // The other lit CRTCs are kept twice, in step: their full settings, to be put back or compared
    // later, and their areas, which the new screen size must still hold. One that cannot be read
    // is left out of both lists.
    for (const LitCrtc& other : lit) {
        if (other.id == chosen->id) continue;
        CrtcInfo otherInfo(XRRGetCrtcInfo(display, const_cast<XRRScreenResources*>(&resources), other.id));
        if (!otherInfo) continue;
        reading.configuration.others.push_back(SettingOf(other.id, *otherInfo));
        reading.otherCrtcs.push_back(other.area);
    }
}

template <typename Id>
bool Lists(const Id* ids, int count, unsigned long id) {
    return std::find(ids, ids + count, static_cast<Id>(id)) != ids + count;
}

// True when exactly one turn is named. Clearing the lowest set bit leaves zero only for a single
// bit: 4 & 3 is 0, but 5 & 4 is 4, so a value naming both 0 and 180 degrees fails. Reflection bits
// are masked out here; CrtcFault checks them against what the CRTC supports.
bool OneRotation(unsigned short rotation) {
    const unsigned short turn = rotation & (RR_Rotate_0 | RR_Rotate_90 | RR_Rotate_180 | RR_Rotate_270);
    return turn != 0 && (turn & (turn - 1)) == 0;
}

// What keeps one of the configuration's outputs from showing its mode on its CRTC.
std::string OutputFault(Display* display, XRRScreenResources& resources, const CrtcSetting& crtc, OutputId output) {
    const std::string name = "output " + std::to_string(output);
    // The id is looked up before the server is asked about it, because a request naming an unknown
    // output raises an X error.
    if (!Lists(resources.outputs, resources.noutput, output)) return name + " does not exist";
    OutputInfo info(XRRGetOutputInfo(display, &resources, output));
    if (!info) return name + " cannot be read";
    if (!Lists(info->modes, info->nmode, crtc.mode)) return name + " has no mode " + std::to_string(crtc.mode);
    if (!Lists(info->crtcs, info->ncrtc, crtc.crtc)) return name + " cannot be driven by CRTC " + std::to_string(crtc.crtc);
    return "";
}

// Whether the configuration itself sets this CRTC, as its main one or among the others.
bool Names(const Configuration& configuration, RRCrtc crtc) {
    if (configuration.crtc.crtc == crtc) return true;
    return std::any_of(configuration.others.begin(), configuration.others.end(),
                       [&](const CrtcSetting& other) { return other.crtc == crtc; });
}

// What keeps the CRTC, as set, out of the screen or the server's bounds.
std::string PlacementFault(Display* display, XRRScreenResources& resources, const Configuration& configuration,
                           const CrtcSetting& crtc, const XRRModeInfo& mode) {
    const ScreenSize& screen = configuration.screen;
    if (crtc.x < 0 || crtc.y < 0) return "the CRTC is placed at a negative position";
    const bool turned = QuarterTurned(crtc.rotation);
    // The mode's size is unrotated, so a quarter turn swaps it: 1920x1080 turned by 90 degrees at
    // x = 1920 reaches right to 3000 and down to y + 1920. The sums are made in long, so that
    // where long has 64 bits a huge position in a garbled record does not overflow an int.
    const long right = crtc.x + static_cast<long>(turned ? mode.height : mode.width);
    const long bottom = crtc.y + static_cast<long>(turned ? mode.width : mode.height);
    if (right > screen.width || bottom > screen.height) return "the screen is too small for the CRTC's mode";
    if (screen.widthMm < 0 || screen.heightMm < 0) return "the screen's size in millimetres is negative";
    int minWidth = 0, minHeight = 0, maxWidth = 0, maxHeight = 0;
    // When the server does not give its range, this check is skipped and the remaining ones still
    // apply.
    if (XRRGetScreenSizeRange(display, DefaultRootWindow(display), &minWidth, &minHeight, &maxWidth, &maxHeight) &&
        (screen.width < minWidth || screen.height < minHeight || screen.width > maxWidth || screen.height > maxHeight)) {
        return "the server allows no screen of that size";
    }
    // A CRTC lit since the configuration was saved is not named in it and would stay as it is, so
    // the saved screen size has to hold it too; the server refuses a screen that cuts off a lit
    // CRTC.
    for (int i = 0; i < resources.ncrtc; ++i) {
        if (Names(configuration, resources.crtcs[i])) continue;  // checked as the configuration sets it
        CrtcInfo other(XRRGetCrtcInfo(display, &resources, resources.crtcs[i]));
        if (other && other->mode != None &&
            (other->x + static_cast<long>(other->width) > screen.width ||
             other->y + static_cast<long>(other->height) > screen.height)) {
            return "the screen does not hold CRTC " + std::to_string(resources.crtcs[i]);
        }
    }
    return "";
}

// What keeps one CRTC of the configuration from being shown as set.
std::string CrtcFault(Display* display, XRRScreenResources& resources, const Configuration& configuration,
                      const CrtcSetting& crtc) {
    // The checks go from ids to details, since each later one uses what the earlier ones proved:
    // the mode found here is measured in PlacementFault, and the CRTC must be listed before the
    // server is asked about it. An empty string means that no fault was found.
    const XRRModeInfo* mode = FindMode(resources, crtc.mode);
    if (mode == nullptr) return "mode " + std::to_string(crtc.mode) + " does not exist";
    if (!Lists(resources.crtcs, resources.ncrtc, crtc.crtc)) return "CRTC " + std::to_string(crtc.crtc) + " does not exist";
    if (crtc.outputs.empty()) return "it names no output";
    for (OutputId output : crtc.outputs) {
        const std::string fault = OutputFault(display, resources, crtc, output);
        if (!fault.empty()) return fault;
    }
    CrtcInfo crtcInfo(XRRGetCrtcInfo(display, &resources, crtc.crtc));
    if (!crtcInfo) return "CRTC " + std::to_string(crtc.crtc) + " cannot be read";
    // Any bit the CRTC does not support is a fault, reflections included.
    if (!OneRotation(crtc.rotation) || (crtc.rotation & ~crtcInfo->rotations) != 0) {
        return "CRTC " + std::to_string(crtc.crtc) + " cannot take rotation " + std::to_string(crtc.rotation);
    }
    return PlacementFault(display, resources, configuration, crtc, *mode);
}

// Xlib learns of a new screen size only when XRRUpdateConfiguration is given RandR's
// notification of it. DisplayWidth and friends serve the rest of the layer, so the
// notifications the trap's sync has queued are applied at once, in their order,
// rather than whenever the event loop would come to them.
Bool IsScreenChange(Display*, XEvent* event, XPointer screenChangeType) {
    // RandR's event numbers start at a base the server assigns, so the type is known only at run
    // time and comes in through the predicate's argument.
    return event->type == *reinterpret_cast<int*>(screenChangeType);
}

// XCheckIfEvent takes out only the matching events and never waits; all others stay queued in
// order for the event loop.
void TakeScreenChanges(Display* display) {
    int eventBase = 0, errorBase = 0;
    if (!XRRQueryExtension(display, &eventBase, &errorBase)) return;
    int screenChangeType = eventBase + RRScreenChangeNotify;
    XEvent event;
    while (XCheckIfEvent(display, &event, IsScreenChange, reinterpret_cast<XPointer>(&screenChangeType))) {
        XRRUpdateConfiguration(&event);
    }
}

// XRandR's two requests, each checked by the server before the next is sent.
class RandrConfigurator : public ScreenConfigurator {
public:
    // Both pointers are borrowed: the resources must stay alive as long as this object does.
    RandrConfigurator(Display* display, XRRScreenResources* resources) : display_(display), resources_(resources) {}

    bool SetScreenSize(const ScreenSize& size) override {
        const Window root = DefaultRootWindow(display_);
        // Has to precede the size request: without this selection the server sends no
        // notification, and DisplayWidth would keep the old size.
        XRRSelectInput(display_, root, RRScreenChangeNotifyMask);
        ErrorTrap trap(display_);
        XRRSetScreenSize(display_, root, size.width, size.height, size.widthMm, size.heightMm);
        if (trap.Failed()) {
            return false;
        }
        // Runs only after the trap has been asked, because its sync is what brings the
        // notification into the queue.
        TakeScreenChanges(display_);
        return true;
    }

    bool SetCrtc(const CrtcSetting& setting) override {
        ErrorTrap trap(display_);
        // Xlib wants a non-const array of outputs, hence the copy.
        std::vector<RROutput> outputs(setting.outputs.begin(), setting.outputs.end());
        const Status status =
            XRRSetCrtcConfig(display_, resources_, setting.crtc, CurrentTime, setting.x, setting.y, setting.mode,
                             setting.rotation, outputs.data(), static_cast<int>(outputs.size()));
        // The server can refuse in two ways, by an X error or by a status in an ordinary reply,
        // and both count as failure.
        return !trap.Failed() && status == RRSetConfigSuccess;
    }

private:
    Display* display_;
    XRRScreenResources* resources_;
};

}  // namespace

// While the grab lasts the server handles no other client's requests, so keep the scope short.
// Grabs do not nest in X: a second ServerGrab inside the first would release the server when the
// inner one ends.
ServerGrab::ServerGrab(Display* display) : display_(display) { XGrabServer(display_); }

ServerGrab::~ServerGrab() {
    XUngrabServer(display_);
    // Pushes the ungrab out at once. Left in Xlib's output buffer, it would keep every other
    // client frozen until this program next flushed.
    XSync(display_, False);
}

// On failure the outputs are left untouched, so a caller sees whatever it put there beforehand.
bool RootWindowSize(Display* display, int* width, int* height) {
    Window root = None;
    int x = 0, y = 0;
    unsigned int rootWidth = 0, rootHeight = 0, border = 0, depth = 0;
    if (!XGetGeometry(display, DefaultRootWindow(display), &root, &x, &y, &rootWidth, &rootHeight, &border, &depth)) {
        return false;
    }
    *width = static_cast<int>(rootWidth);
    *height = static_cast<int>(rootHeight);
    return true;
}

// Starts with values that hold without XRandR (the whole screen as the current size, and no screen
// larger than that) and then refines them, so every return gives a usable reading.
ScreenReading ReadScreen(Display* display, const MonitorChoice& choice) {
    ScreenReading reading;
    reading.configuration.screen = CurrentScreenSize(display);
    reading.output.screenDepth = DefaultDepth(display, DefaultScreen(display));
    reading.output.currentWidth = reading.configuration.screen.width;
    reading.output.currentHeight = reading.configuration.screen.height;
    reading.largestScreen = reading.configuration.screen;
    Resources resources = CurrentResources(display);
    if (!resources) {
        return reading;
    }
    int minWidth = 0, minHeight = 0, maxWidth = 0, maxHeight = 0;
    if (XRRGetScreenSizeRange(display, DefaultRootWindow(display), &minWidth, &minHeight, &maxWidth, &maxHeight)) {
        reading.largestScreen.width = maxWidth;
        reading.largestScreen.height = maxHeight;
    }
    ReadOutput(display, *resources, choice, reading);
    return reading;
}

// Empty when the configuration passes every check, otherwise the first fault found, main CRTC
// first. It only asks the server and changes nothing.
std::string WhyNotShowable(Display* display, const Configuration& configuration) {
    Resources resources = CurrentResources(display);
    if (!resources) return "the server has no XRandR 1.2";
    std::string fault = CrtcFault(display, *resources, configuration, configuration.crtc);
    for (const CrtcSetting& other : configuration.others) {
        if (!fault.empty()) break;
        fault = CrtcFault(display, *resources, configuration, other);
    }
    return fault;
}

bool ShowsConfiguration(Display* display, const Configuration& configuration) {
    Resources resources = CurrentResources(display);
    if (!resources) {
        return false;
    }
    auto shows = [&](const CrtcSetting& crtc) {
        // A CRTC that has gone counts as not shown; asking the server about it would raise an X
        // error.
        if (!Lists(resources->crtcs, resources->ncrtc, crtc.crtc)) return false;
        CrtcInfo crtcInfo(XRRGetCrtcInfo(display, resources.get(), crtc.crtc));
        return crtcInfo && SettingOf(crtc.crtc, *crtcInfo) == crtc;
    };
    const ScreenSize screen = CurrentScreenSize(display);
    // Only the pixel sizes are compared. The millimetres are rounded when CurrentScreenSize scales
    // them and could differ for the same screen.
    return shows(configuration.crtc) && std::all_of(configuration.others.begin(), configuration.others.end(), shows) &&
           screen.width == configuration.screen.width && screen.height == configuration.screen.height;
}

LONG ApplyConfiguration(Display* display, const Configuration& from, const Configuration& to) {
    Resources resources = CurrentResources(display);
    if (!resources) {
        return DISP_CHANGE_FAILED;
    }
    // The resources are declared before the configurator that borrows them, so they are destroyed
    // after it.
    RandrConfigurator server(display, resources.get());
    return SwitchConfiguration(server, from, to);
}

// Starts from the screen as it is now, not from what this program last set, since another client
// may have changed it meanwhile. If a CRTC named in the saved configuration cannot be read, it
// returns false before anything is changed.
bool RestoreConfiguration(Display* display, const Configuration& saved) {
    Resources resources = CurrentResources(display);
    if (!resources) {
        return false;
    }
    Configuration current;
    current.screen = CurrentScreenSize(display);
    // The CRTCs as they are now, for the ones the saved configuration names.
    auto read = [&](const CrtcSetting& crtc, CrtcSetting* now) {
        ErrorTrap trap(display);  // the CRTC may have gone with its graphics card
        CrtcInfo crtcInfo(XRRGetCrtcInfo(display, resources.get(), crtc.crtc));
        if (trap.Failed() || !crtcInfo) return false;
        *now = SettingOf(crtc.crtc, *crtcInfo);
        return true;
    };
    if (!read(saved.crtc, &current.crtc)) {
        return false;
    }
    // The current settings are collected in the order of the saved ones, so entries at the same
    // index describe the same CRTC.
    for (const CrtcSetting& other : saved.others) {
        CrtcSetting now;
        if (!read(other, &now)) return false;
        current.others.push_back(now);
    }
    RandrConfigurator server(display, resources.get());
    return MoveToConfiguration(server, current, saved);
}

// The area is written only when true is returned; callers fall back to their own default
// otherwise. It is copied because the chosen CRTC lives in a local vector.
bool ChosenMonitorArea(Display* display, const MonitorChoice& choice, Rectangle* area) {
    Resources resources = CurrentResources(display);
    if (!resources) return false;
    const std::vector<LitCrtc> lit = LitCrtcs(display, *resources);
    const LitCrtc* chosen = ChosenCrtc(display, lit, choice);
    if (chosen == nullptr) return false;
    *area = chosen->area;
    return true;
}

int MonitorIndexOf(Display* display, const Rectangle& area) {
    int count = 0;
    // Monitors came with RandR 1.5. Asking an older server is avoided, and the answer is then -1.
    XRRMonitorInfo* monitors = RandrMinorVersion(display) >= 5
                                   ? XRRGetMonitors(display, DefaultRootWindow(display), True, &count)
                                   : nullptr;
    int index = -1;
    for (int i = 0; i < count && index < 0; ++i) {
        const XRRMonitorInfo& monitor = monitors[i];
        // Only an exact match counts. If two CRTCs 1920 wide are joined into one monitor 3840
        // wide, neither CRTC's area matches it and the result is -1.
        if (monitor.x == area.x && monitor.y == area.y && monitor.width == area.width &&
            monitor.height == area.height) {
            index = i;
        }
    }
    // The loop stops through its condition rather than by returning, so the list is released here
    // in every case.
    if (monitors != nullptr) XRRFreeMonitors(monitors);
    return index;
}

}  // namespace x11
