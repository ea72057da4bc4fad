# Run by CPack on the files staged for each package, before it packs them: strips
# the program, puts the licence in the tarball, and gives every file the same
# modes and time on every machine.
set(staged ${CPACK_TEMPORARY_DIRECTORY})
set(epoch ${CPACK_VIRUS_INSTALLER_EPOCH})

# Other distributions look for LICENSE, an .rpm's under /usr/share/licenses; a
# Debian package keeps its licence in its copyright file alone. CPack names the
# generator it is running here.
if(CPACK_GENERATOR STREQUAL "TGZ")
  file(COPY_FILE ${CPACK_VIRUS_INSTALLER_LICENSE} ${staged}/${CPACK_VIRUS_INSTALLER_DOCDIR}/LICENSE)
elseif(CPACK_GENERATOR STREQUAL "RPM")
  set(licensedir ${staged}${CPACK_PACKAGING_INSTALL_PREFIX}/${CPACK_VIRUS_INSTALLER_LICENSEDIR})
  file(MAKE_DIRECTORY ${licensedir})
  file(COPY_FILE ${CPACK_VIRUS_INSTALLER_LICENSE} ${licensedir}/LICENSE)
  # rpmbuild, which CPack runs next, takes the header's build time from here.
  set(ENV{SOURCE_DATE_EPOCH} ${epoch})
endif()

file(GLOB_RECURSE programs "${staged}/${CPACK_VIRUS_INSTALLER_PROGRAM}")
foreach(program IN LISTS programs)
  # Stripping a Windows executable writes a time into its header: this one.
  execute_process(COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${epoch}
      ${CPACK_VIRUS_INSTALLER_STRIP} --remove-section=.comment ${program}
    COMMAND_ERROR_IS_FATAL ANY)
endforeach()

# Whatever the builder's umask: rw-r--r--, and rwxr-xr-x for programs and folders.
execute_process(COMMAND chmod -R u=rwX,go=rX ${staged} COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND find ${staged} -exec touch -h -d @${epoch} {} +
  COMMAND_ERROR_IS_FATAL ANY)
