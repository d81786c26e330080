// The system logo icon (IDI_WINLOGO), drawn here as four coloured tiles and handed
// to the window manager as _NET_WM_ICON; the system's other icons are handed out
// too, and drawn by nobody.
#include <X11/Xatom.h>

#include <vector>

#include "platform/win32_model/system_resources.h"
#include "platform/x11/connection/x11_atoms.h"
#include "platform/x11/connection/x11_connection.h"
#include "platform/x11/windows/window_record.h"

// The Win32 functions defined here stay global and call the layer by its own names.
using namespace x11;

namespace x11 {

namespace {

constexpr WORD applicationIconId = 32512;  // IDI_APPLICATION: shown with the same logo

constexpr unsigned long tileColours[4] = {0xFFE03C28, 0xFF50B432, 0xFF2878DC, 0xFFF0C81E};  // ARGB

unsigned long LogoPixel(int x, int y, int size) {
    const int half = size / 2;
    const int gap = size / 16 > 0 ? size / 16 : 1;
    const int border = gap;
    const bool inGap = (x >= half - gap && x < half + gap) || (y >= half - gap && y < half + gap);
    const bool outside = x < border || y < border || x >= size - border || y >= size - border;
    if (inGap || outside) return 0;  // transparent
    return tileColours[(y < half ? 0 : 2) + (x < half ? 0 : 1)];
}

// _NET_WM_ICON: width, height, then the rows of ARGB pixels, for each size offered.
void AppendIcon(std::vector<unsigned long>& data, int size) {
    data.push_back(static_cast<unsigned long>(size));
    data.push_back(static_cast<unsigned long>(size));
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) data.push_back(LogoPixel(x, y, size));
    }
}

}  // namespace

bool IsLogoIcon(HICON icon) {
    const WORD id = win32_model::SystemIconId(icon);
    return id == IDI_WINLOGO_ID || id == applicationIconId;
}

void SetLogoIcon(Display* display, Window window) {
    std::vector<unsigned long> data;
    AppendIcon(data, 16);
    AppendIcon(data, 32);
    XChangeProperty(display, window, AtomOf(display, AtomName::NetWmIcon), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size()));
}

HICON LoadIconW(HINSTANCE instance, LPCWSTR name) {
    return Connection() != nullptr ? win32_model::SystemIcon(instance, name) : nullptr;
}

}  // namespace x11
