// Xlib's own names, declared as Xlib does, so that a test can use the harness's
// headers without Xlib's macros (None, Bool, Status...) colliding with GoogleTest's.
#pragma once

#include <chrono>

typedef struct _XDisplay Display;
typedef unsigned long XID;
typedef XID Window;

namespace vorntest {

using Milliseconds = std::chrono::milliseconds;

}  // namespace vorntest
