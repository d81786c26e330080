/*
 * Turns the numbers of built-in icons and cursors into handles and back by arithmetic alone: no
 * table is stored, so a number gives the same handle on every load. Both directions check the
 * number against the known ids, and 0 serves as the number of no resource.
 */
#include "platform/win32_model/system_resources.h"

#include "platform/handle_values.h"

namespace win32_model {
namespace {

// IDI_APPLICATION (32512) to IDI_SHIELD (32518).
bool KnownSystemIcon(WORD id) { return id >= 32512 && id <= 32518; }
// IDC_ARROW (32512) to IDC_UPARROW (32516), then IDC_SIZE (32640) to IDC_HELP (32651),
// where 32647 names none.
bool KnownSystemCursor(WORD id) { return (id >= 32512 && id <= 32516) || (id >= 32640 && id <= 32651 && id != 32647); }

// Handles run from 0x1001 to 0x108C for icons and from 0x2001 to 0x208C for cursors, so neither
// kind can be taken for the other.
constexpr std::uintptr_t iconBase = 0x1000, cursorBase = 0x2000;
constexpr WORD firstSystemId = 32512, lastSystemId = 32651;

WORD SystemIdOf(HINSTANCE instance, LPCWSTR name) {
    if (instance != nullptr || !IS_INTRESOURCE(name)) return 0;
    return static_cast<WORD>(HandleValue(name));
}

// The number a handle of the range stands for; 0 for a handle outside it.
WORD IdInRange(std::uintptr_t handle, std::uintptr_t base) {
    if (handle <= base || handle > base + 1 + lastSystemId - firstSystemId) return 0;
    return static_cast<WORD>(handle - base - 1 + firstSystemId);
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

WORD SystemIconId(HICON icon) {
    const WORD id = IdInRange(HandleValue(icon), iconBase);
    // The range is wider than the icon ids: 0x1008 gives 32519, which is no icon, so the answer is
    // 0.
    return KnownSystemIcon(id) ? id : 0;
}

WORD SystemCursorId(HCURSOR cursor) {
    const WORD id = IdInRange(HandleValue(cursor), cursorBase);
    return KnownSystemCursor(id) ? id : 0;
}

}  // namespace win32_model
