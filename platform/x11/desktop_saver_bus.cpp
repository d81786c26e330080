/*
 * Asks the desktop's screen saver service, over the D-Bus session bus, to stay away while the
 * program wishes it. The first query starts one detached thread, which has a private connection
 * and makes the blocking bus calls, so the querying thread does not wait for the bus. The wish
 * goes to that thread through an atomic flag and an eventfd that ends its poll; whether the
 * service is there comes back through a second flag. The thread records at most one inhibition,
 * known by the cookie the service gave, and forgets it when the service changes owner.
 */
#include "platform/x11/desktop_saver_bus.h"

#include <dbus/dbus.h>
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

namespace {

constexpr const char* serviceName = "org.freedesktop.ScreenSaver";
constexpr const char* servicePath = "/org/freedesktop/ScreenSaver";
constexpr const char* serviceInterface = "org.freedesktop.ScreenSaver";
constexpr const char* inhibitReason = "its window keeps the screen saver away";
// Holds up the bus thread only, for five seconds at most.
constexpr int callTimeoutMs = 5000;

// What the main thread and the bus thread share. Made once and never freed: the
// bus thread may still be running while the process exits.
struct SharedState {
    // Written by the bus thread; false until the bus has named an owner for the service.
    std::atomic<bool> offered{false};
    std::atomic<bool> keepAway{false};
    int wakeFd = -1;  // an eventfd the main thread writes when keepAway changes
    std::string address;
};

// Main thread only.
SharedState* shared = nullptr;
bool startTried = false;
// The latest wish, kept even while no thread exists, so that StartOnce can hand it to a thread
// started later.
bool keepAwayAsked = false;

// The session bus as the desktop announces it. Never libdbus's fall-back
// "autolaunch:", which would start a bus daemon of its own through dbus-launch.
std::string SessionBusAddress() {
    const char* announced = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (announced != nullptr && *announced != '\0') {
        return announced;
    }
    const char* runtimeDir = std::getenv("XDG_RUNTIME_DIR");  // systemd's per-user bus
    if (runtimeDir == nullptr || *runtimeDir == '\0') {
        return {};
    }
    const std::string socketPath = std::string(runtimeDir) + "/bus";
    if (access(socketPath.c_str(), F_OK) != 0) {
        return {};
    }
    // A D-Bus address gives characters such as the comma a meaning of their own, so the path is
    // escaped. A runtime directory of /run/user/1000 gives unix:path=/run/user/1000/bus.
    char* escaped = dbus_address_escape_value(socketPath.c_str());
    if (escaped == nullptr) {
        return {};
    }
    std::string address = std::string("unix:path=") + escaped;
    dbus_free(escaped);
    return address;
}

// The bus thread's side: one private connection, and the cookie of the inhibition
// it holds.
class InhibitionKeeper {
public:
    // Owns neither pointer: RunBusThread closes the connection after Run returns, and the state
    // outlives both.
    InhibitionKeeper(DBusConnection* connection, SharedState* state) : connection_(connection), state_(state) {}

    void Run() {
        // The match comes before the question: an owner change between the two then arrives as a
        // signal. The other way round it could be missed.
        WatchServiceOwner();
        state_->offered.store(NameHasOwner(), std::memory_order_relaxed);
        int busFd = -1;
        if (!dbus_connection_get_unix_fd(connection_, &busFd)) {
            return;
        }
        while (dbus_connection_get_is_connected(connection_)) {
            Settle();
            dbus_connection_flush(connection_);
            TakeIncoming();
            // Bytes libdbus has already read no longer show on the socket, so sleeping in poll now
            // could leave them waiting for unrelated traffic.
            if (dbus_connection_get_dispatch_status(connection_) == DBUS_DISPATCH_DATA_REMAINS) {
                continue;
            }
            WaitForBusOrWish(busFd);
            // A timeout of 0 moves what is ready without blocking. It is also where a closed
            // socket is noticed, which ends the loop.
            dbus_connection_read_write(connection_, 0);
        }
        state_->offered.store(false, std::memory_order_relaxed);
    }

private:
    void WatchServiceOwner() {
        const std::string rule = std::string("type='signal',sender='org.freedesktop.DBus',"
                                             "interface='org.freedesktop.DBus',member='NameOwnerChanged',arg0='") +
                                 serviceName + "'";
        dbus_bus_add_match(connection_, rule.c_str(), nullptr);  // without the reply: the bus answers in order
    }

    bool NameHasOwner() {
        DBusError error;
        dbus_error_init(&error);
        const bool owned = dbus_bus_name_has_owner(connection_, serviceName, &error);
        dbus_error_free(&error);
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
        DBusMessage* call = dbus_message_new_method_call(serviceName, servicePath, serviceInterface, "Inhibit");
        if (call == nullptr) {
            return;
        }
        const char* application = program_invocation_short_name;
        const char* reason = inhibitReason;
        dbus_message_append_args(call, DBUS_TYPE_STRING, &application, DBUS_TYPE_STRING, &reason,
                                 DBUS_TYPE_INVALID);
        DBusError error;
        dbus_error_init(&error);
        DBusMessage* reply = dbus_connection_send_with_reply_and_block(connection_, call, callTimeoutMs, &error);
        dbus_message_unref(call);
        if (reply == nullptr) {
            dbus_error_free(&error);
            // Withdrawing the offer also stops Settle from repeating the failed call on every
            // pass.
            state_->offered.store(false, std::memory_order_relaxed);  // asked again when the owner changes
            return;
        }
        dbus_uint32_t cookie = 0;
        if (dbus_message_get_args(reply, &error, DBUS_TYPE_UINT32, &cookie, DBUS_TYPE_INVALID)) {
            cookie_ = cookie;
            held_ = true;
        }
        dbus_error_free(&error);
        dbus_message_unref(reply);
    }

    void UnInhibit() {
        held_ = false;
        DBusMessage* call = dbus_message_new_method_call(serviceName, servicePath, serviceInterface, "UnInhibit");
        if (call == nullptr) {
            return;
        }
        dbus_message_append_args(call, DBUS_TYPE_UINT32, &cookie_, DBUS_TYPE_INVALID);
        // Nothing waits for an answer here: the message is only queued, and the flush in Run sends
        // it.
        dbus_message_set_no_reply(call, TRUE);
        dbus_connection_send(connection_, call, nullptr);
        dbus_message_unref(call);
    }

    void TakeIncoming() {
        // Also takes signals that were queued while a blocking call waited for its reply. A popped
        // message belongs to this loop, hence the unref.
        while (DBusMessage* message = dbus_connection_pop_message(connection_)) {
            if (dbus_message_is_signal(message, DBUS_INTERFACE_DBUS, "NameOwnerChanged")) {
                OwnerChanged(message);
            }
            dbus_message_unref(message);
        }
    }

    // A service that goes takes its inhibitions with it; one that comes knows none.
    void OwnerChanged(DBusMessage* signal) {
        const char* name = nullptr;
        const char* oldOwner = nullptr;
        const char* newOwner = nullptr;
        if (!dbus_message_get_args(signal, nullptr, DBUS_TYPE_STRING, &name, DBUS_TYPE_STRING, &oldOwner,
                                   DBUS_TYPE_STRING, &newOwner, DBUS_TYPE_INVALID) ||
            std::strcmp(name, serviceName) != 0) {
            return;
        }
        held_ = false;
        // An empty new owner means the name was given up. From ":1.5" to "" the offer ends; from
        // "" to ":1.9" it begins.
        state_->offered.store(*newOwner != '\0', std::memory_order_relaxed);
    }

    void WaitForBusOrWish(int busFd) {
        // No timeout: the thread sleeps until the bus sends something or the wish changes.
        pollfd watched[2] = {{busFd, POLLIN, 0}, {state_->wakeFd, POLLIN, 0}};
        if (poll(watched, 2, -1) < 0) {
            return;
        }
        if ((watched[1].revents & POLLIN) != 0) {
            std::uint64_t count = 0;
            // One read sets the eventfd's counter back to zero, however many writes it gathered:
            // three changes of the wish cost one wake-up, and Settle looks only at the latest.
            // Left unread, it would make every later poll return at once.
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
    DBusError error;
    dbus_error_init(&error);
    DBusConnection* connection = dbus_connection_open_private(state->address.c_str(), &error);
    if (connection == nullptr) {
        dbus_error_free(&error);
        return nullptr;
    }
    // Losing the bus should end this thread's loop, not the process.
    dbus_connection_set_exit_on_disconnect(connection, FALSE);
    // Registering gives the connection its name on the bus, which must happen before other
    // messages are sent.
    if (dbus_bus_register(connection, &error)) {
        InhibitionKeeper(connection, state).Run();
    }
    dbus_error_free(&error);
    // A private connection must be closed by its opener before the last reference goes.
    dbus_connection_close(connection);
    dbus_connection_unref(connection);
    return nullptr;
}

// Signals sent to the process are left to the program's own threads.
bool StartBusThread(SharedState* state) {
    sigset_t everything;
    sigset_t previous;
    sigfillset(&everything);
    // A new thread inherits its creator's signal mask, so everything is blocked around the
    // creation and the caller's own mask put back afterwards.
    pthread_sigmask(SIG_SETMASK, &everything, &previous);
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    // Nobody joins the thread, as it may sit in poll for the rest of the process's life.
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
    // Set before the attempt, so a failure is final: later calls find `shared` null and do not try
    // again.
    startTried = true;
    std::string address = SessionBusAddress();
    if (address.empty()) {
        return;
    }
    const int wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wakeFd < 0) {
        return;
    }
    auto* state = new SharedState;
    state->wakeFd = wakeFd;
    state->address = std::move(address);
    // Must precede the thread's start, so that its first Settle already sees a wish made earlier.
    state->keepAway.store(keepAwayAsked, std::memory_order_relaxed);
    if (!StartBusThread(state)) {
        // Without a thread the descriptor and the state are still this function's to release.
        close(wakeFd);
        delete state;
        return;
    }
    shared = state;
}

}  // namespace

bool X11SessionBusConfigured() {
    StartOnce();
    return shared != nullptr;
}

// The call that starts the thread can still give false, as the bus may not have answered yet;
// callers have to ask again later.
bool X11DesktopSaverOffered() {
    StartOnce();
    return shared != nullptr && shared->offered.load(std::memory_order_relaxed);
}

// Does not start the thread itself: until one of the two queries above has done so, the wish is
// only remembered.
void X11KeepDesktopSaverAway(bool keepAway) {
    if (keepAway == keepAwayAsked) {
        return;
    }
    keepAwayAsked = keepAway;
    if (shared == nullptr) {
        return;
    }
    // Stored before the wake-up is written; in the other order the thread could wake, find the old
    // wish and go back to sleep.
    shared->keepAway.store(keepAway, std::memory_order_relaxed);
    const std::uint64_t one = 1;
    ssize_t ignored = write(shared->wakeFd, &one, sizeof one);
    (void)ignored;
}
