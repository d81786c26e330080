/*
 * Picks the mode that answers a request, works out the screen size that goes with it, and takes a
 * server from one configuration to another through ScreenConfigurator. The mover updates its
 * `current` argument after each request that succeeds, and SwitchConfiguration relies on that to
 * find its way back after a failure. The text form is a row of numbers separated by blanks, which
 * the parser reads in the very order the formatter writes them.
 */
#include "platform/decisions/display_mode_plan.h"

#include <algorithm>
#include <cmath>
#include <sstream>
#include <tuple>

namespace decisions {

namespace {

// Win32 lists display modes at 16 and 32 bits per pixel, never 24. X keeps the depth
// it was started with, so a deep screen (24 bits of colour, 32 per pixel) meets both
// as it is, and a 16-bit screen only 16.
bool DepthAvailable(int bitsPerPixel, int screenDepth) {
    if (bitsPerPixel == 16) {
        return screenDepth >= 16;
    }
    return bitsPerPixel == 32 && screenDepth >= 24;
}

// Orders modes of one size: the output's preferred one, then progressive scan,
// then the fastest refresh.
bool Better(const ModeInfo& a, const ModeInfo& b) {
    // Tuples compare from left to right, so a preferred mode at 60 Hz beats another at 144 Hz, and
    // refresh counts only between modes equal in the first two. Equal modes give false, which
    // makes ChooseMode keep the one listed first.
    return std::make_tuple(a.preferred, !a.interlaced, a.refreshHz) >
           std::make_tuple(b.preferred, !b.interlaced, b.refreshHz);
}

int ScaleMillimetres(int millimetres, int pixels, int oldPixels) {
    if (millimetres <= 0 || oldPixels <= 0) {
        // 1920 pixels come out as 508 mm.
        return static_cast<int>(std::lround(pixels * 25.4 / 96.0));  // no size known: 96 dpi
    }
    // Keeps the pixel density: 500 mm across 1920 pixels become 333 mm across 1280. The division
    // is done in double, so nothing is cut off before rounding.
    return static_cast<int>(std::lround(static_cast<double>(millimetres) * pixels / oldPixels));
}

bool SameSize(const ScreenSize& a, const ScreenSize& b) { return a.width == b.width && a.height == b.height; }

// The CRTC steps of a move: the switched CRTC, then every other the target names.
bool MoveCrtcs(ScreenConfigurator& server, Configuration& current, const Configuration& target) {
    if (!(current.crtc == target.crtc)) {
        if (!server.SetCrtc(target.crtc)) {
            return false;
        }
        current.crtc = target.crtc;
    }
    // A CRTC that `current` lists and the target does not gets no request and stays in `current`.
    for (const CrtcSetting& other : target.others) {
        auto now = std::find_if(current.others.begin(), current.others.end(),
                                [&](const CrtcSetting& setting) { return setting.crtc == other.crtc; });
        // A CRTC that already has the wanted setting is not sent again, so a repeated move costs
        // no request.
        if (now != current.others.end() && *now == other) {
            continue;
        }
        if (!server.SetCrtc(other)) {
            return false;
        }
        if (now == current.others.end()) {
            current.others.push_back(other);
        } else {
            *now = other;
        }
    }
    return true;
}

void FormatCrtc(std::ostream& text, const CrtcSetting& crtc) {
    // The number of outputs stands before their ids, since groups follow one another with no other
    // mark between them. CRTC 63 with mode 70 at 0,0, rotation 1 and outputs 66 and 67 gives " 63
    // 70 0 0 1 2 66 67".
    text << ' ' << crtc.crtc << ' ' << crtc.mode << ' ' << crtc.x << ' ' << crtc.y << ' ' << crtc.rotation << ' '
         << crtc.outputs.size();
    for (OutputId output : crtc.outputs) {
        text << ' ' << output;
    }
}

bool ParseCrtc(std::istream& in, CrtcSetting& crtc) {
    std::size_t outputCount = 0;
    if (!(in >> crtc.crtc >> crtc.mode >> crtc.x >> crtc.y >> crtc.rotation >> outputCount)) {
        return false;
    }
    constexpr std::size_t mostOutputs = 64;  // more than any CRTC drives; guards against a garbled count
    // Must come before the resize, which would otherwise allocate whatever a garbled count asks
    // for.
    if (outputCount > mostOutputs) {
        return false;
    }
    crtc.outputs.resize(outputCount);
    for (OutputId& output : crtc.outputs) {
        if (!(in >> output)) {
            return false;
        }
    }
    return true;
}

}  // namespace

ModeRequest RequestFrom(const DEVMODEW& mode) {
    ModeRequest request;
    request.fields = mode.dmFields;
    // DWORD is unsigned: a width of 0xFFFFFFFF is held at the largest int instead of turning
    // negative in the cast.
    request.width = static_cast<int>(std::min<DWORD>(mode.dmPelsWidth, 0x7FFFFFFF));
    request.height = static_cast<int>(std::min<DWORD>(mode.dmPelsHeight, 0x7FFFFFFF));
    request.bitsPerPixel = static_cast<int>(std::min<DWORD>(mode.dmBitsPerPel, 0x7FFFFFFF));
    return request;
}

ModeChoice ChooseMode(const ModeRequest& request, const OutputSituation& output) {
    // Depth is judged before size, so a depth the screen lacks is refused even when the size asked
    // for is the current one.
    if ((request.fields & DM_BITSPERPEL) && !DepthAvailable(request.bitsPerPixel, output.screenDepth)) {
        return {Verdict::BadMode, 0};
    }
    const int width = (request.fields & DM_PELSWIDTH) ? request.width : output.currentWidth;
    const int height = (request.fields & DM_PELSHEIGHT) ? request.height : output.currentHeight;
    // Only the size decides this. It comes before the search through the modes, so an output with
    // an empty list can still accept its current size.
    if (width == output.currentWidth && height == output.currentHeight) {
        return {Verdict::AlreadyInEffect, 0};
    }
    const ModeInfo* best = nullptr;
    for (const ModeInfo& mode : output.modes) {
        if (mode.width == width && mode.height == height && (best == nullptr || Better(mode, *best))) {
            best = &mode;
        }
    }
    if (best == nullptr) {
        return {Verdict::BadMode, 0};
    }
    return {Verdict::Switch, best->id};
}

ScreenSize ScreenSizeHolding(const Rectangle& switched, const std::vector<Rectangle>& others,
                             const ScreenSize& current) {
    // Takes the furthest right and bottom edges, measured from the screen's origin. A switched
    // 1280x720 at 0,0 beside a 1920x1080 at 1280,0 needs 3200x1080.
    int right = switched.x + switched.width;
    int bottom = switched.y + switched.height;
    for (const Rectangle& other : others) {
        right = std::max(right, other.x + other.width);
        bottom = std::max(bottom, other.y + other.height);
    }
    ScreenSize size;
    size.width = right;
    size.height = bottom;
    size.widthMm = ScaleMillimetres(current.widthMm, right, current.width);
    size.heightMm = ScaleMillimetres(current.heightMm, bottom, current.height);
    return size;
}

bool CrtcSetting::operator==(const CrtcSetting& other) const {
    return crtc == other.crtc && mode == other.mode && x == other.x && y == other.y &&
           rotation == other.rotation && outputs == other.outputs;
}

bool MoveToConfiguration(ScreenConfigurator& server, Configuration& current, const Configuration& target) {
    // Growth in either direction calls for the extra step. From 1920x1080 to 1280x1440 the screen
    // first becomes 1920x1440, then the CRTCs change, then it shrinks to 1280x1440.
    const bool mustGrow = target.screen.width > current.screen.width || target.screen.height > current.screen.height;
    if (mustGrow) {
        ScreenSize roomForBoth = target.screen;
        roomForBoth.width = std::max(current.screen.width, target.screen.width);
        roomForBoth.height = std::max(current.screen.height, target.screen.height);
        // Where the target is at least as large both ways, this first step is already the final
        // size with the target's own millimetres, and no second resize follows.
        if (!SameSize(roomForBoth, target.screen)) {
            // Wider but shorter (or the reverse): neither CRTC may stick out meanwhile.
            roomForBoth.widthMm = ScaleMillimetres(current.screen.widthMm, roomForBoth.width, current.screen.width);
            roomForBoth.heightMm =
                ScaleMillimetres(current.screen.heightMm, roomForBoth.height, current.screen.height);
        }
        if (!server.SetScreenSize(roomForBoth)) {
            return false;
        }
        current.screen = roomForBoth;
    }
    if (!MoveCrtcs(server, current, target)) {
        return false;
    }
    // The millimetres are compared too, because SameSize looks at pixels alone and a target may
    // differ in nothing else.
    const bool sizeLeft = !SameSize(current.screen, target.screen) || current.screen.widthMm != target.screen.widthMm ||
                          current.screen.heightMm != target.screen.heightMm;
    if (sizeLeft) {
        if (!server.SetScreenSize(target.screen)) {
            return false;
        }
        current.screen = target.screen;
    }
    return true;
}

LONG SwitchConfiguration(ScreenConfigurator& server, const Configuration& from, const Configuration& to) {
    Configuration current = from;
    if (MoveToConfiguration(server, current, to)) {
        return DISP_CHANGE_SUCCESSFUL;
    }
    // `current` now holds just the steps that succeeded, so the way back starts from where the
    // server stands. If the very first request failed, it still equals `from` and nothing is sent.
    MoveToConfiguration(server, current, from);  // best effort: the failure is what gets reported
    return DISP_CHANGE_FAILED;
}

std::string FormatConfiguration(const Configuration& configuration) {
    const ScreenSize& screen = configuration.screen;
    std::ostringstream text;
    text << screen.width << ' ' << screen.height << ' ' << screen.widthMm << ' ' << screen.heightMm;
    FormatCrtc(text, configuration.crtc);
    for (const CrtcSetting& other : configuration.others) {
        FormatCrtc(text, other);
    }
    return text.str();
}

std::optional<Configuration> ParseConfiguration(const std::string& text) {
    std::istringstream in(text);
    Configuration configuration;
    ScreenSize& screen = configuration.screen;
    if (!(in >> screen.width >> screen.height >> screen.widthMm >> screen.heightMm) ||
        !ParseCrtc(in, configuration.crtc)) {
        return std::nullopt;
    }
    if (screen.width <= 0 || screen.height <= 0) {
        return std::nullopt;
    }
    constexpr std::size_t mostCrtcs = 64;  // more than any card has
    // Skipping blanks before the test lets trailing ones end the text; otherwise they would open a
    // group that ParseCrtc refuses. Anything else left over must be a complete group, or the whole
    // text is rejected.
    while (!(in >> std::ws).eof()) {
        CrtcSetting other;
        if (configuration.others.size() == mostCrtcs || !ParseCrtc(in, other)) {
            return std::nullopt;
        }
        configuration.others.push_back(other);
    }
    return configuration;
}

}  // namespace decisions
