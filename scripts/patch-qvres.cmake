# Writes an executable's own file length into its QV_RES record.
#
#   cmake -DEXE=path/to/quvine.exe -P scripts/patch-qvres.cmake
#
# The record is linked holding the placeholder 0x51565253 (bytes "SRVQ"). The
# placeholder must occur exactly once, at any byte offset, or the script fails
# and leaves the file untouched. The length is written little-endian in its
# place; the file's size does not change. Writing bytes at an offset is done
# by dd (coreutils), since cmake's own file commands cannot write zero bytes.
cmake_minimum_required(VERSION 3.25)

set(_placeholder "53525651")  # 0x51565253, little-endian

if(NOT DEFINED EXE)
  message(FATAL_ERROR "patch-qvres: pass -DEXE=<executable>")
endif()
if(NOT EXISTS "${EXE}")
  message(FATAL_ERROR "patch-qvres: ${EXE} does not exist")
endif()

file(SIZE "${EXE}" _size)
if(_size GREATER 4294967295)
  message(FATAL_ERROR "patch-qvres: ${EXE} is larger than 4 GiB")
endif()
file(READ "${EXE}" _hex HEX)

# Every match at an even hex position is a byte-aligned occurrence.
set(_offsets)
set(_base 0)
set(_rest "${_hex}")
while(TRUE)
  string(FIND "${_rest}" "${_placeholder}" _at)
  if(_at EQUAL -1)
    break()
  endif()
  math(EXPR _pos "${_base} + ${_at}")
  math(EXPR _odd "${_pos} % 2")
  if(_odd EQUAL 0)
    math(EXPR _byte "${_pos} / 2")
    list(APPEND _offsets ${_byte})
  endif()
  math(EXPR _skip "${_at} + 1")
  math(EXPR _base "${_base} + ${_skip}")
  string(SUBSTRING "${_rest}" ${_skip} -1 _rest)
endwhile()
unset(_hex)
unset(_rest)

list(LENGTH _offsets _count)
if(_count EQUAL 0)
  message(FATAL_ERROR "patch-qvres: the QV_RES placeholder 0x51565253 is not in ${EXE} "
                      "(already patched, or linked without quvine.rc)")
endif()
if(_count GREATER 1)
  message(FATAL_ERROR "patch-qvres: the QV_RES placeholder 0x51565253 occurs ${_count} times in ${EXE} "
                      "(at byte offsets ${_offsets}); refusing to guess which one is the record")
endif()

# The four bytes of the length, low byte first, as octal escapes for printf.
set(_escapes "")
set(_value ${_size})
foreach(_i RANGE 3)
  math(EXPR _b "${_value} % 256")
  math(EXPR _value "${_value} / 256")
  math(EXPR _o2 "${_b} / 64")
  math(EXPR _o1 "(${_b} / 8) % 8")
  math(EXPR _o0 "${_b} % 8")
  string(APPEND _escapes "\\${_o2}${_o1}${_o0}")
endforeach()

find_program(_printf printf REQUIRED)
find_program(_dd dd REQUIRED)
set(_bytes "${EXE}.qvres")
execute_process(COMMAND "${_printf}" "${_escapes}" OUTPUT_FILE "${_bytes}" RESULT_VARIABLE _rc)
file(SIZE "${_bytes}" _written)
if(NOT _rc EQUAL 0 OR NOT _written EQUAL 4)
  file(REMOVE "${_bytes}")
  message(FATAL_ERROR "patch-qvres: could not prepare the length bytes")
endif()
execute_process(COMMAND "${_dd}" "if=${_bytes}" "of=${EXE}" bs=1 "seek=${_offsets}" count=4 conv=notrunc status=none
                RESULT_VARIABLE _rc)
file(REMOVE "${_bytes}")
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "patch-qvres: writing into ${EXE} failed")
endif()

# Read back what landed there.
file(READ "${EXE}" _check OFFSET ${_offsets} LIMIT 4 HEX)
file(SIZE "${EXE}" _after)
set(_expect "")
set(_value ${_size})
foreach(_i RANGE 3)
  math(EXPR _b "${_value} % 256")
  math(EXPR _value "${_value} / 256")
  math(EXPR _hi "${_b} / 16")
  math(EXPR _lo "${_b} % 16")
  string(SUBSTRING "0123456789abcdef" ${_hi} 1 _h)
  string(SUBSTRING "0123456789abcdef" ${_lo} 1 _l)
  string(APPEND _expect "${_h}${_l}")
endforeach()
if(NOT _check STREQUAL _expect OR NOT _after EQUAL _size)
  message(FATAL_ERROR "patch-qvres: read back ${_check}, expected ${_expect} (size ${_after}, was ${_size})")
endif()
message(STATUS "patch-qvres: ${EXE}: QV_RES = ${_size} at byte offset ${_offsets}")
