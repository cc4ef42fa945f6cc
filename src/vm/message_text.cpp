// message_text.cpp -- collecting, publishing and clearing the message text.
#include "vm/message_text.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "base/bytes.h"
#include "base/engine_state.h"
#include "base/sjis.h"
#include "runtime/error_report.h"
#include "vm/expr.h"
#include "vm/interpreter.h"

namespace vm {

// The single record every command here shares; its buffers exist only after CreateMessageText, and
// Ready creates them on first use.
MessageText g_messageText;

namespace {

constexpr int32_t kValueTextLimit = 1024;

// Writes a terminator after each buffer's recorded length, so callers must keep both lengths below
// kMessageBufferSize.
void Terminate() {
    MessageText& m = g_messageText;
    m.text[m.textLength] = 0;
    m.codes[m.codeLength] = 0;
}

// Codes never outgrow their buffer, whatever mix of texts and ends a
// script produces: a code that would not fit is dropped.
void AppendCode(char c) {
    MessageText& m = g_messageText;
    // The +1 keeps a byte free for Terminate: at codeLength 8190 the code goes to index 8190 and
    // the terminator to 8191, while at 8191 the code is dropped.
    if (uint32_t(m.codeLength) + 1 < kMessageBufferSize) m.codes[m.codeLength++] = c;
}

// False means the buffers could not be allocated; each command then returns -1 without touching
// the record.
bool Ready() {
    if (!g_messageText.text) CreateMessageText();
    return g_messageText.text != nullptr;
}

}  // namespace

void CreateMessageText() {
    // Resetting first restores the style defaults and published = 1, so the ClearMessageText call
    // at the end really empties the fresh buffers.
    g_messageText = MessageText();
    g_messageText.text.reset(new (std::nothrow) char[kMessageBufferSize]);
    g_messageText.codes.reset(new (std::nothrow) char[kMessageBufferSize]);
    // Both buffers or neither: if either allocation fails, the other is released too, leaving the
    // record with no buffers.
    if (!g_messageText.text || !g_messageText.codes) {
        g_messageText.text.reset();
        g_messageText.codes.reset();
        return;
    }
    ClearMessageText();
}

void ResetMessageText() { g_messageText = MessageText(); }

void ClearMessageText() {
    MessageText& m = g_messageText;
    // Until TEXT_END publishes a message, text keeps accumulating across clears; only the first
    // clear after publishing starts over.
    if (!m.published || !m.text) return;
    m.published = 0;
    m.textLength = m.codeLength = 0;
    std::memset(m.text.get(), 0, kMessageBufferSize);
    std::memset(m.codes.get(), 0, kMessageBufferSize);
}

std::string_view MessageTextValue(bool codes) {
    if (!Ready()) return {};
    const char* b = codes ? g_messageText.codes.get() : g_messageText.text.get();
    // strnlen stops at the terminator or at the expression-string limit, whichever comes first.
    return std::string_view(b, strnlen(b, kStringBufferSize - 1));
}

void OverwriteMessageText(bool codes, std::string_view value) {
    if (!Ready()) return;
    char* b = codes ? g_messageText.codes.get() : g_messageText.text.get();
    // A value longer than the buffer is cut to kMessageBufferSize - 1 bytes to leave room for the
    // terminator.
    const size_t n = value.size() < kMessageBufferSize ? value.size() : kMessageBufferSize - 1;
    std::memcpy(b, value.data(), n);
    b[n] = 0;
}

int CmdText() {
    if (!Ready()) return -1;
    MessageText& m = g_messageText;
    // The record's expression bytes are the text as written.
    const RecordExpr x = CurrentRecordExpr(0);
    const uint32_t length = x.length;
    const uint8_t* bytes = x.code;
    // Leaves room for the terminator; on overflow nothing is appended and the error is reported.
    if (uint64_t(m.textLength) + length >= kMessageBufferSize - 1) {
        runtime::ReportError(runtime::kErrMessageFull, true);
        return -1;
    }
    if (length) std::memcpy(m.text.get() + m.textLength, bytes, length);
    m.textLength += int32_t(length);
    // One code per character: a lead byte and the byte after it give '2', any other byte gives
    // '1', so lead, trail, 'A' yields "21".
    for (uint32_t i = 0; i < length; ++i) {
        if (base::IsLeadByte(bytes[i])) {
            AppendCode('2');
            ++i;   // its second byte (a lead byte at the very end stands alone)
        } else {
            AppendCode('1');
        }
    }
    Terminate();
    return 0;
}

int CmdTextValue() {
    if (!Ready()) return -1;
    MessageText& m = g_messageText;
    static char text[kStringBufferSize];
    uint32_t n = 0;
    const RecordExpr x = CurrentRecordExpr(0);
    if (x.code) {
        const uint8_t kind = x.kind;
        const uint8_t* code = x.code;
        const uint32_t length = x.length;
        if (kind == base::kEvalInt) {
            n = uint32_t(std::snprintf(text, sizeof text, "%" PRId64, EvalInt(kind, code, length)));
        } else if (kind == base::kEvalReal) {
            n = uint32_t(std::snprintf(text, sizeof text, "%f", EvalReal(kind, code, length)));
        } else if (kind == base::kEvalStrInt) {
            n = EvalString(kind, code, length, text);
        }
        // snprintf returns the length it wanted to write, so n is clamped to what the buffer
        // actually holds.
        if (n >= sizeof text) n = sizeof text - 1;
    }
    if (base::QuitRequested()) return -1;
    // Both limits are checked before any byte is copied, so a refused value leaves the message
    // unchanged.
    if (int64_t(m.textLength) + n > 8189) {
        runtime::ReportError(runtime::kErrMessageFull, true);
        return -1;
    }
    if (int32_t(n) > kValueTextLimit) {
        runtime::ReportError(runtime::kErrMessageValueTooLong, true);
        return -1;
    }
    for (uint32_t i = 0; i < n; ++i) {
        const uint8_t b = uint8_t(text[i]);
        // A lead byte at the very end has no partner and falls to the single-byte branch, where it
        // and every byte outside 32..126 becomes a space.
        if (base::IsLeadByte(b) && i + 1 < n) {
            m.text[m.textLength++] = char(b);
            m.text[m.textLength++] = text[++i];
            AppendCode('2');
        } else {
            m.text[m.textLength++] = (b < 32 || b > 126) ? ' ' : char(b);
            AppendCode('1');
        }
    }
    Terminate();
    return 0;
}

int CmdTextEnd() {
    if (!Ready()) return -1;
    ScriptThread* t = g_interpreter.currentThread;
    // Taken from the first eight bytes of the first argument record as two little-endian words, or
    // zero when there is no record.
    t->textWords[0] = t->textWords[1] = 0;
    if (const uint8_t* r = CurrentArgRecord(0)) {
        t->textWords[0] = base::ReadU32LE(r);
        t->textWords[1] = base::ReadU32LE(r + 4);
    }
    // Publishing makes the next ClearMessageText empty both buffers; 'E' marks where this message
    // ends in the codes.
    g_messageText.published = 1;
    AppendCode('E');
    Terminate();
    t->blocked = 1;
    return -1;
}

}  // namespace vm
