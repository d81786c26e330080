// End-to-end test support: private X servers, the program as a child process, and
// the look of its windows from outside, the way a user or a window manager sees it.
// Each concern has its header; this one brings them all.
#pragma once

#include "harness/child_process.h"
#include "harness/keyboard.h"
#include "harness/locations.h"
#include "harness/pixels.h"
#include "harness/window_inspection.h"
#include "harness/x_names.h"
#include "harness/x_server.h"
