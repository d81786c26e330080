#include "platform/win32_model/system_resources.h"

#include "platform/handle_values.h"

namespace win32_model {
namespace {

// IDI_APPLICATION (32512) to IDI_SHIELD (32518).
bool KnownSystemIcon(WORD id) { return id >= 32512 && id <= 32518; }
// IDC_ARROW (32512) to IDC_WAIT (32514)... IDC_CROSS, IDC_UPARROW (32516), then
// IDC_SIZE (32640) to IDC_HELP (32651).
bool KnownSystemCursor(WORD id) { return (id >= 32512 && id <= 32516) || (id >= 32640 && id <= 32651); }

constexpr std::uintptr_t iconBase = 0x1000, cursorBase = 0x2000;
constexpr WORD firstSystemId = 32512;

WORD SystemIdOf(HINSTANCE instance, LPCWSTR name) {
    if (instance != nullptr || !IS_INTRESOURCE(name)) return 0;
    return static_cast<WORD>(HandleValue(name));
}

}  // namespace

HICON SystemIcon(HINSTANCE instance, LPCWSTR name) {
    const WORD id = SystemIdOf(instance, name);
    return KnownSystemIcon(id) ? MakeHandle<HICON>(iconBase + 1 + id - firstSystemId) : nullptr;
}

HCURSOR SystemCursor(HINSTANCE instance, LPCWSTR name) {
    const WORD id = SystemIdOf(instance, name);
    return KnownSystemCursor(id) ? MakeHandle<HCURSOR>(cursorBase + 1 + id - firstSystemId) : nullptr;
}

}  // namespace win32_model
