// command_catalogue.h -- what each of the 121 command slots holds: the
// command's name, what it does in a line, and the subsystem that serves it.
// The handlers themselves are installed by command_slots.cpp; a named slot
// whose subsystem has not installed one yet runs CmdNotBuilt.
#pragma once
#include <cstdint>

#include "base/qbn_format.h"

namespace vm {

enum CatalogueSubsystem : uint8_t {
    kSubNone = 0,   // unassigned slot
    kSubVm,         // the script virtual machine
    kSubGraphics,   // layers, image processing, cursor and icons
    kSubAudio,
    kSubVideo,      // movies and Flash
    kSubText,       // text styles
    kSubSave,
    kSubWindows,    // engine windows and menus
    kSubInput,
    kSubDebug,      // developer functions
};

struct CatalogueRow {
    const char* name;      // the command's name; null for an unassigned slot
    const char* summary;   // what it does, in a line
    CatalogueSubsystem subsystem;
};
extern const CatalogueRow kCatalogue[base::kCommandCount];

// "graphics", "audio", ... for messages.
const char* SubsystemName(CatalogueSubsystem s);

// The handler of a named slot whose subsystem is not built yet: reports
// that the command is not available in this build, naming the command, and
// stops the program (quit flag).
int CmdNotBuilt();

}  // namespace vm
