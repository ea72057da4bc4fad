# Builds the program as a WebAssembly module for WASI with Debian's clang, against
# wasi-libc and libc++ for wasm32 (packages wasi-libc, libc++-dev-wasm32 and
# libclang-rt-dev-wasm32, linked by lld), and runs what it builds under Node's WASI.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR wasm32)

set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_C_COMPILER_TARGET wasm32-wasi)
set(CMAKE_CXX_COMPILER_TARGET wasm32-wasi)
# wasi-libc's libc++ is built without exceptions, and the program throws none.
set(CMAKE_CXX_FLAGS_INIT -fno-exceptions)
# A module carries no names or debug sections it does not need.
set(CMAKE_EXE_LINKER_FLAGS_RELEASE_INIT -Wl,--strip-all)

set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)

# Tests run what it builds under Node's WASI.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../tests/emulators/node-wasi.sh)
