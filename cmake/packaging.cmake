# How CPack packs what `cmake --install` installs: a .deb and a .tar.gz on Linux,
# a .zip on Windows, each reproducible from the same commit.
set(VIRUS_INSTALLER_MAINTAINER "${COPYRIGHT_HOLDER} <maintainers@virus-installer.invalid>"
  CACHE STRING "Maintainer of the Debian package, as Name <address>")

# Archive times and the stripped Windows header come from the last commit (or from
# SOURCE_DATE_EPOCH when it is set), not from the clock of the build.
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(source_date_epoch $ENV{SOURCE_DATE_EPOCH})
else()
  execute_process(COMMAND git log -1 --format=%ct
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
    OUTPUT_VARIABLE source_date_epoch OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE git_status ERROR_QUIET)
  if(NOT git_status EQUAL 0 OR source_date_epoch STREQUAL "")
    file(TIMESTAMP ${PROJECT_SOURCE_DIR}/CMakeLists.txt source_date_epoch "%s" UTC)
  endif()
endif()

set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VENDOR ${COPYRIGHT_HOLDER})
set(CPACK_PACKAGE_CONTACT ${VIRUS_INSTALLER_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "mock virus installer for the console")
set(CPACK_PACKAGE_DESCRIPTION "\
A harmless joke for the console. It asks how many viruses to install (1 to
10) and for confirmation, then shows the installation as progress lines
separated by busy-wait pauses whose lengths chain from one to the next, and
ends with Success!. Ten invalid answers are tolerated; the eleventh ends it
with a refusal. It installs nothing: it only reads answers and writes lines.")
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/packages)
# Read by the scripts below, inside CPack.
set(CPACK_VIRUS_INSTALLER_EPOCH ${source_date_epoch})
set(CPACK_VIRUS_INSTALLER_PROGRAM virus-installer${CMAKE_EXECUTABLE_SUFFIX})
set(CPACK_VIRUS_INSTALLER_STRIP ${CMAKE_STRIP})
set(CPACK_VIRUS_INSTALLER_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_VIRUS_INSTALLER_DOCDIR ${CMAKE_INSTALL_DOCDIR})
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/pack_prepare.cmake)
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/pack_repack.cmake)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME win64)
else()
  set(CPACK_GENERATOR DEB TGZ)
  # The names this architecture goes by, from the table the release check reads too:
  # Debian's in the .deb, the tarball's system name in its file name.
  file(STRINGS ${PROJECT_SOURCE_DIR}/packaging/architectures row REGEX "^${CMAKE_SYSTEM_PROCESSOR}[ \t]")
  if(NOT row)
    message(FATAL_ERROR "packaging/architectures has no line for ${CMAKE_SYSTEM_PROCESSOR}")
  endif()
  string(REGEX REPLACE "[ \t]+" ";" row "${row}")
  list(GET row 1 CPACK_DEBIAN_PACKAGE_ARCHITECTURE)
  list(GET row 3 CPACK_SYSTEM_NAME)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION misc)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
endif()

include(CPack)
