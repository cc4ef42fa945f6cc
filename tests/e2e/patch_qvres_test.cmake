# Checks scripts/patch-qvres.cmake on small files: the length lands
# little-endian on the one byte-aligned placeholder, and a missing, doubled
# or misaligned placeholder fails and leaves the file as it was.
#   cmake -DSCRIPT=scripts/patch-qvres.cmake -DWORK=<folder> -P patch_qvres_test.cmake
cmake_minimum_required(VERSION 3.25)
find_program(_printf printf REQUIRED)
file(MAKE_DIRECTORY "${WORK}")

# name | file bytes as printf octal escapes | expected: "fail" or the hex of the whole patched file
# "SRVQ" is the placeholder, <N> stands for N bytes 'z' (hex 7a); the file
# size is what gets written (296 = 0x128 for "long").
set(_cases
  "even|ab SRVQ cd|6162080000006364"
  "odd|abc SRVQ d|6162630800000064"
  "long|SRVQ <292>|28010000<292>"
  "at_end|xy SRVQ|787906000000"
  "none|abcdefgh|fail"
  "twice|SRVQ SRVQ|fail"
  "nibble_shifted|\\005\\065\\045\\145\\020|fail"
)

set(_failures 0)
set(_count 0)
foreach(_case IN LISTS _cases)
  string(REPLACE "|" ";" _f "${_case}")
  list(GET _f 0 _name)
  list(GET _f 1 _spec)
  list(GET _f 2 _expect)
  # Build the file: SRVQ, <N> (N bytes 'z'), other text literally, spaces ignored.
  set(_fmt "")
  string(REPLACE " " ";" _parts "${_spec}")
  foreach(_p IN LISTS _parts)
    if(_p STREQUAL "SRVQ")
      string(APPEND _fmt "SRVQ")
    elseif(_p MATCHES "^<([0-9]+)>$")
      string(REPEAT "z" ${CMAKE_MATCH_1} _z)
      string(APPEND _fmt "${_z}")
    else()
      string(APPEND _fmt "${_p}")
    endif()
  endforeach()
  if(_expect MATCHES "<([0-9]+)>")
    string(REPEAT "7a" ${CMAKE_MATCH_1} _zh)
    string(REGEX REPLACE "<[0-9]+>" "${_zh}" _expect "${_expect}")
  endif()
  set(_file "${WORK}/${_name}.bin")
  execute_process(COMMAND "${_printf}" "${_fmt}" OUTPUT_FILE "${_file}")
  file(READ "${_file}" _before HEX)
  execute_process(COMMAND ${CMAKE_COMMAND} -DEXE=${_file} -P ${SCRIPT}
                  RESULT_VARIABLE _rc OUTPUT_QUIET ERROR_VARIABLE _err)
  file(READ "${_file}" _after HEX)
  math(EXPR _count "${_count} + 1")
  if(_expect STREQUAL "fail")
    if(_rc EQUAL 0 OR NOT _after STREQUAL _before OR NOT _err MATCHES "patch-qvres: ")
      message("FAIL ${_name}: expected a clear failure and an untouched file (rc ${_rc}, ${_after})")
      math(EXPR _failures "${_failures} + 1")
    endif()
  elseif(NOT _rc EQUAL 0 OR NOT _after STREQUAL _expect)
    message("FAIL ${_name}: rc ${_rc}, file ${_after}, expected ${_expect}\n${_err}")
    math(EXPR _failures "${_failures} + 1")
  endif()
endforeach()

math(EXPR _passed "${_count} - ${_failures}")
message("${_passed} passed, ${_failures} failed")
if(_failures GREATER 0)
  message(FATAL_ERROR "patch-qvres checks failed")
endif()
