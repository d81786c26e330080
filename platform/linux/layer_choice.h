// Which window-system layer the program runs on, decided from its environment once,
// on the first call of platform/win32.h it makes. Free of every window system, so
// that the rules are tested with the layers' connections stubbed.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace layer_choice {

enum class Layer { X11, Wayland };

// The variables the choice reads; an unset one is empty, as an empty one counts.
struct Environment {
    std::string forcedPlatform;  // VORNGL_PLATFORM: "x11" or "wayland" forces that layer
    std::string waylandDisplay;  // WAYLAND_DISPLAY
    std::string sessionType;     // XDG_SESSION_TYPE
};
Environment ReadEnvironment();

// What this build carries besides X11, and how to ask it for its connection.
struct BuiltLayers {
    bool wayland = false;
    std::function<bool()> connectWayland;  // asked at most once; only when wayland is set
};

struct Choice {
    std::optional<Layer> layer;  // none: the program cannot go on and ends with status 1
    std::string said;            // for standard error before anything else; empty for nothing
};

// A forced layer is taken even when it cannot connect (its calls then fail as
// Win32's fail without a display). Otherwise Wayland when the session is one and a
// connection succeeds, else X11, which names its own display when it has none.
Choice Choose(const Environment& environment, const BuiltLayers& built);

}  // namespace layer_choice
