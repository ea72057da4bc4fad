# How CPack packs what `cmake --install` installs: a .deb and an .rpm of the
# program linked dynamically on Linux, a .tar.gz of the one linked statically
# (VIRUS_INSTALLER_STATIC), a .zip on Windows, each reproducible from the same commit.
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
# Read by packaging/manifests.py, for the package managers' manifests of the zip.
set(CPACK_VIRUS_INSTALLER_SHORT_DESCRIPTION ${PROJECT_DESCRIPTION})
set(CPACK_VIRUS_INSTALLER_RELEASE_DATE ${RELEASE_DATE})
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/pack_prepare.cmake)
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/pack_repack.cmake)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME win64)
else()
  # The names this architecture goes by, from the table the release check reads too:
  # Debian's in the .deb, the processor's in the .rpm, the tarball's system name in
  # its file name.
  file(STRINGS ${PROJECT_SOURCE_DIR}/packaging/architectures row REGEX "^${CMAKE_SYSTEM_PROCESSOR}[ \t]")
  if(NOT row)
    message(FATAL_ERROR "packaging/architectures has no line for ${CMAKE_SYSTEM_PROCESSOR}")
  endif()
  string(REGEX REPLACE "[ \t]+" ";" row "${row}")
  list(GET row 3 CPACK_SYSTEM_NAME)
endif()

if(WIN32)
  # The zip's files are the Windows build's own (doc/CMakeLists.txt).
elseif(VIRUS_INSTALLER_STATIC)
  # The static program goes in the tarball alone: Debian's policy and Fedora's
  # guidelines ask their packages to link the system's libraries.
  set(CPACK_GENERATOR TGZ)
  # What the linker put into the program comes with its notices: the entries of
  # the Linux file, with the GCC runtime's notice and the GCC licence texts as the
  # Windows notices give them, the C library's as the Debian package it was linked
  # from gives them, then the LGPL.
  set(linux_notices ${PROJECT_SOURCE_DIR}/packaging/THIRD-PARTY-NOTICES-linux.txt)
  set(windows_notices ${PROJECT_SOURCE_DIR}/packaging/THIRD-PARTY-NOTICES.txt)
  set(lgpl ${PROJECT_SOURCE_DIR}/packaging/LGPL-2.1.txt)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${linux_notices} ${windows_notices} ${lgpl})
  set(rule "========================================================================\n")
  file(READ ${windows_notices} windows)
  if(NOT windows MATCHES "\n1\. GCC runtime[^\n]*\nLinked from: [^\n]*\n${rule}(.*)\n${rule}2\. ")
    message(FATAL_ERROR "${windows_notices} has no GCC runtime entry 1")
  endif()
  set(GCC_RUNTIME_NOTICE "${CMAKE_MATCH_1}\n")
  string(FIND "${windows}" "\n${rule}A. " texts)
  string(SUBSTRING "${windows}" ${texts} -1 gcc_texts)

  # The libc.a the link takes (the toolchain file may point the linker at another
  # than the compiler's default), and the Debian package it is of (dpkg names an
  # arm64 one on an amd64 machine with its architecture: libc6-dev:arm64).
  separate_arguments(link_flags UNIX_COMMAND "${CMAKE_EXE_LINKER_FLAGS}")
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} ${link_flags} -print-file-name=libc.a
    OUTPUT_VARIABLE libc OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  file(REAL_PATH ${libc} libc)
  execute_process(COMMAND dpkg-query -S ${libc}
    OUTPUT_VARIABLE owner OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  string(REGEX REPLACE ": /.*" "" GLIBC_PACKAGE "${owner}")
  execute_process(COMMAND dpkg-query -W -f=\${Version}\t\${source:Package}\t\${source:Version} ${GLIBC_PACKAGE}
    OUTPUT_VARIABLE fields COMMAND_ERROR_IS_FATAL ANY)
  string(REPLACE "\t" ";" fields "${fields}")
  list(GET fields 0 GLIBC_VERSION)
  list(GET fields 1 GLIBC_SOURCE)
  list(GET fields 2 GLIBC_SOURCE_VERSION)
  # The source package's files are named for its version without an epoch.
  # dpkg rewrites its list of the package's files as it installs any version of it:
  # an update of the C library then configures again, and what follows is its own.
  if(EXISTS /var/lib/dpkg/info/${GLIBC_PACKAGE}.list)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS /var/lib/dpkg/info/${GLIBC_PACKAGE}.list)
  endif()
  string(REGEX REPLACE "^[0-9]+:" "" file_version "${GLIBC_SOURCE_VERSION}")
  set(GLIBC_DSC ${GLIBC_SOURCE}_${file_version}.dsc)
  string(REGEX REPLACE ":.*" "" package_name "${GLIBC_PACKAGE}")
  file(READ /usr/share/doc/${package_name}/copyright GLIBC_COPYRIGHT)
  # packaging/release.sh reads which source package to put in the release beside
  # the tarball from here: "SOURCE VERSION".
  file(WRITE ${PROJECT_BINARY_DIR}/c-library-source "${GLIBC_SOURCE} ${GLIBC_SOURCE_VERSION}\n")
  set(SOURCE_ARCHIVE ${PROJECT_NAME}-${PROJECT_VERSION}.tar.gz)

  configure_file(${linux_notices} THIRD-PARTY-NOTICES.entries @ONLY)
  file(READ ${PROJECT_BINARY_DIR}/THIRD-PARTY-NOTICES.entries entries)
  file(READ ${lgpl} lgpl_text)
  file(WRITE ${PROJECT_BINARY_DIR}/THIRD-PARTY-NOTICES.txt "${entries}${gcc_texts}\n${lgpl_text}")
  install(FILES ${PROJECT_BINARY_DIR}/THIRD-PARTY-NOTICES.txt DESTINATION ${CMAKE_INSTALL_DOCDIR})
else()
  set(CPACK_GENERATOR DEB RPM)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  list(GET row 1 CPACK_DEBIAN_PACKAGE_ARCHITECTURE)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION misc)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_COMPRESSION_TYPE xz)

  # virus-installer-VERSION-RELEASE.ARCH.rpm, as Fedora names it; its Requires
  # come from the program's ELF dependencies (rpmbuild's own generator), and it
  # provides nothing another package could need.
  list(GET row 0 CPACK_RPM_PACKAGE_ARCHITECTURE)
  set(CPACK_RPM_FILE_NAME RPM-DEFAULT)
  set(CPACK_RPM_PACKAGE_RELEASE 1)
  set(CPACK_RPM_PACKAGE_LICENSE MIT)
  set(CPACK_RPM_PACKAGE_GROUP Amusements/Games)
  # The summary capitalised, as rpm's tools expect it; the description as the .deb's.
  string(SUBSTRING "${CPACK_PACKAGE_DESCRIPTION_SUMMARY}" 0 1 initial)
  string(SUBSTRING "${CPACK_PACKAGE_DESCRIPTION_SUMMARY}" 1 -1 rest)
  string(TOUPPER "${initial}" initial)
  set(CPACK_RPM_PACKAGE_SUMMARY "${initial}${rest}")
  set(CPACK_RPM_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
  set(CPACK_RPM_PACKAGE_AUTOREQ ON)
  set(CPACK_RPM_PACKAGE_AUTOPROV OFF)
  set(CPACK_PACKAGE_RELOCATABLE OFF)
  set(CPACK_VIRUS_INSTALLER_LICENSEDIR ${CMAKE_INSTALL_DATAROOTDIR}/licenses/${PROJECT_NAME})
  # Marked as the licence, which rpm --excludedocs keeps; rpmbuild marks what is under
  # /usr/share/doc and /usr/share/man as documents itself.
  set(CPACK_RPM_USER_FILELIST "%license /usr/${CPACK_VIRUS_INSTALLER_LICENSEDIR}/LICENSE")
  # Folders of the system's own packages (filesystem, man-pages) stay theirs.
  set(CPACK_RPM_EXCLUDE_FROM_AUTO_FILELIST_ADDITION
    /usr/share/man /usr/share/man/man1 /usr/share/licenses /usr/share/doc)
  write_rpm_changelog(${PROJECT_BINARY_DIR}/rpm-changelog ${CPACK_RPM_PACKAGE_RELEASE})
  set(CPACK_RPM_CHANGELOG_FILE ${PROJECT_BINARY_DIR}/rpm-changelog)
  # The same bytes from every build: the header's build time and host fixed, file
  # times no later than SOURCE_DATE_EPOCH (which pack_prepare.cmake sets), a
  # single-threaded xz payload. The program is stripped by pack_prepare.cmake
  # with the strip of its architecture, so rpmbuild's own stripping and
  # debuginfo, which use the machine's, are off, as are the build-id links.
  set(CPACK_RPM_SPEC_MORE_DEFINE "\
%define packager ${VIRUS_INSTALLER_MAINTAINER}
%define _buildhost reproducible
%define use_source_date_epoch_as_buildtime 1
%define clamp_mtime_to_source_date_epoch 1
%define _binary_payload w9.xzdio
%define _build_id_links none
%define __os_install_post %{nil}
%define debug_package %{nil}")
endif()

include(CPack)
