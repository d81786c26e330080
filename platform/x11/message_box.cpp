// Placeholder until the drawn dialog lands: reports on standard error.
#include <cstdio>
#include <string>

#include "platform/win32.h"

int MessageBoxW(HWND, LPCWSTR text, LPCWSTR caption, UINT) {
    auto narrow = [](LPCWSTR wide) {
        std::string out;
        for (; wide != nullptr && *wide != 0; ++wide) out += static_cast<char>(*wide < 128 ? *wide : '?');
        return out;
    };
    std::fprintf(stderr, "%s: %s\n", narrow(caption).c_str(), narrow(text).c_str());
    return 0;
}
