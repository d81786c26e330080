// Window classes as Win32 keeps them: registered by a module under a name of 1 to
// 255 characters, told apart without regard to case, each name with an atom that
// stands for it in place of the name. A layer keeps one table for the program and
// counts in it the windows it makes of each class.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/win32.h"

namespace win32_model {

// GetModuleHandleW: the program's own module for a null name; the program loads no
// other module by name, so any name finds none.
HINSTANCE ModuleHandle(LPCWSTR moduleName);

struct WindowClass {
    std::u16string name;  // as registered
    ATOM atom = 0;
    // As registered, the instance made the program's module where it was null. The
    // texts are not kept (null): the caller's strings need not outlive the call.
    WNDCLASSW fields{};
    int liveWindows = 0;  // the layer's count of the windows of the class not yet destroyed
};

class WindowClasses {
public:
    // RegisterClassW: the class's atom, or 0 when the name is not 1 to 255 characters,
    // the extra byte counts are negative, or the module has a class of that name in
    // any case already. Another module may register the same name.
    ATOM Register(const WNDCLASSW* windowClass);
    // UnregisterClassW: FALSE unless the module (null: the program's) has a class of
    // that name or atom with no window left.
    BOOL Unregister(LPCWSTR nameOrAtom, HINSTANCE instance);
    // The class CreateWindowExW makes a window of: the one of that name or atom that
    // the module (null: the program's) registered; null for none. It stays where it
    // is while it has windows, as it cannot be unregistered then.
    WindowClass* Find(LPCWSTR nameOrAtom, HINSTANCE instance);
    // Whether any module has a class of that name or atom.
    bool Registered(LPCWSTR nameOrAtom) const;

private:
    struct Registration {
        std::u16string key;  // the name as compared: folded to upper case
        std::unique_ptr<WindowClass> windowClass;
    };
    // The key of a name or of an atom's name; empty for neither.
    std::u16string KeyOf(LPCWSTR nameOrAtom) const;
    std::vector<Registration>::iterator Position(LPCWSTR nameOrAtom, HINSTANCE instance);

    std::vector<Registration> registrations_;
    // Every name a class was ever registered under, by key: as in Win32's atom table,
    // a name keeps its atom when registered again.
    std::map<std::u16string, ATOM> atoms_;
};

}  // namespace win32_model
