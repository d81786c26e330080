#include "platform/linux/wayland_loader.h"

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace wayland_loader {
namespace {

struct Module {
    const LayerCalls* (*calls)() = nullptr;
    bool (*connect)() = nullptr;
};

// The module lies beside the program.
std::string ModulePath() {
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) return VORNGL_WAYLAND_MODULE;
    const std::string program(path, static_cast<std::size_t>(length));
    return program.substr(0, program.rfind('/') + 1) + VORNGL_WAYLAND_MODULE;
}

const Module& Loaded() {
    static const Module module = [] {
        Module found;
        // Bound as the program's own calls are, on first use: most of what the
        // module's libraries could call, none of the program's runs ever calls.
        void* handle = dlopen(ModulePath().c_str(), RTLD_LAZY | RTLD_LOCAL);
        if (handle == nullptr) {
            std::fprintf(stderr, "vorngl: the Wayland layer cannot be loaded: %s\n", dlerror());
            return found;
        }
        found.calls = reinterpret_cast<const LayerCalls* (*)()>(dlsym(handle, "vorngl_wayland_calls"));
        found.connect = reinterpret_cast<bool (*)()>(dlsym(handle, "vorngl_wayland_connect"));
        if (found.calls == nullptr || found.connect == nullptr) found = Module{};
        return found;
    }();
    return module;
}

}  // namespace

bool Connect() { return Loaded().connect != nullptr && Loaded().connect(); }

const LayerCalls* Calls() { return Loaded().calls != nullptr ? Loaded().calls() : nullptr; }

}  // namespace wayland_loader
