// project.h -- reading a game project: the project file "project.qvproj" and the ".orv" sources under the folder.
#pragma once
#include <string>

#include "qvcc/compiler.h"
#include "qvcc/diagnostics.h"

namespace qvcc {

inline constexpr const char* kProjectFileName = "project.qvproj";
inline constexpr const char* kSourceExtension = ".orv";

// Parses the text of a project file into the configuration (title in Shift-JIS).
bool ParseProjectFile(std::string_view text, const std::string& path, ConfigOut& cfg, std::string& dataFolder,
                      Diagnostics& diag);

// Reads the project file and every source file under `dir` (sorted by relative
// path, which fixes the script numbers). `dataFolder` receives the folder the
// game data is read from (the project folder unless the file names another).
bool LoadProject(const std::string& dir, CompileInput& in, std::string& dataFolder, Diagnostics& diag);

// Compiles a project folder and writes its qvbin files into outDir (nothing
// written when outDir is empty). Returns the process exit code (0 success).
int BuildProject(const std::string& dir, const std::string& outDir, std::string& report);

// Writes compiled files into outDir/qvbin. Returns false (reason in report) when a write fails.
bool WriteQvbin(const std::string& outDir, const std::vector<OutFile>& files, std::string& report);

// Compiles a project folder into memory (used by the bridge and --pack).
bool CompileProjectToMemory(const std::string& dir, std::vector<OutFile>& files, std::string& dataFolder,
                            std::string& report);

}  // namespace qvcc
