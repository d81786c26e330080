// The decisions behind a display-mode change, kept apart from XRandR so that they
// can be checked without a server: which mode answers a request, how large the
// screen must become, and in which order the server must be told.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/win32.h"

namespace decisions {

using ModeId = unsigned long;
using CrtcId = unsigned long;
using OutputId = unsigned long;

// One mode an output offers, as seen on screen (rotation already applied).
struct ModeInfo {
    ModeId id = 0;
    int width = 0;
    int height = 0;
    double refreshHz = 0.0;
    bool preferred = false;
    bool interlaced = false;  // or double-scanned: a last resort
};

// What a DEVMODEW asks for; a field the request does not name keeps its current value.
struct ModeRequest {
    DWORD fields = 0;
    int width = 0;
    int height = 0;
    int bitsPerPixel = 0;
};
ModeRequest RequestFrom(const DEVMODEW& mode);

enum class Verdict { Switch, AlreadyInEffect, BadMode };
struct ModeChoice {
    Verdict verdict = Verdict::BadMode;
    ModeId mode = 0;  // the mode to switch to, for Verdict::Switch
};

// The output as it is now: its modes (empty where it cannot switch at all), the
// size of the mode in use and the screen's colour depth.
struct OutputSituation {
    std::vector<ModeInfo> modes;
    int currentWidth = 0;
    int currentHeight = 0;
    int screenDepth = 0;
};
ModeChoice ChooseMode(const ModeRequest& request, const OutputSituation& output);

struct Rectangle {
    int x = 0, y = 0, width = 0, height = 0;
};

// The screen size that holds every lit CRTC: the switched one at its new size and
// the others where they are.
struct ScreenSize {
    int width = 0, height = 0;
    int widthMm = 0, heightMm = 0;
};
ScreenSize ScreenSizeHolding(const Rectangle& switched, const std::vector<Rectangle>& others,
                             const ScreenSize& current);

// One CRTC's setting: what XRRSetCrtcConfig takes.
struct CrtcSetting {
    CrtcId crtc = 0;
    ModeId mode = 0;
    int x = 0, y = 0;
    unsigned short rotation = 1;
    std::vector<OutputId> outputs;
    bool operator==(const CrtcSetting& other) const;
};

// The screen's configuration as far as a switch or its undoing touches it: the
// screen size, the CRTC a switch changes, and the other lit CRTCs, which a switch
// leaves as they are and a restore puts back where they were.
struct Configuration {
    ScreenSize screen;
    CrtcSetting crtc;
    std::vector<CrtcSetting> others;
};

// The two requests a switch is made of; the real one speaks XRandR, tests record.
class ScreenConfigurator {
public:
    virtual ~ScreenConfigurator() = default;
    virtual bool SetScreenSize(const ScreenSize& size) = 0;
    virtual bool SetCrtc(const CrtcSetting& setting) = 0;
};

// Moves from `current` to `target` without ever asking for a CRTC outside the
// screen: the screen grows first where it must, the CRTCs change (the switched one,
// then each other that differs), then the screen takes its final size. `current` follows each step that succeeds; false at the
// first one that fails.
bool MoveToConfiguration(ScreenConfigurator& server, Configuration& current, const Configuration& target);

// A whole switch: on failure, whatever was done is undone (as far as the server
// lets it) and DISP_CHANGE_FAILED returned.
LONG SwitchConfiguration(ScreenConfigurator& server, const Configuration& from, const Configuration& to);

// A configuration as one line of text and back, for the guardian process and the
// record on the screen: the screen size, then one group for each CRTC (the
// switched one first), so that a line with a single group is a whole configuration.
std::string FormatConfiguration(const Configuration& configuration);
std::optional<Configuration> ParseConfiguration(const std::string& text);

}  // namespace decisions
