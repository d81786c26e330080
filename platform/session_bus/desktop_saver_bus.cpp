#include "platform/session_bus/desktop_saver_bus.h"

#include <dbus/dbus.h>
#include <dlfcn.h>
#include <errno.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace desktop_saver {

namespace {

// libdbus is loaded by the bus thread when a session bus exists, not linked: loading
// it and what it depends on at start-up would cost every start, bus or not, more
// than the rest of the layer's own start-up work. The declarations come from its
// headers, so every call keeps its real signature.
#define VORNGL_DBUS_CALLS(X) \
    X(dbus_address_escape_value) \
    X(dbus_bus_add_match) \
    X(dbus_bus_name_has_owner) \
    X(dbus_bus_register) \
    X(dbus_connection_close) \
    X(dbus_connection_flush) \
    X(dbus_connection_get_dispatch_status) \
    X(dbus_connection_get_is_connected) \
    X(dbus_connection_get_unix_fd) \
    X(dbus_connection_open_private) \
    X(dbus_connection_pop_message) \
    X(dbus_connection_read_write) \
    X(dbus_connection_send) \
    X(dbus_connection_send_with_reply_and_block) \
    X(dbus_connection_set_exit_on_disconnect) \
    X(dbus_connection_unref) \
    X(dbus_error_free) \
    X(dbus_error_init) \
    X(dbus_free) \
    X(dbus_message_append_args) \
    X(dbus_message_get_args) \
    X(dbus_message_is_signal) \
    X(dbus_message_new_method_call) \
    X(dbus_message_set_no_reply) \
    X(dbus_message_unref)

struct DbusCalls {
#define VORNGL_DBUS_POINTER(name) decltype(&::name) name = nullptr;
    VORNGL_DBUS_CALLS(VORNGL_DBUS_POINTER)
#undef VORNGL_DBUS_POINTER
};

DbusCalls api;  // the bus thread's only

bool LoadDbus() {
    void* library = dlopen("libdbus-1.so.3", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        return false;
    }
    bool complete = true;
#define VORNGL_DBUS_LOOK_UP(name) \
    api.name = reinterpret_cast<decltype(&::name)>(dlsym(library, #name)); \
    complete = complete && api.name != nullptr;
    VORNGL_DBUS_CALLS(VORNGL_DBUS_LOOK_UP)
#undef VORNGL_DBUS_LOOK_UP
    return complete;  // the library stays loaded: the thread may run until the process ends
}

constexpr const char* serviceName = "org.freedesktop.ScreenSaver";
constexpr const char* servicePath = "/org/freedesktop/ScreenSaver";
constexpr const char* serviceInterface = "org.freedesktop.ScreenSaver";
constexpr const char* inhibitReason = "its window keeps the screen saver away";
constexpr int callTimeoutMs = 5000;

// What the main thread and the bus thread share. Made once and never freed: the
// bus thread may still be running while the process exits.
struct SharedState {
    std::atomic<bool> offered{false};
    std::atomic<bool> keepAway{false};
    int wakeFd = -1;  // an eventfd the main thread writes when keepAway changes
    std::string address;     // DBUS_SESSION_BUS_ADDRESS, or empty for
    std::string socketPath;  // the socket in XDG_RUNTIME_DIR
};

// Main thread only.
SharedState* shared = nullptr;
bool startTried = false;
bool keepAwayAsked = false;

// Where the session bus is, as the desktop announces it: an address, or systemd's
// per-user socket. Never libdbus's fall-back "autolaunch:", which would start a bus
// daemon of its own through dbus-launch. False when the session has no bus.
bool FindSessionBus(SharedState* state) {
    const char* announced = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (announced != nullptr && *announced != '\0') {
        state->address = announced;
        return true;
    }
    const char* runtimeDir = std::getenv("XDG_RUNTIME_DIR");
    if (runtimeDir == nullptr || *runtimeDir == '\0') {
        return false;
    }
    state->socketPath = std::string(runtimeDir) + "/bus";
    return access(state->socketPath.c_str(), F_OK) == 0;
}

// Bus thread: the address of the bus FindSessionBus found.
std::string AddressOf(const SharedState& state) {
    if (!state.address.empty()) {
        return state.address;
    }
    char* escaped = api.dbus_address_escape_value(state.socketPath.c_str());
    if (escaped == nullptr) {
        return {};
    }
    std::string address = std::string("unix:path=") + escaped;
    api.dbus_free(escaped);
    return address;
}

// The bus thread's side: one private connection, and the cookie of the inhibition
// it holds.
class InhibitionKeeper {
public:
    InhibitionKeeper(DBusConnection* connection, SharedState* state) : connection_(connection), state_(state) {}

    void Run() {
        WatchServiceOwner();
        state_->offered.store(NameHasOwner(), std::memory_order_relaxed);
        int busFd = -1;
        if (!api.dbus_connection_get_unix_fd(connection_, &busFd)) {
            return;
        }
        while (api.dbus_connection_get_is_connected(connection_)) {
            TakeIncoming();  // an owner change read with the last wait is acted on before the next
            Settle();
            api.dbus_connection_flush(connection_);
            if (api.dbus_connection_get_dispatch_status(connection_) == DBUS_DISPATCH_DATA_REMAINS) {
                continue;
            }
            WaitForBusOrWish(busFd);
            api.dbus_connection_read_write(connection_, 0);
        }
        state_->offered.store(false, std::memory_order_relaxed);
    }

private:
    void WatchServiceOwner() {
        const std::string rule = std::string("type='signal',sender='org.freedesktop.DBus',"
                                             "interface='org.freedesktop.DBus',member='NameOwnerChanged',arg0='") +
                                 serviceName + "'";
        api.dbus_bus_add_match(connection_, rule.c_str(), nullptr);  // without the reply: the bus answers in order
    }

    bool NameHasOwner() {
        DBusError error;
        api.dbus_error_init(&error);
        const bool owned = api.dbus_bus_name_has_owner(connection_, serviceName, &error);
        api.dbus_error_free(&error);
        return owned;
    }

    // Brings what the service holds for the program in line with the wish.
    void Settle() {
        const bool wanted = state_->keepAway.load(std::memory_order_relaxed);
        const bool offered = state_->offered.load(std::memory_order_relaxed);
        if (wanted && offered && !held_) {
            Inhibit();
        } else if (!wanted && held_) {
            UnInhibit();
        }
    }

    void Inhibit() {
        DBusMessage* call = api.dbus_message_new_method_call(serviceName, servicePath, serviceInterface, "Inhibit");
        if (call == nullptr) {
            return;
        }
        const char* application = program_invocation_short_name;
        const char* reason = inhibitReason;
        api.dbus_message_append_args(call, DBUS_TYPE_STRING, &application, DBUS_TYPE_STRING, &reason,
                                     DBUS_TYPE_INVALID);
        DBusError error;
        api.dbus_error_init(&error);
        DBusMessage* reply = api.dbus_connection_send_with_reply_and_block(connection_, call, callTimeoutMs, &error);
        api.dbus_message_unref(call);
        if (reply == nullptr) {
            api.dbus_error_free(&error);
            state_->offered.store(false, std::memory_order_relaxed);  // asked again when the owner changes
            return;
        }
        dbus_uint32_t cookie = 0;
        if (api.dbus_message_get_args(reply, &error, DBUS_TYPE_UINT32, &cookie, DBUS_TYPE_INVALID)) {
            cookie_ = cookie;
            held_ = true;
        }
        api.dbus_error_free(&error);
        api.dbus_message_unref(reply);
    }

    void UnInhibit() {
        held_ = false;
        DBusMessage* call = api.dbus_message_new_method_call(serviceName, servicePath, serviceInterface, "UnInhibit");
        if (call == nullptr) {
            return;
        }
        api.dbus_message_append_args(call, DBUS_TYPE_UINT32, &cookie_, DBUS_TYPE_INVALID);
        api.dbus_message_set_no_reply(call, TRUE);
        api.dbus_connection_send(connection_, call, nullptr);
        api.dbus_message_unref(call);
    }

    void TakeIncoming() {
        while (DBusMessage* message = api.dbus_connection_pop_message(connection_)) {
            if (api.dbus_message_is_signal(message, DBUS_INTERFACE_DBUS, "NameOwnerChanged")) {
                OwnerChanged(message);
            }
            api.dbus_message_unref(message);
        }
    }

    // A service that goes takes its inhibitions with it; one that comes knows none.
    void OwnerChanged(DBusMessage* signal) {
        const char* name = nullptr;
        const char* oldOwner = nullptr;
        const char* newOwner = nullptr;
        if (!api.dbus_message_get_args(signal, nullptr, DBUS_TYPE_STRING, &name, DBUS_TYPE_STRING, &oldOwner,
                                       DBUS_TYPE_STRING, &newOwner, DBUS_TYPE_INVALID) ||
            std::strcmp(name, serviceName) != 0) {
            return;
        }
        held_ = false;
        state_->offered.store(*newOwner != '\0', std::memory_order_relaxed);
    }

    void WaitForBusOrWish(int busFd) {
        pollfd watched[2] = {{busFd, POLLIN, 0}, {state_->wakeFd, POLLIN, 0}};
        if (poll(watched, 2, -1) < 0) {
            return;
        }
        if ((watched[1].revents & POLLIN) != 0) {
            std::uint64_t count = 0;
            ssize_t ignored = read(state_->wakeFd, &count, sizeof count);
            (void)ignored;
        }
    }

    DBusConnection* connection_;
    SharedState* state_;
    bool held_ = false;
    dbus_uint32_t cookie_ = 0;
};

void* RunBusThread(void* argument) {
    auto* state = static_cast<SharedState*>(argument);
    if (!LoadDbus()) {
        return nullptr;
    }
    const std::string address = AddressOf(*state);
    DBusError error;
    api.dbus_error_init(&error);
    DBusConnection* connection = api.dbus_connection_open_private(address.c_str(), &error);
    if (connection == nullptr) {
        api.dbus_error_free(&error);
        return nullptr;
    }
    api.dbus_connection_set_exit_on_disconnect(connection, FALSE);
    if (api.dbus_bus_register(connection, &error)) {
        InhibitionKeeper(connection, state).Run();
    }
    api.dbus_error_free(&error);
    api.dbus_connection_close(connection);
    api.dbus_connection_unref(connection);
    return nullptr;
}

// Signals sent to the process are left to the program's own threads.
bool StartBusThread(SharedState* state) {
    sigset_t everything;
    sigset_t previous;
    sigfillset(&everything);
    pthread_sigmask(SIG_SETMASK, &everything, &previous);
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    pthread_t thread;
    const bool started = pthread_create(&thread, &attributes, RunBusThread, state) == 0;
    pthread_attr_destroy(&attributes);
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return started;
}

void StartOnce() {
    if (startTried) {
        return;
    }
    startTried = true;
    auto* state = new SharedState;
    state->wakeFd = FindSessionBus(state) ? eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK) : -1;
    if (state->wakeFd < 0) {
        delete state;
        return;
    }
    state->keepAway.store(keepAwayAsked, std::memory_order_relaxed);
    if (!StartBusThread(state)) {
        close(state->wakeFd);
        delete state;
        return;
    }
    shared = state;
}

}  // namespace

bool SessionBusConfigured() {
    StartOnce();
    return shared != nullptr;
}

bool DesktopSaverOffered() {
    StartOnce();
    return shared != nullptr && shared->offered.load(std::memory_order_relaxed);
}

void KeepDesktopSaverAway(bool keepAway) {
    if (keepAway == keepAwayAsked) {
        return;
    }
    keepAwayAsked = keepAway;
    if (shared == nullptr) {
        return;
    }
    shared->keepAway.store(keepAway, std::memory_order_relaxed);
    const std::uint64_t one = 1;
    ssize_t ignored = write(shared->wakeFd, &one, sizeof one);
    (void)ignored;
}

}  // namespace desktop_saver
