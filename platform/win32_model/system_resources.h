// The icons and cursors Win32 has built in, named by number (IDI_WINLOGO, IDC_ARROW,
// ...) and loaded with a null instance. A layer hands them out as these handles, the
// same for every load, and draws only the ones it can.
#pragma once

#include "platform/win32.h"

namespace win32_model {

// The system icon `name` stands for, or null: a program's own instance, a name that
// is a string, or a number Win32 has no icon for.
HICON SystemIcon(HINSTANCE instance, LPCWSTR name);
// The same for cursors.
HCURSOR SystemCursor(HINSTANCE instance, LPCWSTR name);

// The number (IDI_WINLOGO_ID, IDC_ARROW_ID, ...) a handle above stands for, so that a
// layer can draw it; 0 for any other handle.
WORD SystemIconId(HICON icon);
WORD SystemCursorId(HCURSOR cursor);

}  // namespace win32_model
