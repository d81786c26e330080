// Text handling of the message box that needs no display: line wrapping against
// a width measure (and, for its callers, UTF-16 to UTF-8).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/win32.h"
#include "platform/decisions/utf16_text.h"

namespace decisions {

// Width in pixels of a piece of UTF-8 text, as the font draws it.
using TextMeasure = std::function<int(const std::string&)>;

// Breaks UTF-8 text into lines no wider than maxWidth: at line breaks (\n, \r\n
// or \r), else at the last space that fits, else inside a word too long for a
// line. Spaces at a soft break are dropped; an empty text gives no lines.
std::vector<std::string> WrapText(const std::string& text, int maxWidth, const TextMeasure& measure);

}  // namespace decisions
