// Stands in for systemd-logind on a private system bus, for xscreensaver-systemd,
// which asks logind for a sleep-delay lock before it offers the screen-saver
// inhibition interface: Manager.Inhibit answers with one end of a pipe, as logind
// answers with the lock's file descriptor; every other call gets an error.
// Usage: login1_stand_in   (DBUS_SYSTEM_BUS_ADDRESS names the bus)
// Prints "ready" on standard output once it owns org.freedesktop.login1.
#include <dbus/dbus.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr const char* managerInterface = "org.freedesktop.login1.Manager";

void AnswerInhibit(DBusConnection* connection, DBusMessage* call, std::vector<int>* heldLocks) {
    int lock[2];
    if (pipe(lock) != 0) return;
    heldLocks->push_back(lock[0]);
    DBusMessage* reply = dbus_message_new_method_return(call);
    dbus_message_append_args(reply, DBUS_TYPE_UNIX_FD, &lock[1], DBUS_TYPE_INVALID);
    dbus_connection_send(connection, reply, nullptr);
    dbus_message_unref(reply);
    close(lock[1]);  // the message holds its own duplicate
}

void Refuse(DBusConnection* connection, DBusMessage* call) {
    DBusMessage* reply = dbus_message_new_error(call, DBUS_ERROR_UNKNOWN_METHOD, "not offered by the stand-in");
    dbus_connection_send(connection, reply, nullptr);
    dbus_message_unref(reply);
}

}  // namespace

int main() {
    DBusError error;
    dbus_error_init(&error);
    DBusConnection* connection = dbus_bus_get(DBUS_BUS_SYSTEM, &error);
    if (connection == nullptr) {
        std::fprintf(stderr, "login1_stand_in: %s\n", error.message);
        return 1;
    }
    if (dbus_bus_request_name(connection, "org.freedesktop.login1", DBUS_NAME_FLAG_DO_NOT_QUEUE, &error) !=
        DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER) {
        std::fprintf(stderr, "login1_stand_in: the name is taken\n");
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    std::vector<int> heldLocks;
    while (dbus_connection_read_write(connection, -1)) {
        while (DBusMessage* message = dbus_connection_pop_message(connection)) {
            if (dbus_message_is_method_call(message, managerInterface, "Inhibit")) {
                AnswerInhibit(connection, message, &heldLocks);
            } else if (dbus_message_get_type(message) == DBUS_MESSAGE_TYPE_METHOD_CALL) {
                Refuse(connection, message);
            }
            dbus_message_unref(message);
        }
    }
    return 0;
}
