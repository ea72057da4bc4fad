# Run by CPack on the files staged for each package, before it packs them: strips
# the program and gives every file the same modes and time on every machine.
set(staged ${CPACK_TEMPORARY_DIRECTORY})
set(epoch ${CPACK_VIRUS_INSTALLER_EPOCH})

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
