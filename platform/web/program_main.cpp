// The program's entry in the page. The core's loop runs as it is, unwound at every
// wait, so main returns to the browser long before the program ends, and Emscripten
// drops a value main returns after that: the status goes through
// emscripten_force_exit, which ends the runtime and tells the page (Module.onExit).
#include <emscripten.h>

#include "app/run_application.h"

int main() { emscripten_force_exit(RunProcess()); }
