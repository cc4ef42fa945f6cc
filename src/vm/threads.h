// threads.h -- the thread commands and the stored thread position.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace vm {

struct ScriptThread;

int CmdThread();
int CmdThreadEnd();
int CmdThreadInfo();

// The thread's control state as letters: a header of the bytes 1..8, then
// each number in letter-hex ("a" = 0 .. "p" = 15, most significant first):
// the IF, call and LOOP stacks, the first text word, the program counter,
// and the name of its script from the script list.
std::string WriteThreadPosition(const ScriptThread& t);
// Reads a stored position into the thread and returns the bytes it took.
// A wrong header or a damaged field is ErrorCode 900000, a script name not
// in the list 102130; both leave the thread unchanged and return -1. The
// caller binds the script the position names.
int64_t ReadThreadPosition(std::string_view s, ScriptThread* t);

}  // namespace vm
