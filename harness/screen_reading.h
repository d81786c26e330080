// How the screen and the guardian look from outside the program: the screen as
// XRandR reports it to any client, and the guardian processes found in /proc.
#pragma once

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/x11/display_modes/guardian.h"

namespace screen_reading {

struct Screen {
    int width = 0, height = 0;        // the root window
    int widthMm = 0, heightMm = 0;
    int crtcWidth = 0, crtcHeight = 0;  // the CRTC of the primary output
    unsigned long crtcMode = 0;
    unsigned long configTimestamp = 0;  // moves on every CRTC change
    std::string Size() const { return std::to_string(width) + "x" + std::to_string(height); }
};

inline Screen Read(Display* display) {
    Screen screen;
    Window root = DefaultRootWindow(display), rootOut = None;
    int x = 0, y = 0;
    unsigned int width = 0, height = 0, border = 0, depth = 0;
    XGetGeometry(display, root, &rootOut, &x, &y, &width, &height, &border, &depth);
    screen.width = static_cast<int>(width);
    screen.height = static_cast<int>(height);
    if (XRRScreenConfiguration* info = XRRGetScreenInfo(display, root)) {
        int count = 0;
        XRRScreenSize* sizes = XRRConfigSizes(info, &count);
        Rotation rotation = 0;
        const int current = XRRConfigCurrentConfiguration(info, &rotation);
        if (current >= 0 && current < count) {
            screen.widthMm = sizes[current].mwidth;
            screen.heightMm = sizes[current].mheight;
        }
        XRRFreeScreenConfigInfo(info);
    }
    if (XRRScreenResources* resources = XRRGetScreenResourcesCurrent(display, root)) {
        screen.configTimestamp = resources->timestamp;
        RROutput output = XRRGetOutputPrimary(display, root);
        if (output == None && resources->noutput > 0) output = resources->outputs[0];
        if (XRROutputInfo* outputInfo = XRRGetOutputInfo(display, resources, output)) {
            if (XRRCrtcInfo* crtc = XRRGetCrtcInfo(display, resources, outputInfo->crtc)) {
                screen.crtcWidth = static_cast<int>(crtc->width);
                screen.crtcHeight = static_cast<int>(crtc->height);
                screen.crtcMode = crtc->mode;
                XRRFreeCrtcInfo(crtc);
            }
            XRRFreeOutputInfo(outputInfo);
        }
        XRRFreeScreenResources(resources);
    }
    return screen;
}

// The desktop's configuration recorded on the root window by the programs that
// switched (the layer's shared record), as text; empty when there is none.
inline std::string DesktopRecord(Display* display) {
    const Atom atom = XInternAtom(display, "_VORNGL_DESKTOP_CONFIGURATION", True);
    if (atom == None) return "";
    Atom type = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    std::string text;
    if (XGetWindowProperty(display, DefaultRootWindow(display), atom, 0, 1024, False, AnyPropertyType, &type, &format,
                           &count, &remaining, &data) == Success &&
        data != nullptr) {
        text.assign(reinterpret_cast<char*>(data), format == 8 ? count : 0);
        XFree(data);
    }
    return text;
}

// What was read of the file. A process may end while its /proc files are read,
// and the read then fails (ESRCH), which a stream buffer would throw for.
inline std::string ReadWholeFile(const std::string& path) {
    std::string text;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return text;
    char buffer[4096];
    ssize_t count = 0;
    while ((count = read(fd, buffer, sizeof(buffer))) > 0) text.append(buffer, static_cast<size_t>(count));
    close(fd);
    return text;
}

// The guardians serving the given display (by the DISPLAY in their environment).
inline std::vector<int> GuardiansOf(const std::string& displayName) {
    std::vector<int> found;
    DIR* proc = opendir("/proc");
    if (proc == nullptr) return found;
    const std::string wantedDisplay = "DISPLAY=" + displayName;
    while (dirent* entry = readdir(proc)) {
        const int pid = std::atoi(entry->d_name);
        if (pid <= 0) continue;
        const std::string base = std::string("/proc/") + entry->d_name;
        const std::string commandLine = ReadWholeFile(base + "/cmdline");
        const std::string guardianArgument(x11::guardianProcessName,
                                           sizeof x11::guardianProcessName);  // with its NUL
        if (commandLine.compare(0, guardianArgument.size(), guardianArgument) != 0) {
            continue;
        }
        std::istringstream environment(ReadWholeFile(base + "/environ"));
        for (std::string variable; std::getline(environment, variable, '\0');) {
            if (variable == wantedDisplay) {
                found.push_back(pid);
                break;
            }
        }
    }
    closedir(proc);
    return found;
}

// The live and zombie children of a process (from every one of its threads).
inline std::vector<int> ChildrenOf(int pid) {
    std::vector<int> children;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* dir = opendir(tasks.c_str());
    if (dir == nullptr) return children;
    while (dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        std::istringstream list(ReadWholeFile(tasks + "/" + entry->d_name + "/children"));
        for (int child; list >> child;) children.push_back(child);
    }
    closedir(dir);
    return children;
}

}  // namespace screen_reading

namespace screen_reading {

// Every screen size the server announces from now on, in order, so that a switch
// and its undoing both show even when they follow each other within milliseconds.
class SizeWatcher {
public:
    explicit SizeWatcher(Display* display) : display_(display) {
        int errorBase = 0;
        XRRQueryExtension(display_, &eventBase_, &errorBase);
        XRRSelectInput(display_, DefaultRootWindow(display_), RRScreenChangeNotifyMask);
        XSync(display_, False);
    }
    ~SizeWatcher() {
        XRRSelectInput(display_, DefaultRootWindow(display_), 0);
        XSync(display_, False);
    }
    // The sizes announced so far ("1024x768"), repeated announcements of one size folded.
    const std::vector<std::string>& Sizes() {
        XSync(display_, False);
        while (XPending(display_) > 0) {
            XEvent event;
            XNextEvent(display_, &event);
            if (event.type != eventBase_ + RRScreenChangeNotify) continue;
            const auto& change = reinterpret_cast<const XRRScreenChangeNotifyEvent&>(event);
            const std::string size = std::to_string(change.width) + "x" + std::to_string(change.height);
            if (sizes_.empty() || sizes_.back() != size) sizes_.push_back(size);
        }
        return sizes_;
    }

private:
    Display* display_;
    int eventBase_ = 0;
    std::vector<std::string> sizes_;
};

}  // namespace screen_reading

namespace screen_reading {

// Whether the process's environment holds this entry, e.g. "DISPLAY=:53".
inline bool EnvironmentHolds(int pid, const std::string& entry) {
    std::ifstream environ("/proc/" + std::to_string(pid) + "/environ", std::ios::binary);
    std::string variable;
    while (std::getline(environ, variable, '\0')) {
        if (variable == entry) return true;
    }
    return false;
}

// The processes running the given binary on the given display: the program and, once
// it has switched, its guardian (the same binary started again), before or after the
// exec. Tests run in parallel, each on its own server, so a process of another test is
// told apart by its DISPLAY.
inline std::vector<int> ProcessesOfBinary(const std::string& path, const std::string& displayEnv) {
    std::vector<int> found;
    char wanted[4096];
    if (realpath(path.c_str(), wanted) == nullptr) return found;
    DIR* proc = opendir("/proc");
    if (proc == nullptr) return found;
    while (dirent* entry = readdir(proc)) {
        const int pid = std::atoi(entry->d_name);
        if (pid <= 0) continue;
        char target[4096];
        const std::string link = std::string("/proc/") + entry->d_name + "/exe";
        const ssize_t length = readlink(link.c_str(), target, sizeof(target) - 1);
        if (length <= 0) continue;
        target[length] = '\0';
        if (std::string(target) == wanted && EnvironmentHolds(pid, displayEnv)) found.push_back(pid);
    }
    closedir(proc);
    return found;
}

}  // namespace screen_reading
