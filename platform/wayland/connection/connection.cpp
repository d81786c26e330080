// The compositor connection: the globals the layer binds, every output, and the
// reading of events, which ends the program when the compositor goes away.
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>

#include <wayland-client.h>

#include "platform/wayland/connection/connection.h"
#include "platform/wayland/connection/layer_watchers.h"
#include "platform/wayland/wayland_layer.h"
#include "idle-inhibit-unstable-v1-client-protocol.h"
#include "viewporter-client-protocol.h"
#include "xdg-decoration-unstable-v1-client-protocol.h"
#include "ext-idle-notify-v1-client-protocol.h"
#include "fractional-scale-v1-client-protocol.h"
#include "xdg-output-unstable-v1-client-protocol.h"
#include "xdg-shell-client-protocol.h"

namespace wayland {
namespace {

Globals globals;

void Ping(void*, xdg_wm_base* shell, std::uint32_t serial) { xdg_wm_base_pong(shell, serial); }
const xdg_wm_base_listener shellListener = {Ping};

void SeatCapabilities(void*, wl_seat* seat, std::uint32_t capabilities) {
    layerWatchers.seatCapabilitiesChanged(seat, capabilities);
}
void SeatName(void*, wl_seat*, const char*) {}
const wl_seat_listener seatListener = {SeatCapabilities, SeatName};

wl_output* programOutput = nullptr;  // as ProgramEnteredOutput last said

Output* OutputOf(void* data) { return static_cast<Output*>(data); }

void OutputGeometry(void*, wl_output*, int32_t, int32_t, int32_t, int32_t, int32_t, const char*, const char*,
                    int32_t) {}
void OutputMode_(void* data, wl_output*, std::uint32_t flags, int32_t width, int32_t height, int32_t) {
    if (flags & WL_OUTPUT_MODE_CURRENT) OutputOf(data)->mode = OutputMode{width, height};
}
void OutputDone(void*, wl_output*) {}
void OutputScale(void* data, wl_output*, int32_t scale) { OutputOf(data)->scale = scale > 0 ? scale : 1; }
void OutputName(void* data, wl_output*, const char* name) {
    if (OutputOf(data)->name.empty() && name != nullptr) OutputOf(data)->name = name;
}
void OutputDescription(void*, wl_output*, const char*) {}
const wl_output_listener outputListener = {OutputGeometry, OutputMode_, OutputDone, OutputScale, OutputName,
                                           OutputDescription};

void LogicalPosition(void* data, zxdg_output_v1*, int32_t x, int32_t y) {
    OutputOf(data)->logicalX = x;
    OutputOf(data)->logicalY = y;
}
void LogicalSize(void* data, zxdg_output_v1*, int32_t width, int32_t height) {
    OutputOf(data)->logicalWidth = width;
    OutputOf(data)->logicalHeight = height;
}
void DescribedDone(void*, zxdg_output_v1*) {}
// xdg-output's name is the compositor's own for the output, the one its commands take.
void DescribedName(void* data, zxdg_output_v1*, const char* name) {
    if (name != nullptr) OutputOf(data)->name = name;
}
void DescribedDescription(void*, zxdg_output_v1*, const char*) {}
const zxdg_output_v1_listener describedListener = {LogicalPosition, LogicalSize, DescribedDone, DescribedName,
                                                   DescribedDescription};

void Describe(Output& output) {
    if (globals.outputManager == nullptr || output.described != nullptr) return;
    output.described = zxdg_output_manager_v1_get_xdg_output(globals.outputManager, output.proxy);
    zxdg_output_v1_add_listener(output.described, &describedListener, &output);
}

// Version 4 where offered, for the name; 3 has the release a removed output needs.
void AddOutput(wl_registry* registry, std::uint32_t name, std::uint32_t version) {
    auto output = std::make_unique<Output>();
    output->globalName = name;
    output->proxy = static_cast<wl_output*>(wl_registry_bind(registry, name, &wl_output_interface, std::min(version, 4u)));
    wl_output_add_listener(output->proxy, &outputListener, output.get());
    Describe(*output);
    globals.outputs.push_back(std::move(output));
}

void RemoveOutput(std::uint32_t name) {
    auto found = std::find_if(globals.outputs.begin(), globals.outputs.end(),
                              [name](const std::unique_ptr<Output>& output) { return output->globalName == name; });
    if (found == globals.outputs.end()) return;
    wl_output* proxy = (*found)->proxy;
    layerWatchers.outputRemoved(proxy);
    if (programOutput == proxy) programOutput = nullptr;
    if ((*found)->described != nullptr) zxdg_output_v1_destroy((*found)->described);
    if (wl_proxy_get_version(reinterpret_cast<wl_proxy*>(proxy)) >= WL_OUTPUT_RELEASE_SINCE_VERSION) {
        wl_output_release(proxy);
    } else {
        wl_output_destroy(proxy);
    }
    globals.outputs.erase(found);
}

constexpr std::uint32_t suspendedVersion = XDG_TOPLEVEL_STATE_SUSPENDED_SINCE_VERSION;

// Versions: the oldest that has what the layer uses, so that any compositor will do.
void Global(void*, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t version) {
    if (std::strcmp(interface, wl_compositor_interface.name) == 0 && globals.compositor == nullptr) {
        // Version 3: a box's buffer is drawn at the output's scale.
        globals.compositor = static_cast<wl_compositor*>(
            wl_registry_bind(registry, name, &wl_compositor_interface, version < 3 ? version : 3));
    } else if (std::strcmp(interface, xdg_wm_base_interface.name) == 0 && globals.shell == nullptr) {
        // Version 6 where offered, for the toplevel's suspended state; else 1.
        globals.shell = static_cast<xdg_wm_base*>(
            wl_registry_bind(registry, name, &xdg_wm_base_interface, version >= suspendedVersion ? suspendedVersion : 1));
        xdg_wm_base_add_listener(globals.shell, &shellListener, nullptr);
    } else if (std::strcmp(interface, wl_seat_interface.name) == 0 && globals.seat == nullptr) {
        globals.seat = static_cast<wl_seat*>(
            wl_registry_bind(registry, name, &wl_seat_interface, version < 5 ? version : 5));
        wl_seat_add_listener(globals.seat, &seatListener, nullptr);
    } else if (std::strcmp(interface, wl_output_interface.name) == 0) {
        AddOutput(registry, name, version);
    } else if (std::strcmp(interface, zxdg_output_manager_v1_interface.name) == 0 && globals.outputManager == nullptr) {
        // Version 2 has the name.
        globals.outputManager = static_cast<zxdg_output_manager_v1*>(
            wl_registry_bind(registry, name, &zxdg_output_manager_v1_interface, std::min(version, 2u)));
        for (auto& output : globals.outputs) Describe(*output);
    } else if (std::strcmp(interface, wp_fractional_scale_manager_v1_interface.name) == 0) {
        globals.fractionalScale = static_cast<wp_fractional_scale_manager_v1*>(
            wl_registry_bind(registry, name, &wp_fractional_scale_manager_v1_interface, 1));
    } else if (std::strcmp(interface, zxdg_decoration_manager_v1_interface.name) == 0) {
        globals.decorations = static_cast<zxdg_decoration_manager_v1*>(
            wl_registry_bind(registry, name, &zxdg_decoration_manager_v1_interface, 1));
    } else if (std::strcmp(interface, zwp_idle_inhibit_manager_v1_interface.name) == 0) {
        globals.idleInhibit = static_cast<zwp_idle_inhibit_manager_v1*>(
            wl_registry_bind(registry, name, &zwp_idle_inhibit_manager_v1_interface, 1));
    } else if (std::strcmp(interface, ext_idle_notifier_v1_interface.name) == 0) {
        globals.idleNotifier = static_cast<ext_idle_notifier_v1*>(
            wl_registry_bind(registry, name, &ext_idle_notifier_v1_interface, 1));
    } else if (std::strcmp(interface, wl_shm_interface.name) == 0 && globals.shm == nullptr) {
        globals.shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
    } else if (std::strcmp(interface, wp_viewporter_interface.name) == 0) {
        globals.viewporter =
            static_cast<wp_viewporter*>(wl_registry_bind(registry, name, &wp_viewporter_interface, 1));
    }
}
// Of the globals the layer binds, only outputs come and go on the compositors at hand.
void GlobalRemove(void*, wl_registry*, std::uint32_t name) { RemoveOutput(name); }
const wl_registry_listener registryListener = {Global, GlobalRemove};

// A protocol error is the layer's own fault, and "Protocol error" alone says nothing
// of it: the line names the object the compositor refused and its code, which that
// interface's protocol explains.
void SayWhyTheConnectionWasLost() {
    const int error = wl_display_get_error(globals.display);
    if (error != EPROTO) {
        std::fprintf(stderr, "vorngl: the connection to the Wayland compositor was lost (%s)\n",
                     std::strerror(error != 0 ? error : EPIPE));
        return;
    }
    const wl_interface* interface = nullptr;
    std::uint32_t object = 0;
    const std::uint32_t code = wl_display_get_protocol_error(globals.display, &interface, &object);
    std::fprintf(stderr,
                 "vorngl: the connection to the Wayland compositor was lost (a protocol error: %s@%u, error %u)\n",
                 interface != nullptr ? interface->name : "an unknown object", object, code);
}

[[noreturn]] void ConnectionLost() {
    SayWhyTheConnectionWasLost();
    std::fflush(stderr);
    // The compositor has gone with everything the program had on it; the exit
    // handlers would only wait on a connection that answers no more.
    _exit(1);
}

// libwayland finds a socket name that is not a path in XDG_RUNTIME_DIR; without an
// absolute one there it fails and writes its own line about it. The layer says why
// it did not connect where it is chosen (platform/linux), so it does not try then.
bool SocketCanBeFound() {
    if (std::getenv("WAYLAND_SOCKET") != nullptr) return true;  // a descriptor handed down
    const char* name = std::getenv("WAYLAND_DISPLAY");
    if (name != nullptr && name[0] == '/') return true;
    const char* runtimeDir = std::getenv("XDG_RUNTIME_DIR");
    return runtimeDir != nullptr && runtimeDir[0] == '/';
}

// A socket that accepts and never answers (a hung compositor, another program's
// socket) would hold the start for ever, with nothing on the screen to say why.
constexpr auto connectAnswerLimit = std::chrono::seconds(10);

// One wait for the socket to be readable, and writable while requests are still
// unsent, until the deadline: false when it passes or the connection fails.
bool ReadBefore(wl_display* display, Clock::time_point deadline) {
    while (wl_display_prepare_read(display) != 0) {
        if (wl_display_dispatch_pending(display) < 0) return false;
    }
    const bool unsent = wl_display_flush(display) < 0;
    if (unsent && errno != EAGAIN) {
        wl_display_cancel_read(display);
        return false;
    }
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    pollfd ready{wl_display_get_fd(display), static_cast<short>(POLLIN | (unsent ? POLLOUT : 0)), 0};
    const int polled = left.count() > 0 ? poll(&ready, 1, static_cast<int>(left.count())) : 0;
    if (polled < 0 && errno == EINTR) {
        wl_display_cancel_read(display);
        return true;
    }
    if (polled <= 0 || (ready.revents & (POLLIN | POLLHUP | POLLERR)) == 0) {
        wl_display_cancel_read(display);
        return polled > 0;  // writable only: the requests go out on the next turn
    }
    return wl_display_read_events(display) >= 0 && wl_display_dispatch_pending(display) >= 0;
}

void CallbackDone(void* data, wl_callback*, std::uint32_t) { *static_cast<bool*>(data) = true; }
const wl_callback_listener callbackListener = {CallbackDone};

// wl_display_roundtrip with a limit: true once the compositor has answered every
// request sent before it.
bool RoundTripBefore(Clock::time_point deadline) {
    bool answered = false;
    wl_callback* sync = wl_display_sync(globals.display);
    wl_callback_add_listener(sync, &callbackListener, &answered);
    bool alive = true;
    while (!answered && alive && Clock::now() < deadline) alive = ReadBefore(globals.display, deadline);
    wl_callback_destroy(sync);
    return answered;
}

// libwayland writes what it could not make of a peer's bytes ("message too short,
// object (1)..."); a connect that fails is told in the one line of the place where
// the layer is chosen, which names the display.
bool connecting = false;
void LibwaylandLine(const char* format, va_list arguments) {
    if (!connecting) std::vfprintf(stderr, format, arguments);
}

bool ConnectAndBind() {
    wl_display* display = wl_display_connect(nullptr);
    if (display == nullptr) return false;
    globals.display = display;
    globals.registry = wl_display_get_registry(display);
    wl_registry_add_listener(globals.registry, &registryListener, nullptr);
    // The globals, then what binding them sent (the seat's capabilities, the output's mode).
    const Clock::time_point deadline = Clock::now() + connectAnswerLimit;
    return RoundTripBefore(deadline) && RoundTripBefore(deadline) && globals.compositor != nullptr &&
           globals.shell != nullptr;
}

// Every proxy the connection made goes before the display, so that a failed
// connect, tried again or followed by X11, leaves nothing behind.
void Disconnect() {
    if (globals.seat != nullptr) layerWatchers.seatCapabilitiesChanged(globals.seat, 0);
    if (globals.seat != nullptr) wl_seat_destroy(globals.seat);
    for (const auto& output : globals.outputs) {
        if (output->described != nullptr) zxdg_output_v1_destroy(output->described);
        wl_output_destroy(output->proxy);
    }
    if (globals.outputManager != nullptr) zxdg_output_manager_v1_destroy(globals.outputManager);
    if (globals.fractionalScale != nullptr) wp_fractional_scale_manager_v1_destroy(globals.fractionalScale);
    if (globals.compositor != nullptr) wl_compositor_destroy(globals.compositor);
    if (globals.shell != nullptr) xdg_wm_base_destroy(globals.shell);
    if (globals.decorations != nullptr) zxdg_decoration_manager_v1_destroy(globals.decorations);
    if (globals.viewporter != nullptr) wp_viewporter_destroy(globals.viewporter);
    if (globals.shm != nullptr) wl_shm_destroy(globals.shm);
    if (globals.idleInhibit != nullptr) zwp_idle_inhibit_manager_v1_destroy(globals.idleInhibit);
    if (globals.idleNotifier != nullptr) ext_idle_notifier_v1_destroy(globals.idleNotifier);
    if (globals.registry != nullptr) wl_registry_destroy(globals.registry);
    wl_display_disconnect(globals.display);
    globals = Globals{};
    programOutput = nullptr;
}

}  // namespace

Globals& Connection() { return globals; }
bool Connected() { return globals.display != nullptr; }

const Output* FindOutput(wl_output* proxy) {
    for (const auto& output : globals.outputs) {
        if (output->proxy == proxy && proxy != nullptr) return output.get();
    }
    return nullptr;
}

const Output* ProgramOutput() {
    if (const Output* entered = FindOutput(programOutput)) return entered;
    return globals.outputs.empty() ? nullptr : globals.outputs.front().get();
}

wl_output* ProgramOutputProxy() {
    const Output* output = ProgramOutput();
    return output != nullptr ? output->proxy : nullptr;
}

OutputMode ProgramOutputMode() {
    const Output* output = ProgramOutput();
    return output != nullptr ? output->mode : OutputMode{};
}

int ProgramOutputScale() {
    const Output* output = ProgramOutput();
    return output != nullptr ? output->scale : 1;
}

void ProgramEnteredOutput(wl_output* proxy) {
    if (proxy == nullptr || FindOutput(proxy) != nullptr) programOutput = proxy;
}

bool Connect() {
    if (globals.display != nullptr) return true;
    if (!SocketCanBeFound()) return false;
    wl_log_set_handler_client(LibwaylandLine);
    connecting = true;
    const bool connected = ConnectAndBind();
    connecting = false;
    if (!connected && globals.display != nullptr) Disconnect();
    return connected;
}

void PumpEvents(std::chrono::milliseconds wait) {
    wl_display* display = globals.display;
    if (display == nullptr) return;
    while (wl_display_prepare_read(display) != 0) {
        if (wl_display_dispatch_pending(display) < 0) ConnectionLost();
    }
    if (wl_display_flush(display) < 0 && errno != EAGAIN) {
        wl_display_cancel_read(display);
        ConnectionLost();
    }
    // libwayland reads without blocking, and an empty socket is no error to it: a
    // pump that does not wait reads at once, without asking poll first.
    if (wait.count() > 0) {
        pollfd ready{wl_display_get_fd(display), POLLIN, 0};
        const int polled = poll(&ready, 1, static_cast<int>(wait.count()));
        if (polled <= 0 || (ready.revents & (POLLIN | POLLHUP | POLLERR)) == 0) {
            // The queue was empty when the read was prepared and nothing was read since.
            wl_display_cancel_read(display);
            return;
        }
    }
    if (wl_display_read_events(display) < 0) ConnectionLost();
    if (wl_display_dispatch_pending(display) < 0) ConnectionLost();
    layerWatchers.eventsPumped();
    if (wl_display_get_error(display) != 0) ConnectionLost();
}

void RoundTrip() {
    if (globals.display != nullptr && wl_display_roundtrip(globals.display) < 0) ConnectionLost();
}

}  // namespace wayland
