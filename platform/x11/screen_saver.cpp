// Placeholder until the screen-saver check lands.
#include "platform/x11/x11_hooks.h"

void X11PollScreenSaver() {}
void X11AllowScreenSaver(WPARAM, LPARAM) {}
