// commands_input.cpp -- INPUT_MODE.
#include "vm/commands_input.h"

#include "base/command_ids.h"
#include "runtime/input.h"
#include "vm/arguments.h"

namespace vm {

// Each given parameter sets its device's switch; absent ones change nothing.
int CmdInputMode() {
    if (!EvaluateArguments(base::kCmdInputMode)) return -1;
    int64_t k = 0, j = 0, m = 0;
    const bool hk = ArgPresent(base::param::kInputModeKeyboard), hj = ArgPresent(base::param::kInputModeJoystick),
               hm = ArgPresent(base::param::kInputModeMouse);
    if (hk) k = ArgInt(base::param::kInputModeKeyboard);
    if (hj) j = ArgInt(base::param::kInputModeJoystick);
    if (hm) m = ArgInt(base::param::kInputModeMouse);
    runtime::SetInputSwitches(hk ? &k : nullptr, hj ? &j : nullptr, hm ? &m : nullptr);
    return 0;
}

}  // namespace vm
