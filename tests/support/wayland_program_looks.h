// What the program looks like on a Wayland compositor, seen from outside: the app
// ids its windows carry, the colours of its question box, and the wait for the box
// to be drawn under sway. The scene's colour is in scene_colour.h.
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
constexpr Pixel black{0, 0, 0};                // beside the scene scaled to the output

// Within rounding of the compositor's and the screenshot's colour handling, for the
// colours of the box and the desktop (the scene's: IsSceneColour).
inline bool Near(const Pixel& a, const Pixel& b) {
    return std::abs(a.red - b.red) <= 2 && std::abs(a.green - b.green) <= 2 && std::abs(a.blue - b.blue) <= 2;
}

inline std::string Describe(const Pixel& pixel) {
    return "(" + std::to_string(pixel.red) + "," + std::to_string(pixel.green) + "," + std::to_string(pixel.blue) +
           ")";
}

// The question's box once sway shows it drawn: its text area white, its button
// strip grey. Nothing when it was not drawn within the time.
inline std::optional<SwayView> DrawnQuestionBox(const SwaySession& sway, Milliseconds timeout = Milliseconds(10000)) {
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
        timeout, Milliseconds(50));
    if (!drawn) box.reset();
    return box;
}

}  // namespace wayland_looks
}  // namespace vorntest
