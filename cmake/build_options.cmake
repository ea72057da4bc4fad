# Options every target of the project compiles with: warnings (CI makes them
# errors through CMAKE_COMPILE_WARNING_AS_ERROR) and, when asked for, sanitizers.
set(VIRUS_INSTALLER_SANITIZERS "" CACHE STRING "Sanitizers to build with, for example address;undefined")

add_library(installer_options INTERFACE)
target_compile_features(installer_options INTERFACE cxx_std_20)
target_compile_options(installer_options INTERFACE -Wall -Wextra -Wpedantic -Wconversion -Wshadow)

if(VIRUS_INSTALLER_SANITIZERS)
  list(JOIN VIRUS_INSTALLER_SANITIZERS "," sanitizers)
  # No recovery: the first report ends the process, so a test fails on it.
  target_compile_options(installer_options INTERFACE
    -fsanitize=${sanitizers} -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_link_options(installer_options INTERFACE -fsanitize=${sanitizers})
endif()

# Hardening after the OpenSSF compiler options guide, for every target but
# sanitized ones (the sanitizers bring their own checks, and fortification gets
# in their way). Fortification needs an optimized build.
option(VIRUS_INSTALLER_HARDENING "Build with the compiler's and linker's hardening options" ON)
# They are options of ELF and PE, of x86-64 and ARM, and of glibc and libstdc++; a
# WebAssembly module keeps its code and its return addresses out of the memory the
# program writes, and has no loader to randomise or protect it.
if(VIRUS_INSTALLER_HARDENING AND NOT VIRUS_INSTALLER_SANITIZERS AND NOT wasi)
  target_compile_options(installer_options INTERFACE -fstack-protector-strong)
  # At link time too: where the C library has no stack protector, it brings libssp in.
  target_link_options(installer_options INTERFACE -fstack-protector-strong)
  target_compile_definitions(installer_options INTERFACE _GLIBCXX_ASSERTIONS)
  if(WIN32)
    # Address space layout randomisation with 64-bit entropy and a
    # non-executable data area; the stack protector links libssp in.
    target_link_options(installer_options INTERFACE
      -Wl,--dynamicbase -Wl,--high-entropy-va -Wl,--nxcompat)
  else()
    # The compiler records its code-generation options in the ELF binary, where the
    # release checks read them back (a PE binary has no section for them).
    target_compile_options(installer_options INTERFACE -frecord-gcc-switches
      -fstack-clash-protection
      $<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE>
      $<$<NOT:$<CONFIG:Debug>>:-D_FORTIFY_SOURCE=3>)
    target_link_options(installer_options INTERFACE
      -Wl,-z,relro -Wl,-z,now -Wl,-z,noexecstack)
    # Control-flow protection: Intel's CET on x86-64; on 64-bit ARM, signed
    # return addresses (PAC) and branch targets (BTI).
    if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64)$")
      target_compile_options(installer_options INTERFACE -mbranch-protection=standard)
    else()
      target_compile_options(installer_options INTERFACE -fcf-protection=full)
    endif()
  endif()
endif()
# Optimized builds record no folder of this machine (in file names the code
# carries, or debug information), so a build elsewhere gives the same bytes.
target_compile_options(installer_options INTERFACE
  $<$<NOT:$<CONFIG:Debug>>:-ffile-prefix-map=${PROJECT_SOURCE_DIR}/=>
  $<$<NOT:$<CONFIG:Debug>>:-ffile-prefix-map=${PROJECT_BINARY_DIR}/=>)
# The tarballs' program: static-pie, so it needs nothing of the system it runs on
# (no loader, no shared library) and keeps its randomised addresses and RELRO.
option(VIRUS_INSTALLER_STATIC "Link the program statically, as a static-pie executable" OFF)
if(VIRUS_INSTALLER_STATIC AND NOT WIN32 AND NOT wasi)
  # In place of the -pie CMake links position-independent executables with, which
  # would override -static-pie if it came after it.
  list(TRANSFORM CMAKE_CXX_LINK_OPTIONS_PIE REPLACE "^-pie$" "-static-pie")
endif()
if(WIN32)
  # No link time in the executable's header, so the same sources give the same bytes.
  target_link_options(installer_options INTERFACE -Wl,--no-insert-timestamp)
endif()
