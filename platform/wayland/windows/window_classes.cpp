// Window classes (the program's table, kept by the Win32 model), the program's module
// handle, and the system's icons and cursors.
#include "platform/wayland/wayland_layer.h"
#include "platform/wayland/windows/window_steps.h"
#include "platform/win32_model/system_resources.h"

namespace wayland {
namespace {

win32_model::WindowClasses classes;

}  // namespace

win32_model::WindowClass* ClassOf(LPCWSTR nameOrAtom, HINSTANCE instance) { return classes.Find(nameOrAtom, instance); }

HINSTANCE GetModuleHandleW(LPCWSTR moduleName) { return win32_model::ModuleHandle(moduleName); }

ATOM RegisterClassW(const WNDCLASSW* windowClass) { return classes.Register(windowClass); }

BOOL UnregisterClassW(LPCWSTR className, HINSTANCE instance) { return classes.Unregister(className, instance); }

HICON LoadIconW(HINSTANCE instance, LPCWSTR name) { return win32_model::SystemIcon(instance, name); }

HCURSOR LoadCursorW(HINSTANCE instance, LPCWSTR name) { return win32_model::SystemCursor(instance, name); }

}  // namespace wayland
