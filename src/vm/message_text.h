// message_text.h -- the message text scripts collect with TEXT and
// TEXT_VALUE and publish with TEXT_END, read back through system variables
// 122 (text) and 123 (one width code per character).
#pragma once
#include <cstdint>
#include <memory>
#include <string_view>

namespace vm {

inline constexpr uint32_t kMessageBufferSize = 8192;

struct MessageText {
    // Mirror of text style slot 0.
    int32_t size = 20;
    int32_t boxHeight = 20;
    int32_t colour1 = 0xFFFFFF;
    int32_t colour2 = -1;
    uint8_t gradient = 1;
    uint8_t orientation = 0;
    uint8_t bold = 0;
    uint8_t inkOnly = 0;
    uint8_t smooth = 1;
    uint8_t published = 1;        // the next clear empties the buffers
    std::unique_ptr<char[]> text;     // zero-terminated, kMessageBufferSize bytes
    std::unique_ptr<char[]> codes;    // "1" single-byte, "2" double-byte, "E" end of a message
    int32_t textLength = 0;
    int32_t codeLength = 0;
};
extern MessageText g_messageText;

// Sets the record to its initial values with both buffers, then clears it.
void CreateMessageText();
// Back to the values at process load: the initial values, no buffers.
void ResetMessageText();
// Empties both buffers when a message was published; otherwise nothing.
void ClearMessageText();

// System variables 122 and 123: the buffer up to its terminator, at most
// 4095 bytes (what an expression string holds).
std::string_view MessageTextValue(bool codes);
// LET on 122 or 123: the string and its terminator go over the start of
// the buffer; the recorded lengths stay.
void OverwriteMessageText(bool codes, std::string_view value);

int CmdText();
int CmdTextValue();
int CmdTextEnd();

}  // namespace vm
