# LICENSE's copyright line is the one place the year and the holder are written;
# the Debian copyright file, the Windows version information and the packages'
# vendor take them from here (COPYRIGHT_YEARS, COPYRIGHT_HOLDER).
file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE copyright_line REGEX "^Copyright \\(c\\) " LIMIT_COUNT 1)
if(NOT copyright_line MATCHES "^Copyright \\(c\\) ([0-9]+(-[0-9]+)?) (.+)$")
  message(FATAL_ERROR "LICENSE has no line 'Copyright (c) YEAR HOLDER'")
endif()
set(COPYRIGHT_YEARS ${CMAKE_MATCH_1})
set(COPYRIGHT_HOLDER ${CMAKE_MATCH_3})
