// A stand-in for the program in the guardian tests: switches the display with the
// layer's ChangeDisplaySettingsW, then ends the way its argument names: at once
// without restoring anything (exit, abort, segv), never (wait: for a signal from
// the test), after restoring (restore-then-wait), or on SIGUSR1 by restoring and
// exiting as the program's teardown does (restore-on-usr1) or by crashing
// (segv-on-usr1). It reports on standard error.
//   mode_switcher WIDTH HEIGHT ENDING
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/win32.h"

namespace {

LONG Switch(int width, int height) {
    DEVMODEW mode = {};
    mode.dmSize = sizeof(mode);
    mode.dmPelsWidth = static_cast<DWORD>(width);
    mode.dmPelsHeight = static_cast<DWORD>(height);
    mode.dmBitsPerPel = 32;
    mode.dmFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT;
    return ChangeDisplaySettingsW(&mode, CDS_FULLSCREEN);
}

[[noreturn]] void WaitForever() {
    for (;;) pause();
}

// Blocked before the switch, so that a SIGUSR1 sent once the test has seen the
// switch is never lost.
sigset_t UserSignal() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGUSR1);
    return set;
}

void WaitForUserSignal() {
    const sigset_t set = UserSignal();
    int received = 0;
    sigwait(&set, &received);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s WIDTH HEIGHT ENDING\n", argv[0]);
        return 2;
    }
    const sigset_t userSignal = UserSignal();
    sigprocmask(SIG_BLOCK, &userSignal, nullptr);
    const LONG result = Switch(std::atoi(argv[1]), std::atoi(argv[2]));
    std::fprintf(stderr, "switched %ld\n", static_cast<long>(result));
    const char* ending = argv[3];
    if (std::strcmp(ending, "exit") == 0) std::exit(0);
    if (std::strcmp(ending, "abort") == 0) std::abort();
    if (std::strcmp(ending, "segv") == 0) raise(SIGSEGV);
    if (std::strcmp(ending, "restore-on-usr1") == 0) {
        WaitForUserSignal();
        ChangeDisplaySettingsW(nullptr, 0);
        std::exit(0);
    }
    if (std::strcmp(ending, "segv-on-usr1") == 0) {
        WaitForUserSignal();
        raise(SIGSEGV);
    }
    if (std::strcmp(ending, "restore-then-wait") == 0) {
        ChangeDisplaySettingsW(nullptr, 0);
        std::fprintf(stderr, "restored\n");
    }
    WaitForever();
}
