# Warnings every target of the project compiles with. CI makes them errors
# through CMAKE_COMPILE_WARNING_AS_ERROR.
add_library(installer_warnings INTERFACE)
if(MSVC)
  target_compile_options(installer_warnings INTERFACE /W4 /permissive-)
else()
  target_compile_options(installer_warnings INTERFACE -Wall -Wextra -Wpedantic -Wconversion -Wshadow)
endif()
