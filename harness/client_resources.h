// What a program holds, counted from outside: its X resources as the server
// accounts for them (XRes) and its open file descriptors. Header-only; the test
// links Xlib and libXRes itself.
#pragma once

#include <X11/Xlib.h>
#include <X11/extensions/XRes.h>
#include <dirent.h>

#include <map>
#include <string>

namespace vorntest {

// The resources of the X clients of this process, by type name ("WINDOW", "PIXMAP"...).
inline std::map<std::string, int> ResourcesOfClient(Display* display, int pid) {
    std::map<std::string, int> counts;
    XResClientIdSpec wanted = {None, XRES_CLIENT_ID_PID_MASK};
    long found = 0;
    XResClientIdValue* values = nullptr;
    if (XResQueryClientIds(display, 1, &wanted, &found, &values) != Success) {
        return counts;
    }
    for (long i = 0; i < found; ++i) {
        if (XResGetClientPid(&values[i]) != pid) continue;
        int typeCount = 0;
        XResType* types = nullptr;
        // Unlike XResQueryClientIds, this older call returns non-zero on success.
        if (XResQueryClientResources(display, values[i].spec.client, &typeCount, &types) != 0) {
            for (int t = 0; t < typeCount; ++t) {
                char* name = XGetAtomName(display, types[t].resource_type);
                counts[name ? name : "?"] += static_cast<int>(types[t].count);
                if (name) XFree(name);
            }
            XFree(types);
        }
    }
    XResClientIdsDestroy(found, values);
    return counts;
}

inline int OpenFileDescriptors(int pid) {
    int count = 0;
    DIR* dir = opendir(("/proc/" + std::to_string(pid) + "/fd").c_str());
    if (dir == nullptr) return -1;
    while (dirent* entry = readdir(dir)) {
        if (entry->d_name[0] != '.') ++count;
    }
    closedir(dir);
    return count;
}

}  // namespace vorntest
