/*
 * Turns three environment strings and a description of the build into a layer and a message.
 * Choose looks at the forced platform first, then hands over to ForcedWayland or Automatic, which
 * alone try the connection. Nothing here prints or exits; the caller acts on the returned Choice.
 */
#include "platform/linux/layer_choice.h"

#include <cstdlib>

namespace layer_choice {

namespace {

std::string Variable(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// libwayland's own default when WAYLAND_DISPLAY is not set.
std::string WaylandDisplayName(const Environment& environment) {
    return environment.waylandDisplay.empty() ? "wayland-0" : environment.waylandDisplay;
}

// A display name is enough by itself: WAYLAND_DISPLAY=wayland-1 counts even with
// XDG_SESSION_TYPE=x11.
bool IsWaylandSession(const Environment& environment) {
    return !environment.waylandDisplay.empty() || environment.sessionType == "wayland";
}

Choice ForcedWayland(const Environment& environment, const BuiltLayers& built) {
    // Must precede the connection attempt: connectWayland may be an empty std::function here, and
    // calling that throws.
    if (!built.wayland) {
        return {std::nullopt,
                "vorngl: VORNGL_PLATFORM=wayland, but this build has no Wayland layer; "
                "unset VORNGL_PLATFORM or set it to x11.\n"};
    }
    if (built.connectWayland()) return {Layer::Wayland, ""};
    return {Layer::Wayland,
            "vorngl: cannot connect to the Wayland display \"" + WaylandDisplayName(environment) + "\".\n"};
}

Choice Automatic(const Environment& environment, const BuiltLayers& built) {
    // Tested before connecting, so an X11 session never loads the Wayland module.
    if (!built.wayland || !IsWaylandSession(environment)) return {Layer::X11, ""};
    if (built.connectWayland()) return {Layer::Wayland, ""};
    return {Layer::X11, "vorngl: cannot connect to the Wayland display \"" + WaylandDisplayName(environment) +
                            "\"; trying the X display.\n"};
}

}  // namespace

Environment ReadEnvironment() {
    // Filled by position; all three are strings, so a wrong order would still compile.
    return {Variable("VORNGL_PLATFORM"), Variable("WAYLAND_DISPLAY"), Variable("XDG_SESSION_TYPE")};
}

Choice Choose(const Environment& environment, const BuiltLayers& built) {
    const std::string& forced = environment.forcedPlatform;
    if (forced.empty()) return Automatic(environment, built);
    if (forced == "x11") return {Layer::X11, ""};
    if (forced == "wayland") return ForcedWayland(environment, built);
    // The comparisons are exact, so "X11" ends here too.
    return {std::nullopt, "vorngl: VORNGL_PLATFORM=" + forced + " names no platform; this build has " +
                              (built.wayland ? "x11 and wayland" : "x11") + ".\n"};
}

}  // namespace layer_choice
