// message.cpp -- the engine's message box routine.
#include "shell/message.h"

#include <cstdarg>
#include <cstdio>

#include "platform/ui.h"

namespace shell {

// Text is formatted into a 1024-byte stack buffer, so longer text is cut short by vsnprintf, and
// the box is shown with no owner window.
void EngineMessage(const char* caption, const char* format, ...) {
    char text[1024];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
    platform::ShowMessageBox(nullptr, text, caption, platform::kMbOk | platform::kMbSystemModal);
}

}  // namespace shell
