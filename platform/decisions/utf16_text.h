// The Win32 calls' UTF-16 text as UTF-8 (what X, Wayland, cairo and the call records
// take) and Latin-1 (X's older properties and fonts): the one conversion of every
// layer and of the tests.
#pragma once

#include <string>
#include <string_view>

#include "platform/win32.h"

namespace decisions {

// The UTF-8 form of a NUL-terminated UTF-16 string (null gives ""). Surrogate
// pairs become one code point; a surrogate without its partner becomes U+FFFD.
std::string Utf16ToUtf8(LPCWSTR text);
// The same for a counted string, which may hold NULs.
std::string Utf16ToUtf8(std::u16string_view text);

// The Latin-1 form of UTF-8 text, for what X keeps in Latin-1 (STRING properties,
// the core fonts): a character beyond it becomes '?'.
std::string Utf8ToLatin1(std::string_view utf8);

}  // namespace decisions
