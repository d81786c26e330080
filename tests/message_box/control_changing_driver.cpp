// Linked into show_message_box_changing_control: a GL driver that changes the
// floating-point control word when it loads, as some have. The first FBConfig
// query stands for the load; the control word then rounds toward zero.
#include <GL/glx.h>
#include <dlfcn.h>

#include <cstdio>

#include "platform/fpu_control.h"

namespace {

using ChooseFBConfig = GLXFBConfig* (*)(Display*, int, const int*, int*);

void ChangeControlWordOnce() {
    static bool changed = false;
    if (changed) return;
    changed = true;
    FloatingPointControl control = ReadFloatingPointControl();
    control.x87ControlWord |= 0x0C00;     // x87 rounding: toward zero
    control.sseControlStatus |= 0x6000;  // SSE rounding: toward zero
    LoadFloatingPointControl(control);
    std::fputs("driver changed the control word\n", stderr);
    std::fflush(stderr);
}

}  // namespace

extern "C" GLXFBConfig* glXChooseFBConfig(Display* display, int screen, const int* attributes, int* count) {
    static const auto system = reinterpret_cast<ChooseFBConfig>(dlsym(RTLD_NEXT, "glXChooseFBConfig"));
    GLXFBConfig* configs = system(display, screen, attributes, count);
    ChangeControlWordOnce();
    return configs;
}
