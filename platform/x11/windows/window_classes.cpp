// Window classes: registered by name, looked up without regard to case, as the
// Win32 window manager does.
#include <memory>
#include <vector>

#include "platform/x11/connection/x11_connection.h"
#include "platform/x11/windows/window_record.h"

// The Win32 functions defined here stay global and call the layer by its own names.
using namespace x11;

namespace x11 {

namespace {

constexpr ATOM firstClassAtom = 0xC000;  // where Win32 numbers registered classes from
constexpr size_t maxClassNameLength = 255;

std::vector<std::unique_ptr<WindowClass>> registeredClasses;
ATOM nextClassAtom = firstClassAtom;
char moduleToken;

char16_t FoldCase(char16_t c) { return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - u'a' + u'A') : c; }

bool SameClassName(const char16_t* a, const char16_t* b) {
    for (; *a != 0 && *b != 0; ++a, ++b) {
        if (FoldCase(*a) != FoldCase(*b)) return false;
    }
    return *a == *b;
}

size_t NameLength(LPCWSTR name) {
    size_t length = 0;
    while (name[length] != 0) ++length;
    return length;
}

HINSTANCE ModuleHandle() { return reinterpret_cast<HINSTANCE>(&moduleToken); }

HINSTANCE InstanceOrModule(HINSTANCE instance) { return instance != nullptr ? instance : ModuleHandle(); }

}  // namespace

WindowClass* FindClass(LPCWSTR nameOrAtom) {
    if (nameOrAtom == nullptr) return nullptr;
    for (auto& windowClass : registeredClasses) {
        const bool found = IS_INTRESOURCE(nameOrAtom)
                               ? windowClass->atom == static_cast<ATOM>(reinterpret_cast<std::uintptr_t>(nameOrAtom))
                               : SameClassName(windowClass->name, nameOrAtom);
        if (found) return windowClass.get();
    }
    return nullptr;
}

HINSTANCE GetModuleHandleW(LPCWSTR moduleName) { return moduleName == nullptr ? ModuleHandle() : nullptr; }

ATOM RegisterClassW(const WNDCLASSW* registration) {
    // A class without a window procedure registers, as on Win32; its windows just
    // get no messages here.
    if (Connection() == nullptr || registration == nullptr) return 0;
    const LPCWSTR name = registration->lpszClassName;
    if (name == nullptr || IS_INTRESOURCE(name) || name[0] == 0 || NameLength(name) > maxClassNameLength) return 0;
    if (FindClass(name) != nullptr) return 0;

    auto windowClass = std::make_unique<WindowClass>();
    const size_t length = NameLength(name);
    for (size_t i = 0; i <= length; ++i) windowClass->name[i] = name[i];
    windowClass->atom = nextClassAtom++;
    windowClass->registration = *registration;
    windowClass->registration.lpszClassName = windowClass->name;
    windowClass->registration.lpszMenuName = nullptr;  // the caller's string need not outlive the call
    windowClass->instance = InstanceOrModule(registration->hInstance);
    windowClass->windowCount = 0;
    registeredClasses.push_back(std::move(windowClass));
    return registeredClasses.back()->atom;
}

BOOL UnregisterClassW(LPCWSTR className, HINSTANCE instance) {
    WindowClass* windowClass = FindClass(className);
    if (windowClass == nullptr || windowClass->windowCount > 0 ||
        windowClass->instance != InstanceOrModule(instance)) {
        return FALSE;
    }
    for (auto it = registeredClasses.begin(); it != registeredClasses.end(); ++it) {
        if (it->get() == windowClass) {
            registeredClasses.erase(it);
            break;
        }
    }
    return TRUE;
}

}  // namespace x11
