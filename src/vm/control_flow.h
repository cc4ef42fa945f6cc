// control_flow.h -- GOTO, GOSUB, RETURN, the IF block commands, the LOOP
// commands and LABEL_EXISTS, and what the system variables read of a
// thread's call and LOOP stacks.
#pragma once
#include <cstdint>

namespace vm {

struct CallFrame;

int CmdGoto();
int CmdGosub();
int CmdReturn();
int CmdIf();
int CmdElseIf();
int CmdElse();
int CmdEndIf();
int CmdBlockExit();
int CmdBlockRepeat();
int CmdLoop();
int CmdLoopEnd();
int CmdBreak();
int CmdContinue();
int CmdLabelExists();

// The pass counter of the current thread's innermost loop; 0 outside loops.
int64_t InnermostLoopCounter();
// The frame of the current thread's call level: its parameters and its last
// callee's results. Null without a current thread.
CallFrame* CurrentCallFrame();

}  // namespace vm
