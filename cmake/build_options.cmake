# Options every target of the project compiles with: warnings (CI makes them
# errors through CMAKE_COMPILE_WARNING_AS_ERROR) and, when asked for, sanitizers.
set(VIRUS_INSTALLER_SANITIZERS "" CACHE STRING "Sanitizers to build with, for example address;undefined")

add_library(installer_options INTERFACE)
target_compile_features(installer_options INTERFACE cxx_std_20)
if(MSVC)
  target_compile_options(installer_options INTERFACE /W4 /permissive-)
else()
  target_compile_options(installer_options INTERFACE -Wall -Wextra -Wpedantic -Wconversion -Wshadow)
endif()

if(VIRUS_INSTALLER_SANITIZERS)
  list(JOIN VIRUS_INSTALLER_SANITIZERS "," sanitizers)
  # No recovery: the first report ends the process, so a test fails on it.
  target_compile_options(installer_options INTERFACE
    -fsanitize=${sanitizers} -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_link_options(installer_options INTERFACE -fsanitize=${sanitizers})
endif()
