# Writes a C++ file holding commands.txt and errors.txt as raw string literals.
file(READ ${COMMANDS} _commands)
file(READ ${ERRORS} _errors)
file(WRITE ${OUT} "// Generated from commands.txt and errors.txt by embed.cmake.\n"
  "#include <string_view>\nnamespace qvcc {\n"
  "std::string_view BuiltinCommandsText() { return R\"qvembed(${_commands})qvembed\"; }\n"
  "std::string_view BuiltinErrorTextsSource() { return R\"qvembed(${_errors})qvembed\"; }\n"
  "}  // namespace qvcc\n")
