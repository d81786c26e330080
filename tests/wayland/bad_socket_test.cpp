// A WAYLAND_DISPLAY that names a socket no usable compositor serves: one that accepts
// and never answers, one that sends back what it gets, one that sends noise, one that
// speaks another protocol, and a compositor without xdg_wm_base. The layer's connect
// fails within its limit each time, leaving no descriptor, no memory and no
// connection behind (the memory is LeakSanitizer's to check, in the sanitizer build),
// and the program says which display it could not reach and ends with status 1.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <wayland-server.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "harness/child_process.h"
#include "harness/locations.h"
#include "platform/wayland/connection/connection.h"
#include "platform/wayland/wayland_layer.h"
#include "tests/support/case_name.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#define VORNTEST_LEAK_SANITIZER 1
#endif

namespace {

using vorntest::Milliseconds;

enum class Peer { Silent, Echoing, RandomBytes, AnotherProtocol, CompositorWithoutShell };

// Serves each client the peer's way on a plain socket until killed.
[[noreturn]] void ServeRawSocket(int listening, Peer peer) {
    std::vector<pollfd> watched{{listening, POLLIN, 0}};
    std::mt19937 noise(27);
    char buffer[4096];
    for (;;) {
        poll(watched.data(), watched.size(), 20);
        if (watched[0].revents & POLLIN) {
            const int client = accept4(listening, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (client >= 0) {
                watched.push_back({client, POLLIN, 0});
                if (peer == Peer::AnotherProtocol) {
                    const char greeting[] = "220 mail.example.org ESMTP ready\r\n";
                    (void)!write(client, greeting, sizeof greeting - 1);
                }
            }
        }
        for (std::size_t i = 1; i < watched.size(); ++i) {
            pollfd& client = watched[i];
            bool hangUp = false;
            if (client.revents & (POLLIN | POLLHUP | POLLERR)) {
                const ssize_t got = read(client.fd, buffer, sizeof buffer);
                hangUp = got == 0 || (got < 0 && errno != EAGAIN);
                if (got > 0 && peer == Peer::Echoing) (void)!write(client.fd, buffer, static_cast<std::size_t>(got));
                if (got > 0 && peer == Peer::AnotherProtocol) {
                    const char refusal[] = "500 5.5.2 Error: command not recognized\r\n";
                    (void)!write(client.fd, refusal, sizeof refusal - 1);
                    hangUp = true;
                }
            }
            if (!hangUp && peer == Peer::RandomBytes) {
                for (char& byte : buffer) byte = static_cast<char>(noise());
                (void)!write(client.fd, buffer, sizeof buffer);
            }
            if (hangUp) {
                close(client.fd);
                watched.erase(watched.begin() + static_cast<std::ptrdiff_t>(i--));
            }
        }
    }
}

// A compositor with a wl_compositor, a seat with a keyboard and a pointer, an output
// and wl_shm, but no xdg_wm_base: the layer binds all of them before it finds the
// shell missing.
void BindSeat(wl_client* client, void*, std::uint32_t version, std::uint32_t id) {
    static const struct wl_seat_interface requests = [] {
        struct wl_seat_interface made {};
        made.get_pointer = [](wl_client* c, wl_resource* seat, std::uint32_t newId) {
            wl_resource_create(c, &wl_pointer_interface, wl_resource_get_version(seat), newId);
        };
        made.get_keyboard = [](wl_client* c, wl_resource* seat, std::uint32_t newId) {
            wl_resource_create(c, &wl_keyboard_interface, wl_resource_get_version(seat), newId);
        };
        made.get_touch = [](wl_client* c, wl_resource* seat, std::uint32_t newId) {
            wl_resource_create(c, &wl_touch_interface, wl_resource_get_version(seat), newId);
        };
        return made;
    }();
    wl_resource* seat = wl_resource_create(client, &wl_seat_interface, static_cast<int>(version), id);
    wl_resource_set_implementation(seat, &requests, nullptr, nullptr);
    wl_seat_send_capabilities(seat, WL_SEAT_CAPABILITY_KEYBOARD | WL_SEAT_CAPABILITY_POINTER);
}

void BindOutput(wl_client* client, void*, std::uint32_t version, std::uint32_t id) {
    wl_resource* output = wl_resource_create(client, &wl_output_interface, static_cast<int>(version), id);
    wl_output_send_mode(output, WL_OUTPUT_MODE_CURRENT, 1920, 1080, 60000);
    if (version >= 2) wl_output_send_done(output);
}

void BindPlain(wl_client* client, void* interface, std::uint32_t version, std::uint32_t id) {
    wl_resource_create(client, static_cast<const wl_interface*>(interface), static_cast<int>(version), id);
}

[[noreturn]] void ServeCompositorWithoutShell(const std::string& runtimeDir, const std::string& name) {
    setenv("XDG_RUNTIME_DIR", runtimeDir.c_str(), 1);
    wl_display* display = wl_display_create();
    if (display == nullptr || wl_display_add_socket(display, name.c_str()) != 0) _exit(2);
    wl_global_create(display, &wl_compositor_interface, 4, const_cast<wl_interface*>(&wl_compositor_interface),
                     BindPlain);
    wl_global_create(display, &wl_shm_interface, 1, const_cast<wl_interface*>(&wl_shm_interface), BindPlain);
    wl_global_create(display, &wl_seat_interface, 5, nullptr, BindSeat);
    wl_global_create(display, &wl_output_interface, 2, nullptr, BindOutput);
    wl_display_run(display);
    _exit(0);
}

// The peer, in a process of its own so that its descriptors and memory are not
// counted as the layer's, on a socket in a runtime directory of its own.
class BadPeer {
public:
    explicit BadPeer(Peer peer) {
        if (mkdtemp(runtimeDir_) == nullptr) return;
        if (peer == Peer::CompositorWithoutShell) {
            StartCompositor();
        } else {
            StartRawSocket(peer);
        }
    }
    ~BadPeer() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        unlink(Path().c_str());
        unlink((Path() + ".lock").c_str());
        rmdir(runtimeDir_);
    }
    bool Listening() const { return listening_; }
    std::string RuntimeDir() const { return runtimeDir_; }
    std::string Path() const { return std::string(runtimeDir_) + "/" + name; }

    static constexpr const char* name = "wayland-bad-peer";

private:
    void StartRawSocket(Peer peer) {
        const int listening = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, Path().c_str(), sizeof address.sun_path - 1);
        if (bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listening, 8) != 0) {
            close(listening);
            return;
        }
        pid_ = fork();
        if (pid_ == 0) ServeRawSocket(listening, peer);
        close(listening);
        listening_ = pid_ > 0;
    }

    void StartCompositor() {
        pid_ = fork();
        if (pid_ == 0) ServeCompositorWithoutShell(runtimeDir_, name);
        listening_ = pid_ > 0 && vorntest::WaitUntil([&] { return access(Path().c_str(), F_OK) == 0; },
                                                     Milliseconds(10000));
    }

    char runtimeDir_[64] = "/tmp/vorngl-bad-peer-XXXXXX";
    pid_t pid_ = -1;
    bool listening_ = false;
};

int OpenDescriptors() {
    int count = 0;
    DIR* folder = opendir("/proc/self/fd");
    while (dirent* entry = readdir(folder)) count += entry->d_name[0] != '.';
    closedir(folder);
    return count - 1;  // the folder's own
}

struct PeerCase {
    const char* name;
    Peer peer;
    int tries;  // a silent peer costs the whole limit each time
};
void PrintTo(const PeerCase& peerCase, std::ostream* out) { *out << peerCase.name; }

const std::vector<PeerCase> peerCases = {
    {"Silent", Peer::Silent, 1},
    {"Echoing", Peer::Echoing, 3},
    {"RandomBytes", Peer::RandomBytes, 3},
    {"AnotherProtocol", Peer::AnotherProtocol, 3},
    {"CompositorWithoutShell", Peer::CompositorWithoutShell, 3},
};

class BadSocketTest : public ::testing::TestWithParam<PeerCase> {
protected:
    void SetUp() override {
        ASSERT_TRUE(peer_.Listening());
        setenv("XDG_RUNTIME_DIR", peer_.RuntimeDir().c_str(), 1);
        setenv("WAYLAND_DISPLAY", BadPeer::name, 1);
        unsetenv("WAYLAND_SOCKET");
    }
    BadPeer peer_{GetParam().peer};
};

TEST_P(BadSocketTest, TheConnectFailsAndLeavesNothingBehind) {
    const int descriptors = OpenDescriptors();
    for (int i = 0; i < GetParam().tries; ++i) {
        EXPECT_FALSE(wayland::Connect());
        EXPECT_FALSE(wayland::Connected());
        EXPECT_EQ(OpenDescriptors(), descriptors) << "after try " << i + 1;
    }
#ifdef VORNTEST_LEAK_SANITIZER
    EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0) << "the failed connects left memory unreachable";
#endif
}

// Without an X display to fall back on, the program says which Wayland display it
// could not reach, and ends as without any display.
TEST_P(BadSocketTest, TheProgramSaysWhichDisplayAndEndsWithOne) {
    auto program = vorntest::ChildProcess::Start({vorntest::ProgramPath()},
                                                 {"DISPLAY", "VORNGL_PLATFORM", "XDG_SESSION_TYPE"}, true);
    ASSERT_TRUE(program);
    EXPECT_EQ(program->WaitForExit(Milliseconds(40000)), std::optional<int>(1)) << program->Stderr();
    const std::string text = program->Stderr();
    EXPECT_EQ(text.rfind(std::string("vorngl: cannot connect to the Wayland display \"") + BadPeer::name +
                             "\"; trying the X display.\n",
                         0),
              0u)
        << text;
    EXPECT_NE(text.find("vorngl: cannot open the X display: DISPLAY is not set.\n"), std::string::npos) << text;
}

INSTANTIATE_TEST_SUITE_P(Peers, BadSocketTest, ::testing::ValuesIn(peerCases), vorntest::CaseName());

}  // namespace
