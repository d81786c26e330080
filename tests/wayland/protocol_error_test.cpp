// What the Wayland layer says when the compositor ends its connection for a protocol
// error: a compositor in the test refuses the window's surface, and the program's
// last line names the object, its id and the error's code, as the compositor sent them.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>
#include <wayland-server.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "platform/wayland/wayland_layer.h"

// The layer's generated protocol code defines it; the compositor offers the global
// so that the layer connects, and is asked nothing of it before the surface fails.
extern "C" const wl_interface xdg_wm_base_interface;

namespace {

constexpr std::uint32_t refusedCode = WL_SURFACE_ERROR_INVALID_SIZE;

// A compositor with a wl_compositor whose every surface is refused at once.
class RefusingCompositor {
public:
    bool Start(const std::string& runtimeDir, const char* socket) {
        display_ = wl_display_create();
        setenv("XDG_RUNTIME_DIR", runtimeDir.c_str(), 1);
        if (display_ == nullptr || wl_display_add_socket(display_, socket) != 0) return false;
        wl_global_create(display_, &wl_compositor_interface, 4, nullptr, &RefusingCompositor::BindCompositor);
        wl_global_create(display_, &xdg_wm_base_interface, 1, nullptr, &RefusingCompositor::BindShell);
        thread_ = std::thread([this] {
            while (!stop_) {
                wl_event_loop_dispatch(wl_display_get_event_loop(display_), 20);
                wl_display_flush_clients(display_);
            }
        });
        return true;
    }
    ~RefusingCompositor() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        if (display_ != nullptr) wl_display_destroy(display_);
    }

private:
    static void BindCompositor(wl_client* client, void*, std::uint32_t version, std::uint32_t id) {
        static const struct wl_compositor_interface requests = [] {
            struct wl_compositor_interface made {};
            made.create_surface = [](wl_client* c, wl_resource* compositor, std::uint32_t surfaceId) {
                wl_resource* surface =
                    wl_resource_create(c, &wl_surface_interface, wl_resource_get_version(compositor), surfaceId);
                wl_resource_post_error(surface, refusedCode, "refused by the test's compositor");
            };
            made.create_region = [](wl_client* c, wl_resource* r, std::uint32_t regionId) {
                wl_resource_create(c, &wl_region_interface, wl_resource_get_version(r), regionId);
            };
            return made;
        }();
        wl_resource* resource = wl_resource_create(client, &wl_compositor_interface, static_cast<int>(version), id);
        wl_resource_set_implementation(resource, &requests, nullptr, nullptr);
    }

    static void BindShell(wl_client* client, void*, std::uint32_t version, std::uint32_t id) {
        wl_resource_create(client, &xdg_wm_base_interface, static_cast<int>(version), id);
    }

    wl_display* display_ = nullptr;
    std::thread thread_;
    std::atomic<bool> stop_{false};
};

LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return wayland::DefWindowProcW(window, message, wParam, lParam);
}

// In the death test's child: connects, makes a window, and looks for messages until
// the layer ends the process. Status 2 when it does not.
void MakeAWindowTheCompositorRefuses() {
    char runtimeDir[] = "/tmp/vorngl-protocol-error-XXXXXX";
    if (mkdtemp(runtimeDir) == nullptr) std::_Exit(2);
    RefusingCompositor compositor;
    if (!compositor.Start(runtimeDir, "refusing")) std::_Exit(2);
    unsetenv("WAYLAND_SOCKET");
    setenv("WAYLAND_DISPLAY", "refusing", 1);
    if (!wayland::Connect()) std::_Exit(2);
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = Procedure;
    windowClass.lpszClassName = u"refused";
    if (wayland::RegisterClassW(&windowClass) == 0) std::_Exit(2);
    if (wayland::CreateWindowExW(0, u"refused", u"refused", WS_POPUP, 0, 0, 64, 64, nullptr, nullptr, nullptr,
                                 nullptr) == nullptr) {
        std::_Exit(2);
    }
    // Far longer than the compositor's answer takes: a layer that ignored the error
    // ends here instead of hanging the run.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < giveUp) {
        MSG message;
        wayland::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE);
        usleep(1000);
    }
    std::_Exit(2);
}

TEST(WaylandProtocolErrorTest, TheLastLineNamesTheRefusedObjectAndTheCode) {
    EXPECT_EXIT(MakeAWindowTheCompositorRefuses(), testing::ExitedWithCode(1),
                "vorngl: the connection to the Wayland compositor was lost \\(a protocol error: wl_surface@[0-9]+, "
                "error " + std::to_string(refusedCode) + "\\)");
}

}  // namespace
