// text_commands.h -- TEXT_STYLE and TEXT_INFO: setting and reading the text
// style slots and the font list.
#pragma once

namespace vm {

int CmdTextStyle();
int CmdTextInfo();

}  // namespace vm
