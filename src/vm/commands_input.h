// commands_input.h -- INPUT_MODE: switching keyboard, joystick and mouse input.
#pragma once

namespace vm {

int CmdInputMode();

}  // namespace vm
