// A stand-in for the program in the guardian tests: switches the display with the
// layer's ChangeDisplaySettingsW, says so on standard output, then ends the way
// its argument names without restoring anything. It reports on standard error.
//   mode_switcher WIDTH HEIGHT exit|abort|segv|wait|restore-then-wait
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

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s WIDTH HEIGHT exit|abort|segv|wait|restore-then-wait\n", argv[0]);
        return 2;
    }
    const LONG result = Switch(std::atoi(argv[1]), std::atoi(argv[2]));
    std::fprintf(stderr, "switched %ld\n", static_cast<long>(result));
    const char* ending = argv[3];
    if (std::strcmp(ending, "exit") == 0) std::exit(0);
    if (std::strcmp(ending, "abort") == 0) std::abort();
    if (std::strcmp(ending, "segv") == 0) raise(SIGSEGV);
    if (std::strcmp(ending, "restore-then-wait") == 0) {
        ChangeDisplaySettingsW(nullptr, 0);
        std::fprintf(stderr, "restored\n");
    }
    WaitForever();
}
