# Cross-builds the program for Linux on 64-bit ARM with Debian's cross compiler
# (package g++-aarch64-linux-gnu) and runs what it builds under qemu's user-mode
# emulation (package qemu-user), against the cross C library.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The C library compiled against and linked is Debian's own for arm64
# (libc6-dev:arm64, installed beside the machine's own), built from the same glibc
# source package as amd64's, which the release carries beside the static
# tarballs. The cross compiler would take the cross one (libc6-dev-arm64-cross),
# whose source is a cross-toolchain package Debian no longer serves. The linker
# finds its archives and start files first (-B), and the compiler reads its
# headers, which are part of the program too (the _FORTIFY_SOURCE wrappers), in
# place of the cross ones: its own folders but that one, in their order.
set(multiarch_libs /usr/lib/aarch64-linux-gnu)
if(NOT EXISTS ${multiarch_libs}/libc.a OR NOT EXISTS /usr/include/aarch64-linux-gnu/bits/stdio2.h)
  message(FATAL_ERROR "no C library for arm64 in ${multiarch_libs}: install libc6-dev:arm64")
endif()
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -x c++ -E -v /dev/null
  OUTPUT_QUIET ERROR_VARIABLE search COMMAND_ERROR_IS_FATAL ANY)
string(REGEX REPLACE ".*#include <...> search starts here:\n(.*)\nEnd of search list.*" "\\1" search "${search}")
string(REGEX REPLACE "\n" ";" search "${search}")
set(include_flags "-nostdinc")
foreach(dir IN LISTS search)
  string(STRIP "${dir}" dir)
  file(REAL_PATH "${dir}" real)
  if(NOT real STREQUAL "/usr/aarch64-linux-gnu/include")
    string(APPEND include_flags " -isystem ${real}")
  endif()
endforeach()
set(CMAKE_CXX_FLAGS_INIT "${include_flags}")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-B${multiarch_libs}/")

# Tests run what it builds under qemu.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../tests/emulators/qemu-aarch64.sh)
