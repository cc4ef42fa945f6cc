# Writes base/command_ids.h from the command table tools/qvcc/commands.txt:
# the command numbers and the parameter ids that the engine, the compiler
# and the tests name. Run as: cmake -DCOMMANDS=commands.txt -DOUT=command_ids.h -P command_ids.cmake
#
# Command NAME in slot N      -> base::kCmd<Name> = N        (END_IF -> kCmdEndIf)
# parameter ID NAME of CMD    -> base::param::k<Cmd><Name> = ID   (THREAD run_now -> kThreadRunNow)
# <Name> is the name in CamelCase: split at '_', each part capitalised, the
# rest lower case. Two names that come out the same stop the build, so every
# generated name stands for exactly one command or parameter. Unassigned
# slots ('-') get no name. The file is rewritten only when its text changes.

if(NOT COMMANDS OR NOT OUT)
  message(FATAL_ERROR "command_ids.cmake needs -DCOMMANDS=<commands.txt> -DOUT=<header>")
endif()

function(qv_camel name out)
  string(REPLACE "_" ";" _parts "${name}")
  set(_r "")
  foreach(_p IN LISTS _parts)
    if(_p STREQUAL "")
      continue()
    endif()
    string(SUBSTRING "${_p}" 0 1 _head)
    string(SUBSTRING "${_p}" 1 -1 _tail)
    string(TOUPPER "${_head}" _head)
    string(TOLOWER "${_tail}" _tail)
    string(APPEND _r "${_head}${_tail}")
  endforeach()
  set(${out} "${_r}" PARENT_SCOPE)
endfunction()

file(READ "${COMMANDS}" _text)
string(REGEX REPLACE "#[^\n]*" "" _text "${_text}")
foreach(_c ";" "[" "]" "\\")
  string(FIND "${_text}" "${_c}" _at)
  if(NOT _at EQUAL -1)
    message(FATAL_ERROR "${COMMANDS}: '${_c}' outside a comment")
  endif()
endforeach()
string(REPLACE "\n" ";" _lines "${_text}")

set(_enum "")
set(_params "")
set(_command "")
set(_lineNo 0)
foreach(_line IN LISTS _lines)
  math(EXPR _lineNo "${_lineNo} + 1")
  string(STRIP "${_line}" _line)
  if(_line STREQUAL "")
    continue()
  endif()
  if(_line MATCHES "^cmd[ \t]+([0-9]+)[ \t]+([^ \t]+)$")
    set(_slot "${CMAKE_MATCH_1}")
    set(_name "${CMAKE_MATCH_2}")
    if(_name STREQUAL "-")
      set(_command "")   # unassigned: no name, no parameters
      set(_commandName "-")
      continue()
    endif()
    if(NOT _name MATCHES "^[A-Za-z0-9_]+$")
      message(FATAL_ERROR "${COMMANDS}:${_lineNo}: command name '${_name}' is not a C++ name part")
    endif()
    qv_camel("${_name}" _command)
    set(_commandName "${_name}")
    set(_id "kCmd${_command}")
    if(DEFINED _seen_${_id})
      message(FATAL_ERROR "${COMMANDS}:${_lineNo}: ${_name} gives ${_id}, as ${_seen_${_id}} does")
    endif()
    set(_seen_${_id} "${_name}")
    string(APPEND _enum "    ${_id} = ${_slot},\n")
    string(APPEND _params "\n// ${_name}, command ${_slot}\n")
  elseif(_line MATCHES "^([0-9]+)[ \t]+([^ \t]+)[ \t]+(int|str|raw)([ \t]+[0-9]+)?$")
    set(_pid "${CMAKE_MATCH_1}")
    set(_pname "${CMAKE_MATCH_2}")
    if(NOT DEFINED _commandName)
      message(FATAL_ERROR "${COMMANDS}:${_lineNo}: parameter before the first cmd line")
    endif()
    if(_command STREQUAL "")
      message(FATAL_ERROR "${COMMANDS}:${_lineNo}: an unassigned slot has no parameters")
    endif()
    if(NOT _pname MATCHES "^[A-Za-z0-9_]+$")
      message(FATAL_ERROR "${COMMANDS}:${_lineNo}: parameter name '${_pname}' is not a C++ name part")
    endif()
    qv_camel("${_pname}" _p)
    set(_id "k${_command}${_p}")
    if(DEFINED _seen_param_${_id})
      message(FATAL_ERROR "${COMMANDS}:${_lineNo}: ${_commandName} ${_pname} gives param::${_id}, "
                          "as ${_seen_param_${_id}} does")
    endif()
    set(_seen_param_${_id} "${_commandName} ${_pname}")
    string(APPEND _params "inline constexpr int ${_id} = ${_pid};\n")
  else()
    message(FATAL_ERROR "${COMMANDS}:${_lineNo}: expected 'cmd SLOT NAME' or 'ID NAME TYPE [CLASS]': ${_line}")
  endif()
endforeach()

set(_out "// command_ids.h -- generated from tools/qvcc/commands.txt by cmake/command_ids.cmake; do not edit.
//
// Command numbers: base::kCmd<Name>, the command's name in CamelCase
// (END_IF -> kCmdEndIf). Parameter ids: base::param::k<Command><Name>, the
// command's and the parameter's names in CamelCase (THREAD run_now ->
// param::kThreadRunNow). Generation stops on two names that come out the
// same, so each name stands for one command or one parameter. A run of
// numbered parameters is read from its first one: kThreadInt1 + k - 1.
#pragma once
#include <cstdint>

namespace base {

enum CommandNumber : uint8_t {
${_enum}};

namespace param {
${_params}
}  // namespace param

}  // namespace base
")

set(_old "")
if(EXISTS "${OUT}")
  file(READ "${OUT}" _old)
endif()
if(NOT _old STREQUAL _out)
  file(WRITE "${OUT}" "${_out}")
endif()
