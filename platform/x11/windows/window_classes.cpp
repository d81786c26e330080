// Window classes: the program's table of them, kept by the Win32 model.
#include "platform/x11/connection/x11_connection.h"
#include "platform/x11/windows/window_record.h"

// The Win32 functions defined here stay global and call the layer by its own names.
using namespace x11;

namespace x11 {

namespace {

win32_model::WindowClasses registeredClasses;

}  // namespace

win32_model::WindowClass* FindClass(LPCWSTR nameOrAtom, HINSTANCE instance) {
    return registeredClasses.Find(nameOrAtom, instance);
}

HINSTANCE GetModuleHandleW(LPCWSTR moduleName) { return win32_model::ModuleHandle(moduleName); }

// With no display no window of the class could ever be made: the registration fails
// as the first of the calls that need one.
ATOM RegisterClassW(const WNDCLASSW* registration) {
    return Connection() != nullptr ? registeredClasses.Register(registration) : 0;
}

BOOL UnregisterClassW(LPCWSTR className, HINSTANCE instance) { return registeredClasses.Unregister(className, instance); }

}  // namespace x11
