// Stands in for the window layer in the check's server test: one pretend program
// window whose procedure either swallows the system command or hands it on as
// DefWindowProcW does, and a record of what it was sent.
#pragma once

#include <functional>
#include <vector>

#include "platform/win32.h"

namespace stubwindow {

enum class Answer { Swallow, Default };

struct SentMessage {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

// Null: no program window is mapped.
void SetTarget(HWND window);
void SetAnswer(Answer answer);
// Runs inside every message the pretend procedure gets, before it answers.
void OnMessage(std::function<void(const SentMessage&)> observer);
const std::vector<SentMessage>& Received();
void ClearReceived();

}  // namespace stubwindow
