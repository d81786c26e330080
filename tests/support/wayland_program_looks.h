// What the program looks like on a Wayland compositor, seen from outside: the app
// ids its windows carry, the colours of its question box and scene, and the wait
// for the box to be drawn under sway.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "harness/child_process.h"
#include "harness/sway_session.h"

namespace vorntest {
namespace wayland_looks {

inline const std::string appId = "OpenGl";     // the program's window class
inline const std::string boxAppId = "vorngl";  // the Wayland layer's message boxes
constexpr Pixel white{255, 255, 255};          // the box's text area
constexpr Pixel barGrey{240, 240, 240};        // the strip under it that holds the buttons
constexpr Pixel darkRed{128, 0, 0};            // the scene's clear colour
constexpr Pixel black{0, 0, 0};

// Within rounding of the compositor's and the screenshot's colour handling.
inline bool Near(const Pixel& a, const Pixel& b) {
    return std::abs(a.red - b.red) <= 2 && std::abs(a.green - b.green) <= 2 && std::abs(a.blue - b.blue) <= 2;
}

// The question's box once sway shows it drawn: its text area white, its button
// strip grey. Nothing when it was not drawn within the time.
inline std::optional<SwayView> DrawnQuestionBox(const SwaySession& sway) {
    std::optional<SwayView> box;
    const bool drawn = WaitUntil(
        [&] {
            box = sway.View(boxAppId);
            if (!box || box->contentWidth <= 0) return false;
            const int left = box->x + box->contentX, top = box->y + box->contentY;
            const std::vector<Pixel> seen =
                sway.OutputPixels({{left + 3, top + 3}, {left + 3, top + box->contentHeight - 3}});
            return seen.size() == 2 && Near(seen[0], white) && Near(seen[1], barGrey);
        },
        Milliseconds(10000), Milliseconds(50));
    if (!drawn) box.reset();
    return box;
}

}  // namespace wayland_looks
}  // namespace vorntest
