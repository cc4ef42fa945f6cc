// message.h -- the engine's message box: system-modal, no owner, OK button,
// text formatted printf-style into a 1024-byte buffer.
#pragma once

namespace shell {

// caption nullptr means no caption of the engine's own (the system default).
void EngineMessage(const char* caption, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;

}  // namespace shell
