/*
 * Watches which windows a client creates, and supplies the steps the rough tests share: opening
 * the program in either mode, checking its frames, ending it and searching its standard error.
 * CreationWatch stores root-window creations in one list and picks out a client's share by id
 * range. It remembers the range once it has been looked up, so a test can go on counting after the
 * program has ended, provided it asked once while the program was connected.
 */
#include "tests/hostile/rough_session.h"

#include <X11/extensions/XRes.h>

#include <algorithm>

namespace hostile {

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

CreationWatch::CreationWatch(const std::string& displayName) : display_(XOpenDisplay(displayName.c_str())) {
    if (display_ == nullptr) return;
    XSelectInput(display_, DefaultRootWindow(display_), SubstructureNotifyMask);
    XSync(display_, False);
}

CreationWatch::~CreationWatch() {
    if (display_ != nullptr) XCloseDisplay(display_);
}

void CreationWatch::Update() {
    if (display_ == nullptr) return;
    XSync(display_, False);
    while (XPending(display_) > 0) {
        XEvent event;
        XNextEvent(display_, &event);
        if (event.type == CreateNotify && event.xcreatewindow.parent == DefaultRootWindow(display_)) {
            created_.push_back(event.xcreatewindow.window);
        }
    }
}

// Finds the owner by its id range: with base 0x600000 and mask 0x1fffff, window 0x60000a masks to
// 0x600000 and belongs to it. Only connected clients are listed.
std::vector<Window> CreationWatch::MadeBySameClient(Window window) {
    Update();
    std::vector<Window> made;
    int count = 0;
    XResClient* clients = nullptr;
    if (display_ == nullptr || !XResQueryClients(display_, &count, &clients)) return made;
    for (int i = 0; i < count; ++i) {
        const ClientIds client{clients[i].resource_base, clients[i].resource_mask};
        if ((window & ~client.mask) != client.base) continue;
        made = MadeBy(client);
        const auto known = [&](const auto& entry) { return entry.first == window; };
        // Kept once per window, so repeated calls do not pile up entries.
        if (std::none_of(clientsKnown_.begin(), clientsKnown_.end(), known)) clientsKnown_.emplace_back(window, client);
    }
    XFree(clients);
    return made;
}

// A remembered range needs no query, so this still answers when the client has disconnected or the
// window is destroyed. Update runs first to include creations not yet read.
std::vector<Window> CreationWatch::MadeByClientOf(Window window) {
    for (const auto& known : clientsKnown_) {
        if (known.first == window) {
            Update();
            return MadeBy(known.second);
        }
    }
    // A window not asked about before needs its owner still connected; otherwise the list is
    // empty.
    return MadeBySameClient(window);
}

std::vector<Window> CreationWatch::MadeBy(const ClientIds& client) {
    std::vector<Window> made;
    // Copies in order of creation, so the oldest window comes first.
    std::copy_if(created_.begin(), created_.end(), std::back_inserter(made),
                 [&](Window w) { return (w & ~client.mask) == client.base; });
    return made;
}

bool CreationWatch::Destroyed(Window window) {
    XWindowAttributes attributes;
    return XGetWindowAttributes(display_, window, &attributes) == 0;  // BadWindow, ignored by the support's handler
}

Window RoughSession::StartAndOpen(bool fullScreen) {
    StartProgram();
    // A failed assertion in StartProgram leaves only that function, so it is turned into 0 here
    // before anything uses program_.
    if (HasFatalFailure()) return 0;
    return fullScreen ? OpenFullScreen() : OpenWindowed();
}

bool RoughSession::Draws(int frames, Milliseconds timeout) {
    return FramesAdvance(static_cast<std::uint64_t>(frames), timeout);
}

std::optional<int> RoughSession::EndWithEscape(Window window, bool focusFirst, double* seconds) {
    if (focusFirst) Focus(window);
    const Clock::time_point start = Clock::now();
    vorntest::KeyDown(display_, "Escape");
    // Escape stays down until the process has gone, so a program busy replacing its window can
    // still find it held.
    vorntest::WaitUntil([&] { return !program_->Running(); }, Milliseconds(10000), Milliseconds(2));
    if (seconds != nullptr) *seconds = SecondsSince(start);
    vorntest::KeyUp(display_, "Escape");
    XSync(display_, False);
    return program_->WaitForExit(Milliseconds(5000));
}

void RoughSession::ExpectNoErrorReport() {
    const std::string text = program_->Stderr();
    for (const char* sign : {"X Error", "X IO error", "AddressSanitizer", "runtime error", "LeakSanitizer",
                             "Segmentation", "terminate called"}) {
        EXPECT_EQ(text.find(sign), std::string::npos) << "\"" << sign << "\" in standard error:\n" << text;
    }
}

}  // namespace hostile
