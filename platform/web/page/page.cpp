/*
 * Forwards to the page's JavaScript functions; taking an event or waiting first makes sure the
 * listeners are on, the other calls do not.
 */
#include "platform/web/page/page.h"

extern "C" {
void vornglPageStart();
void vornglPageKeyboardWindow(bool has);
int vornglPageTake(web::PageEvent* event);
int vornglPageAwait(int waits, int timeoutMs);
int vornglPageLeaving();
double vornglPageIdleMs();
}

namespace web {
namespace {

bool started = false;

}  // namespace

void StartPage() {
    if (started) return;
    started = true;
    vornglPageStart();
}

void NoteKeyboardWindow(bool has) { vornglPageKeyboardWindow(has); }

// The event is reset first, so nothing of the caller's previous one shows through.
bool TakePageEvent(PageEvent* event) {
    StartPage();
    *event = PageEvent{};
    return vornglPageTake(event) != 0;
}

Woken AwaitPage(std::int32_t waits, int timeoutMs) {
    StartPage();
    // Cast unchecked: the page must answer with Woken's own numbers, 1 to 4.
    return static_cast<Woken>(vornglPageAwait(waits, timeoutMs));
}

bool PageLeaving() { return vornglPageLeaving() != 0; }

long MillisecondsSinceInput() { return static_cast<long>(vornglPageIdleMs()); }

}  // namespace web
