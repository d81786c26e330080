// Window classes, the program's module handle, and the system's icons and cursors.
#include <map>

#include "platform/wayland/wayland_layer.h"
#include "platform/wayland/windows/window_steps.h"

namespace wayland {
namespace {

std::map<std::u16string, WindowClass> classes;  // by the name in lower case
ATOM nextAtom = 0xC000;

constexpr std::size_t longestClassName = 255;  // an atom's name

bool KnownSystemIcon(WORD id) { return id >= 32512 && id <= 32518; }
bool KnownSystemCursor(WORD id) { return (id >= 32512 && id <= 32516) || (id >= 32640 && id <= 32651); }
constexpr std::uintptr_t iconBase = 0x1000, cursorBase = 0x2000;

HINSTANCE ModuleInstance() { return MakeHandle<HINSTANCE>(0x400000); }

HINSTANCE InstanceOrModule(HINSTANCE instance) { return instance != nullptr ? instance : ModuleInstance(); }

}  // namespace

std::u16string LowerCase(std::u16string_view text) {
    std::u16string lower(text);
    for (char16_t& unit : lower) {
        if (unit >= u'A' && unit <= u'Z') unit = static_cast<char16_t>(unit - u'A' + u'a');
    }
    return lower;
}

WindowClass* ClassOf(LPCWSTR className, HINSTANCE instance) {
    auto found = classes.find(LowerCase(className));
    if (found == classes.end() || found->second.instance != InstanceOrModule(instance)) return nullptr;
    return &found->second;
}

void ClassWindowEnded(const std::u16string& classKey) {
    auto windowClass = classes.find(classKey);
    if (windowClass != classes.end()) windowClass->second.liveWindows -= 1;
}

HINSTANCE GetModuleHandleW(LPCWSTR moduleName) { return moduleName == nullptr ? ModuleInstance() : nullptr; }

ATOM RegisterClassW(const WNDCLASSW* windowClass) {
    // A class without a window procedure registers (its windows would crash on
    // their first message); a name is 1 to 255 characters, an atom's length.
    if (windowClass == nullptr || windowClass->lpszClassName == nullptr || IS_INTRESOURCE(windowClass->lpszClassName) ||
        windowClass->cbClsExtra < 0 || windowClass->cbWndExtra < 0) {
        return 0;
    }
    const std::u16string name(windowClass->lpszClassName);
    if (name.empty() || name.size() > longestClassName) return 0;
    const std::u16string key = LowerCase(name);
    if (classes.count(key) != 0) return 0;  // the name is taken, whatever its case
    classes[key] = WindowClass{name, windowClass->lpfnWndProc, InstanceOrModule(windowClass->hInstance),
                               windowClass->style, 0};
    return nextAtom++;
}

BOOL UnregisterClassW(LPCWSTR className, HINSTANCE instance) {
    if (className == nullptr || IS_INTRESOURCE(className)) return FALSE;
    auto found = classes.find(LowerCase(className));
    if (found == classes.end() || found->second.instance != InstanceOrModule(instance) ||
        found->second.liveWindows > 0) {
        return FALSE;
    }
    classes.erase(found);
    return TRUE;
}

HICON LoadIconW(HINSTANCE instance, LPCWSTR name) {
    const bool systemIcon = instance == nullptr && IS_INTRESOURCE(name) && KnownSystemIcon(HandleValue(name));
    return systemIcon ? MakeHandle<HICON>(iconBase + HandleValue(name) - 32511) : nullptr;
}

HCURSOR LoadCursorW(HINSTANCE instance, LPCWSTR name) {
    const bool systemCursor = instance == nullptr && IS_INTRESOURCE(name) && KnownSystemCursor(HandleValue(name));
    return systemCursor ? MakeHandle<HCURSOR>(cursorBase + HandleValue(name) - 32511) : nullptr;
}

}  // namespace wayland
