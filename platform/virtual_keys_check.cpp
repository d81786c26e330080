// Built on Windows only: each virtual-key name platform/virtual_keys.h gives the other
// systems is one the system's <windows.h> has, with the same value.
#include "platform/virtual_keys.h"
#include "platform/win32.h"

#define VORNGL_CHECK_VIRTUAL_KEY(name, value) static_assert((name) == (value), #name " is Win32's");
VORNGL_VIRTUAL_KEYS(VORNGL_CHECK_VIRTUAL_KEY)
#undef VORNGL_CHECK_VIRTUAL_KEY
