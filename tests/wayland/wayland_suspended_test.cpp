// What the compositors at hand never send, from a small compositor in the test: the
// toplevel's suspended state (xdg-shell version 6), which the program hears of as
// Win32's minimise and restore; ext-idle-notify-v1's idle, at which the window is
// asked about the screen saver; and an output unplugged under a fullscreen window.
// The compositor has a wl_compositor, an xdg_wm_base at version 6 whose configures
// the case chooses, a seat with nothing on it, the idle notifier and two outputs, in
// a thread of its own beside the layer's connection.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>
#include <wayland-server.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/wayland/connection/connection.h"
#include "platform/wayland/wayland_layer.h"
#include "tests/support/private_compositor.h"
#include "ext-idle-notify-v1-server-protocol.h"
#include "xdg-shell-server-protocol.h"

namespace {

using Clock = std::chrono::steady_clock;

// The compositor: it answers each toplevel's first commit with a configure, and
// sends another whenever the case sets `wanted` (1: suspended, 2: not). Its socket
// is in a runtime directory of its own, the process's XDG_RUNTIME_DIR from then on.
class SuspendingCompositor {
public:
    // Returns null with the reason in *why, which must not be null. On both early returns the
    // destructor cleans up a half-built object, so it has to cope with no display, no timer and no
    // thread.
    static std::unique_ptr<SuspendingCompositor> Start(std::string* why) {
        auto compositor = std::make_unique<SuspendingCompositor>();
        if (mkdtemp(compositor->runtimeDir_) == nullptr) {
            *why = "no runtime directory";
            return nullptr;
        }
        if (!compositor->Listen()) {
            *why = "no socket in " + std::string(compositor->runtimeDir_);
            return nullptr;
        }
        return compositor;
    }
    std::string Socket() const { return "wl-decor-suspended"; }

    bool Listen() {
        display_ = wl_display_create();
        // Has to come before wl_display_add_socket, which puts the socket in the directory this
        // variable names; the 1 replaces a value the process already had. It is also set before
        // the thread below starts, since changing the environment beside other running threads is
        // a race.
        setenv("XDG_RUNTIME_DIR", runtimeDir_, 1);
        if (display_ == nullptr || wl_display_add_socket(display_, Socket().c_str()) != 0) return false;
        wl_global_create(display_, &wl_compositor_interface, 4, this, &SuspendingCompositor::BindCompositor);
        wl_global_create(display_, &xdg_wm_base_interface, 6, this, &SuspendingCompositor::BindShell);
        wl_global_create(display_, &wl_seat_interface, 5, this, &SuspendingCompositor::BindSeat);
        wl_global_create(display_, &ext_idle_notifier_v1_interface, 1, this, &SuspendingCompositor::BindNotifier);
        for (auto& output : outputs_) {
            // Each global keeps a pointer to its element of outputs_, and the other globals keep
            // `this`, so the object must stay where it is while the display lives. The atomics
            // among its members already rule out copying and moving it.
            output.compositor = this;
            output.global = wl_global_create(display_, &wl_output_interface, 3, &output, &SuspendingCompositor::BindOutput);
        }
        // The timer is how a case reaches the compositor: libwayland's server objects are not for
        // use from several threads, so a case only sets atomics and Tick acts on them in the
        // compositor's thread.
        timer_ = wl_event_loop_add_timer(wl_display_get_event_loop(display_), &SuspendingCompositor::Tick, this);
        wl_event_source_timer_update(timer_, 5);
        // From here until the join in the destructor this thread alone touches the display, its
        // resources and the plain fields below. A new field that a case reads or writes directly
        // has to be atomic.
        thread_ = std::thread([this] {
            while (!stop_) {
                // The 20 ms limit bounds how long a set stop_ goes unnoticed when nothing happens;
                // the 5 ms timer usually wakes the loop sooner.
                wl_event_loop_dispatch(wl_display_get_event_loop(display_), 20);
                // Events sent by the handlers and by Tick are only queued for the client; this
                // writes them to its socket.
                wl_display_flush_clients(display_);
            }
        });
        return true;
    }
    ~SuspendingCompositor() {
        // The thread must have ended before anything it dispatches on is taken down. When Listen
        // failed early there is no thread, and joinable() is false.
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        // The event source belongs to the display's loop, so it goes before wl_display_destroy
        // ends that loop.
        if (timer_ != nullptr) wl_event_source_remove(timer_);
        if (display_ != nullptr) {
            // Destroying the clients runs the resources' destroy handlers, which write to
            // outputs_, shellSurface_ and toplevel_; those members still exist while this body
            // runs.
            wl_display_destroy_clients(display_);
            wl_display_destroy(display_);
        }
        // rmdir takes only an empty directory, so it follows wl_display_destroy, which removes the
        // socket and its lock file.
        rmdir(runtimeDir_);
    }

    // Tick takes the value and puts 0 back, so one setting gives at most one configure. Two
    // settings between two ticks, 5 ms apart, end up as the later one alone.
    std::atomic<int> wanted{0};
    std::atomic<int> acknowledged{0};  // configures the client acknowledged
    std::atomic<bool> sayIdle{false};
    // A long, so that -1 can stand for "not asked" beside every timeout a case expects; in
    // milliseconds, as the protocol gives it.
    std::atomic<long> idleTimeoutAsked{-1};  // the notification's timeout, once asked for
    // The output the last set_fullscreen named: 1 or 2, 0 for none, -1 for one
    // removed or unknown; the number of set_fullscreen requests.
    std::atomic<int> fullscreenOn{0};
    // Counts over the whole run, not per case, so a case compares it with a value it read earlier.
    std::atomic<int> fullscreenAsked{0};
    std::atomic<bool> unplugSecond{false};  // the second output goes, and the fullscreen window is made windowed

private:
    // Each output: its global, the client's resource for it, whether it is unplugged.
    struct FakeOutput {
        SuspendingCompositor* compositor = nullptr;
        wl_global* global = nullptr;
        // Holds the latest bind only, which is enough for the one client here; null before the
        // bind and after the client lets go of it.
        wl_resource* resource = nullptr;
        bool removed = false;
    };

    static void BindOutput(wl_client* client, void* data, std::uint32_t version, std::uint32_t id) {
        // libwayland keeps the pointer to this table and does not copy it, so the table is static
        // and outlives the resources. Handlers not set stay null, and libwayland aborts when a
        // request arrives for one: a request the layer starts to send needs an entry in its table
        // first. The same holds for the tables below.
        static const struct wl_output_interface requests = [] {
            struct wl_output_interface made {};
            made.release = [](wl_client*, wl_resource* r) { wl_resource_destroy(r); };
            return made;
        }();
        auto* output = static_cast<FakeOutput*>(data);
        output->resource = wl_resource_create(client, &wl_output_interface, static_cast<int>(version), id);
        // The destroy handler runs on a release and on a disconnect alike, so that Commit and
        // OutputNumber never compare with or send to a freed resource.
        wl_resource_set_implementation(output->resource, &requests, output, [](wl_resource* r) {
            static_cast<FakeOutput*>(wl_resource_get_user_data(r))->resource = nullptr;
        });
        // The refresh rate is in mHz: 60000 is 60 Hz. The done that follows tells the client that
        // the description is complete.
        wl_output_send_mode(output->resource, WL_OUTPUT_MODE_CURRENT, 1024, 768, 60000);
        wl_output_send_done(output->resource);
    }

    int OutputNumber(wl_resource* resource) const {
        // The protocol lets a client name no output and leave the choice to the compositor.
        // Returning here also keeps a null from matching an output that is not bound.
        if (resource == nullptr) return 0;
        for (std::size_t i = 0; i < 2; ++i) {
            // Removing a global leaves the client's resource alive until it is released, so a
            // request can still name an unplugged output. With the second output removed, its
            // resource gives -1 instead of 2.
            if (outputs_[i].resource == resource) return outputs_[i].removed ? -1 : static_cast<int>(i) + 1;
        }
        return -1;
    }

    static void BindSeat(wl_client* client, void*, std::uint32_t version, std::uint32_t id) {
        static const struct wl_seat_interface requests = [] {
            struct wl_seat_interface made {};
            made.release = [](wl_client*, wl_resource* r) { wl_resource_destroy(r); };
            return made;
        }();
        wl_resource* resource = wl_resource_create(client, &wl_seat_interface, static_cast<int>(version), id);
        wl_resource_set_implementation(resource, &requests, nullptr, nullptr);
        // No capability bits: no pointer, keyboard or touch, so no input from this seat can
        // disturb the idle case.
        wl_seat_send_capabilities(resource, 0);
    }

    static void BindNotifier(wl_client* client, void* data, std::uint32_t version, std::uint32_t id) {
        static const struct ext_idle_notifier_v1_interface requests = [] {
            struct ext_idle_notifier_v1_interface made {};
            made.destroy = [](wl_client*, wl_resource* r) { wl_resource_destroy(r); };
            made.get_idle_notification = [](wl_client* c, wl_resource* notifier, std::uint32_t notificationId,
                                            std::uint32_t timeout, wl_resource*) {
                static const struct ext_idle_notification_v1_interface notificationRequests = [] {
                    struct ext_idle_notification_v1_interface made {};
                    made.destroy = [](wl_client*, wl_resource* r) { wl_resource_destroy(r); };
                    return made;
                }();
                auto* self = static_cast<SuspendingCompositor*>(wl_resource_get_user_data(notifier));
                self->notification_ = wl_resource_create(c, &ext_idle_notification_v1_interface, 1, notificationId);
                wl_resource_set_implementation(self->notification_, &notificationRequests, self, nullptr);
                // Stored after the notification is created, so a case that sees 0 or more here
                // knows there is something for sayIdle to act on.
                self->idleTimeoutAsked = static_cast<long>(timeout);
            };
            return made;
        }();
        wl_resource* resource =
            wl_resource_create(client, &ext_idle_notifier_v1_interface, static_cast<int>(version), id);
        wl_resource_set_implementation(resource, &requests, data, nullptr);
    }

    static void BindCompositor(wl_client* client, void* data, std::uint32_t version, std::uint32_t id) {
        static const struct wl_compositor_interface requests = [] {
            struct wl_compositor_interface made {};
            made.create_surface = &SuspendingCompositor::CreateSurface;
            made.create_region = [](wl_client* c, wl_resource* r, std::uint32_t regionId) {
                wl_resource_create(c, &wl_region_interface, wl_resource_get_version(r), regionId);
            };
            return made;
        }();
        wl_resource* resource = wl_resource_create(client, &wl_compositor_interface, static_cast<int>(version), id);
        wl_resource_set_implementation(resource, &requests, data, nullptr);
    }

    static void CreateSurface(wl_client* client, wl_resource* compositor, std::uint32_t id) {
        static const struct wl_surface_interface requests = [] {
            struct wl_surface_interface made {};
            made.destroy = [](wl_client*, wl_resource* r) { wl_resource_destroy(r); };
            // Buffers are neither shown nor released; the cases look at messages and requests, not
            // at pixels.
            made.attach = [](wl_client*, wl_resource*, wl_resource*, int32_t, int32_t) {};
            made.commit = &SuspendingCompositor::Commit;
            return made;
        }();
        wl_resource* surface =
            wl_resource_create(client, &wl_surface_interface, wl_resource_get_version(compositor), id);
        // The compositor object travels as user data from the wl_compositor resource to each
        // surface, which is how Commit finds its way back to it.
        wl_resource_set_implementation(surface, &requests, wl_resource_get_user_data(compositor), nullptr);
    }

    static void BindShell(wl_client* client, void* data, std::uint32_t version, std::uint32_t id) {
        static const struct xdg_wm_base_interface requests = [] {
            struct xdg_wm_base_interface made {};
            made.get_xdg_surface = &SuspendingCompositor::GetShellSurface;
            made.pong = [](wl_client*, wl_resource*, std::uint32_t) {};
            return made;
        }();
        wl_resource* resource = wl_resource_create(client, &xdg_wm_base_interface, static_cast<int>(version), id);
        wl_resource_set_implementation(resource, &requests, data, nullptr);
    }

    static void GetShellSurface(wl_client* client, wl_resource* shell, std::uint32_t id, wl_resource* surface) {
        static const struct xdg_surface_interface requests = [] {
            struct xdg_surface_interface made {};
            made.destroy = [](wl_client*, wl_resource* r) { wl_resource_destroy(r); };
            made.get_toplevel = &SuspendingCompositor::GetToplevel;
            // The serial is not compared with serial_; the cases need only the number of
            // acknowledgements.
            made.ack_configure = [](wl_client*, wl_resource* r, std::uint32_t) {
                static_cast<SuspendingCompositor*>(wl_resource_get_user_data(r))->acknowledged += 1;
            };
            return made;
        }();
        SuspendingCompositor* self = static_cast<SuspendingCompositor*>(wl_resource_get_user_data(shell));
        self->shellSurface_ = wl_resource_create(client, &xdg_surface_interface, wl_resource_get_version(shell), id);
        wl_resource_set_implementation(self->shellSurface_, &requests, self, &SuspendingCompositor::ShellSurfaceGone);
        // One window is followed at a time, the newest. A popup shown beside the fixture's window
        // takes over surface_, shellSurface_ and toplevel_, and configures go to it from then on.
        self->surface_ = surface;
        // Lets the new surface's first commit be answered; left true from the window before,
        // Commit would send it no configure.
        self->configuredOnce_ = false;
    }

    static void GetToplevel(wl_client* client, wl_resource* shellSurface, std::uint32_t id) {
        static const struct xdg_toplevel_interface requests = [] {
            struct xdg_toplevel_interface made {};
            made.destroy = [](wl_client*, wl_resource* r) { wl_resource_destroy(r); };
            made.set_title = [](wl_client*, wl_resource*, const char*) {};
            made.set_app_id = [](wl_client*, wl_resource*, const char*) {};
            made.set_min_size = [](wl_client*, wl_resource*, int32_t, int32_t) {};
            made.set_max_size = [](wl_client*, wl_resource*, int32_t, int32_t) {};
            made.set_fullscreen = [](wl_client*, wl_resource* r, wl_resource* output) {
                auto* self = static_cast<SuspendingCompositor*>(wl_resource_get_user_data(r));
                self->fullscreenOn = self->OutputNumber(output);
                // Raised after fullscreenOn is written, so a case that sees the count go up reads
                // the output of that same request or of a later one.
                self->fullscreenAsked += 1;
            };
            // Neither this nor set_fullscreen is answered with a configure; the client gets one
            // only at the first commit, through `wanted` and at the unplugging.
            made.unset_fullscreen = [](wl_client*, wl_resource*) {};
            return made;
        }();
        SuspendingCompositor* self = static_cast<SuspendingCompositor*>(wl_resource_get_user_data(shellSurface));
        self->toplevel_ =
            wl_resource_create(client, &xdg_toplevel_interface, wl_resource_get_version(shellSurface), id);
        wl_resource_set_implementation(self->toplevel_, &requests, self, &SuspendingCompositor::ToplevelGone);
    }

    static void ShellSurfaceGone(wl_resource* r) {
        // With the field null, Configure returns early instead of sending to a destroyed resource;
        // ToplevelGone does the same for its field.
        static_cast<SuspendingCompositor*>(wl_resource_get_user_data(r))->shellSurface_ = nullptr;
    }
    static void ToplevelGone(wl_resource* r) {
        static_cast<SuspendingCompositor*>(wl_resource_get_user_data(r))->toplevel_ = nullptr;
    }

    static void Commit(wl_client*, wl_resource* surface) {
        SuspendingCompositor* self = static_cast<SuspendingCompositor*>(wl_resource_get_user_data(surface));
        // Surfaces without the followed shell role are passed over, as is a commit made before
        // get_toplevel, which leaves configuredOnce_ false so that a later commit is still
        // answered.
        if (surface == self->surface_ && self->toplevel_ != nullptr && !self->configuredOnce_) {
            self->configuredOnce_ = true;
            // Every window is shown on the second output while it is there.
            if (!self->outputs_[1].removed && self->outputs_[1].resource != nullptr &&
                wl_resource_get_client(self->outputs_[1].resource) == wl_resource_get_client(surface)) {
                // An enter may name only an output resource of the surface's own client, hence the
                // check above. Sent before the configure, it lets the layer know the window's
                // output early; the fullscreen case relies on it being the second.
                wl_surface_send_enter(surface, self->outputs_[1].resource);
            }
            self->Configure(false);
        }
    }

    void Configure(bool suspended) {
        // Tick has already put `wanted` back to 0 by now, so a configure asked for while there is
        // no toplevel is dropped, not kept for later.
        if (toplevel_ == nullptr || shellSurface_ == nullptr) return;
        wl_array states;
        wl_array_init(&states);
        if (suspended) {
            auto* state = static_cast<std::uint32_t*>(wl_array_add(&states, sizeof(std::uint32_t)));
            *state = XDG_TOPLEVEL_STATE_SUSPENDED;
        }
        // A size of 0 by 0 leaves the size to the client, and an array without the fullscreen
        // state means windowed. The xdg_surface configure must come last: it closes the group, and
        // its serial is what the client acknowledges.
        xdg_toplevel_send_configure(toplevel_, 0, 0, &states);
        wl_array_release(&states);
        xdg_surface_send_configure(shellSurface_, ++serial_);
    }

    static int Tick(void* data) {
        SuspendingCompositor* self = static_cast<SuspendingCompositor*>(data);
        // exchange reads and clears in one step, so a value set by a case in between is not lost.
        // 1 asks for suspended; another value that is not 0 asks for a configure without it.
        const int asked = self->wanted.exchange(0);
        if (asked != 0) self->Configure(asked == 1);
        if (self->unplugSecond.exchange(false)) {
            // Set before anything is sent, so each later set_fullscreen that names this output is
            // recorded as -1.
            self->outputs_[1].removed = true;
            // Withdraws the global but does not destroy it, so a client that binds it at the last
            // moment meets no protocol error; it is freed with the display.
            wl_global_remove(self->outputs_[1].global);
            self->Configure(false);
        }
        // The notification is tested first: were the flag exchanged first, an idle asked for
        // before the notification exists would be used up and lost.
        if (self->notification_ != nullptr && self->sayIdle.exchange(false)) {
            ext_idle_notification_v1_send_idled(self->notification_);
        }
        // A libwayland timer fires once, so without this line no later request of a case would be
        // noticed.
        wl_event_source_timer_update(self->timer_, 5);
        return 0;
    }

    // 30 characters and the terminating null. mkdtemp writes the name it made over the six X's, so
    // this has to be a writable array.
    char runtimeDir_[31] = "/tmp/wl-decor-suspended-XXXXXX";
    wl_display* display_ = nullptr;
    wl_event_source* timer_ = nullptr;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    wl_resource* surface_ = nullptr;
    wl_resource* shellSurface_ = nullptr;
    wl_resource* toplevel_ = nullptr;
    wl_resource* notification_ = nullptr;
    bool configuredOnce_ = false;
    std::uint32_t serial_ = 0;
    FakeOutput outputs_[2];
};

struct Seen {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};
// Global because Record is a plain function with no fixture to reach; what one case leaves here is
// cleared in the next SetUp.
std::vector<Seen> seen;

LRESULT CALLBACK Record(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Recorded before the default handling, so messages that DefWindowProcW sends from inside land
    // after the one that caused them.
    seen.push_back(Seen{message, wParam, lParam});
    return wayland::DefWindowProcW(window, message, wParam, lParam);
}

// Returns false after 10 seconds without success. The queue is emptied before each look at the
// condition, so even one that holds from the start is checked after one round of dispatching.
bool PumpUntil(const std::function<bool()>& done) {
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < deadline) {
        MSG message;
        while (wayland::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) wayland::DispatchMessageW(&message);
        if (done()) return true;
        usleep(2000);  // the compositor's thread answers meanwhile
    }
    return false;
}

bool SeenSize(WPARAM kind) {
    for (const Seen& one : seen) {
        if (one.message == WM_SIZE && one.wParam == kind) return true;
    }
    return false;
}

// The messages from the first WM_SIZE of a kind on, up to the next WM_SIZE.
std::vector<Seen> From(WPARAM sizeKind, UINT first) {
    std::vector<Seen> run;
    for (std::size_t i = 0; i < seen.size(); ++i) {
        // sizeKind counts only when `first` is WM_SIZE; for another message the first of its kind
        // starts the run.
        if (seen[i].message == first && (first != WM_SIZE || seen[i].wParam == sizeKind)) {
            // Copies on to the end of `seen`: with WM_ACTIVATE at index 4 of 7 messages, the run
            // has 3.
            for (std::size_t j = i; j < seen.size(); ++j) run.push_back(seen[j]);
            break;
        }
    }
    return run;
}

// One compositor serves all the cases, and they dereference it unchecked, so it must be filled
// before the first one runs. Its counters and its unplugged output carry over from case to case.
std::unique_ptr<SuspendingCompositor> compositorRunning;

const WCHAR* const className = UTF16_TEXT("SuspendedTest");

// Each case has one window, shown: a popup, whose toplevel is the shell's own with no
// decorations to draw.
class WaylandFakeCompositorTest : public ::testing::Test {
protected:
    void SetUp() override {
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = Record;
        windowClass.hInstance = wayland::GetModuleHandleW(nullptr);
        windowClass.lpszClassName = className;
        ASSERT_NE(wayland::RegisterClassW(&windowClass), 0);
        window = wayland::CreateWindowExW(0, className, UTF16_TEXT("Suspended"), WS_POPUP, 0, 0, 320, 240, nullptr,
                                          nullptr, wayland::GetModuleHandleW(nullptr), nullptr);
        ASSERT_NE(window, nullptr);
        wayland::ShowWindow(window, SW_SHOW);
        // Drops the messages of creating and showing the window, so a WM_SIZE found later comes
        // from what the case did.
        seen.clear();
    }
    void TearDown() override {
        // The window goes first, since Win32 refuses to unregister a class that still has a
        // window.
        wayland::DestroyWindow(window);
        wayland::UnregisterClassW(className, nullptr);
    }
    HWND window = nullptr;
};

TEST_F(WaylandFakeCompositorTest, SuspendedIsAMinimiseAndItsEndARestore) {
    SuspendingCompositor& compositor = *compositorRunning;

    compositor.wanted = 1;
    ASSERT_TRUE(PumpUntil([] { return SeenSize(SIZE_MINIMIZED); })) << "no minimise for the suspended state";
    // Exactly three messages: deactivation, loss of focus, then the size. The 0 is unused here, as
    // the run starts at WM_ACTIVATE.
    const std::vector<Seen> minimise = From(0, WM_ACTIVATE);
    ASSERT_EQ(minimise.size(), 3u);
    // WM_ACTIVATE carries the state in the low word and the minimised flag in the high one:
    // WA_INACTIVE is 0, so the value is 0x10000.
    EXPECT_EQ(minimise[0].wParam, static_cast<WPARAM>(MAKELPARAM(WA_INACTIVE, 1)));
    EXPECT_EQ(minimise[1].message, static_cast<UINT>(WM_KILLFOCUS));
    EXPECT_EQ(minimise[2].message, static_cast<UINT>(WM_SIZE));
    EXPECT_EQ(minimise[2].lParam, 0);

    seen.clear();
    compositor.wanted = 2;
    ASSERT_TRUE(PumpUntil([] { return SeenSize(SIZE_RESTORED); })) << "no restore when the state ends";
    const std::vector<Seen> restore = From(SIZE_RESTORED, WM_SIZE);
    ASSERT_FALSE(restore.empty());
    // The size from CreateWindowExW in SetUp, width in the low word and height in the high one;
    // the configure itself gave 0 by 0.
    EXPECT_EQ(restore[0].lParam, MAKELPARAM(320, 240));

    // A configure that says nothing new tells the program nothing.
    seen.clear();
    // Read before the configure is asked for; read afterwards, it could already include the
    // acknowledgement, and the wait would run out.
    const int before = compositor.acknowledged;
    compositor.wanted = 2;
    ASSERT_TRUE(PumpUntil([&] { return compositor.acknowledged > before; }));
    EXPECT_FALSE(SeenSize(SIZE_RESTORED) || SeenSize(SIZE_MINIMIZED));
}

// The compositor's idle decides: the layer asks for a notification at the question's
// idle time, and the window is asked once the compositor says the seat idles, long
// before the layer's own count (from the program's start, when it saw input last)
// could reach that time.
TEST_F(WaylandFakeCompositorTest, TheCompositorsIdleBringsTheScreenSaverQuestion) {
    SuspendingCompositor& compositor = *compositorRunning;
    const auto asked = [] {
        for (const Seen& one : seen) {
            // The low four bits of a WM_SYSCOMMAND's wParam are the system's own and are masked
            // off: 0xF142 becomes 0xF140, which is SC_SCREENSAVE.
            if (one.message == WM_SYSCOMMAND && (one.wParam & 0xFFF0) == SC_SCREENSAVE) return true;
        }
        return false;
    };
    ASSERT_TRUE(PumpUntil([&] { return compositor.idleTimeoutAsked >= 0; })) << "no idle notification asked for";
    EXPECT_EQ(compositor.idleTimeoutAsked, 30000);
    EXPECT_FALSE(asked()) << "asked before the compositor said idle";
    compositor.sayIdle = true;
    EXPECT_TRUE(PumpUntil(asked)) << "not asked when the compositor said idle";
}

// The second output unplugged under the fullscreen window on it: the layer drops it
// (no dead output is named again), the window lives on as the compositor makes it,
// and the next fullscreen window goes to the output that is left.
TEST_F(WaylandFakeCompositorTest, AnOutputUnpluggedUnderAFullscreenWindowIsNeverNamedAgain) {
    SuspendingCompositor& compositor = *compositorRunning;
    // Both outputs must be known to the layer first, or the enter for the second could name one it
    // has not bound.
    ASSERT_TRUE(PumpUntil([] { return wayland::Connection().outputs.size() == 2; })) << "two outputs bound";
    DEVMODEW mode{};
    mode.dmSize = sizeof mode;
    mode.dmFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT;
    mode.dmPelsWidth = 640;
    mode.dmPelsHeight = 480;
    mode.dmBitsPerPel = 32;
    ASSERT_EQ(wayland::ChangeDisplaySettingsW(&mode, CDS_FULLSCREEN), DISP_CHANGE_SUCCESSFUL);
    const auto showPopup = [] {
        HWND popup = wayland::CreateWindowExW(0, className, UTF16_TEXT("Fullscreen"), WS_POPUP, 0, 0, 640, 480,
                                              nullptr, nullptr, wayland::GetModuleHandleW(nullptr), nullptr);
        wayland::ShowWindow(popup, SW_SHOW);
        return popup;
    };
    HWND fullscreen = showPopup();
    ASSERT_NE(fullscreen, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return compositor.fullscreenOn == 2; }))
        << "fullscreen on output " << compositor.fullscreenOn << ", not on the window's output, the second";

    compositor.unplugSecond = true;
    ASSERT_TRUE(PumpUntil([] { return wayland::Connection().outputs.size() == 1; })) << "the output is not dropped";
    // Taken once the layer has dropped the output, so that only the second popup's request can
    // satisfy the wait below.
    const int askedBefore = compositor.fullscreenAsked;
    seen.clear();
    EXPECT_TRUE(wayland::DestroyWindow(fullscreen));
    fullscreen = showPopup();
    ASSERT_NE(fullscreen, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return compositor.fullscreenAsked > askedBefore; }));
    // Output 1 is the first element of outputs_; 2 cannot come back, and naming the unplugged one
    // would give -1.
    EXPECT_EQ(compositor.fullscreenOn, 1) << "the next fullscreen window on the output that is left";
    EXPECT_TRUE(wayland::DestroyWindow(fullscreen));
    // A null mode returns to the default settings, so 640 by 480 does not outlast the case. The
    // unplugging does: a case run after this one finds a single output.
    EXPECT_EQ(wayland::ChangeDisplaySettingsW(nullptr, 0), DISP_CHANGE_SUCCESSFUL);
}

}  // namespace

int main(int argc, char** argv) {
    // The holder is passed by reference, as a unique_ptr cannot be copied, so the compositor put
    // into it is the one the cases use.
    return vorntest::RunAllTestsOnAPrivateCompositor(compositorRunning, argc, argv);
}
