# What a release installs beside the program, and how CPack packs it: a .deb and
# a .tar.gz on Linux, a .zip on Windows, each reproducible from the same commit,
# with a SHA256SUMS beside them.
set(VIRUS_INSTALLER_MAINTAINER "The virus-installer authors <maintainers@virus-installer.invalid>"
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

# The changelog's newest entry is the version being packed.
file(STRINGS ${PROJECT_SOURCE_DIR}/packaging/changelog changelog_head LIMIT_COUNT 1)
if(NOT changelog_head MATCHES "^virus-installer \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "packaging/changelog has no entry for version ${PROJECT_VERSION} on its first line")
endif()

# Compressed as Debian wants them: gzip -9, with no name or time in the header.
function(add_gzipped_file target source output)
  add_custom_command(OUTPUT ${output}
    COMMAND gzip -9 -n -c ${source} > ${output}
    DEPENDS ${source} VERBATIM)
  add_custom_target(${target} ALL DEPENDS ${output})
endfunction()

if(WIN32)
  # Beside the executable, with the line ends Windows' Notepad of old expects.
  # The executable is linked statically, so the notices of the code that came
  # with the toolchain go with it.
  configure_file(README.md README.txt @ONLY NEWLINE_STYLE CRLF)
  configure_file(LICENSE LICENSE.txt @ONLY NEWLINE_STYLE CRLF)
  configure_file(packaging/THIRD-PARTY-NOTICES.txt THIRD-PARTY-NOTICES.txt @ONLY NEWLINE_STYLE CRLF)
  install(FILES ${PROJECT_BINARY_DIR}/README.txt ${PROJECT_BINARY_DIR}/LICENSE.txt
    ${PROJECT_BINARY_DIR}/THIRD-PARTY-NOTICES.txt DESTINATION .)
else()
  configure_file(doc/virus-installer.1.in virus-installer.1 @ONLY)
  add_gzipped_file(man-page ${PROJECT_BINARY_DIR}/virus-installer.1 ${PROJECT_BINARY_DIR}/virus-installer.1.gz)
  add_gzipped_file(changelog ${PROJECT_SOURCE_DIR}/packaging/changelog ${PROJECT_BINARY_DIR}/changelog.gz)
  install(FILES ${PROJECT_BINARY_DIR}/virus-installer.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES packaging/copyright ${PROJECT_BINARY_DIR}/changelog.gz README.md
    DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()

set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VENDOR "The virus-installer authors")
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
  # Left to itself, CPack names the build machine's architecture. A cross build
  # names the target's: arm64 for Debian, aarch64 in the tarball's name. A native
  # build keeps its names (the architecture dpkg reports, and a tarball named Linux).
  if(CMAKE_CROSSCOMPILING AND CMAKE_SYSTEM_PROCESSOR STREQUAL "aarch64")
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE arm64)
    set(CPACK_SYSTEM_NAME Linux-aarch64)
  elseif(CMAKE_CROSSCOMPILING)
    message(FATAL_ERROR "no Debian architecture known for ${CMAKE_SYSTEM_PROCESSOR}")
  endif()
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION misc)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
endif()

include(CPack)
