// UTF-16 text of the Win32 calls as X wants it. Only files in platform/x11 include this.
#pragma once

#include <string>

#include "platform/win32.h"

// The UTF-8 form of a NUL-terminated UTF-16 string (null gives ""). Surrogate
// pairs become one code point; a surrogate without its partner becomes U+FFFD.
std::string Utf16ToUtf8(LPCWSTR text);
