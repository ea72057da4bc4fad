# Run by CPack on each package it has made, before it copies it out: packs it
# again in name order, owned by root, at the time of the last commit, and gives
# a .deb an Installed-Size that does not depend on the file system (an .rpm
# comes out of rpmbuild as it is to stay). CPack leaves
# these to the machine (member order follows the directory, owners the builder,
# a zip stores local time, Installed-Size counts directory sizes).
set(epoch ${CPACK_VIRUS_INSTALLER_EPOCH})

function(run)
  execute_process(COMMAND ${ARGN} COMMAND_ERROR_IS_FATAL ANY)
endfunction()

# Unpacked files get the same modes and time wherever they were unpacked.
function(normalize tree)
  run(chmod -R u=rwX,go=rX ${tree})
  run(find ${tree} -exec touch -h -d @${epoch} {} +)
endfunction()

function(repack_deb package tree)
  run(dpkg-deb --raw-extract ${package} ${tree})
  # Installed-Size as dpkg-gencontrol counts it: KiB per file, rounded up, and one per folder.
  file(GLOB_RECURSE entries LIST_DIRECTORIES true "${tree}/*")
  set(kib 0)
  foreach(entry IN LISTS entries)
    if(entry MATCHES "^${tree}/DEBIAN(/|$)")
      continue()
    elseif(IS_DIRECTORY ${entry})
      math(EXPR kib "${kib} + 1")
    else()
      file(SIZE ${entry} bytes)
      math(EXPR kib "${kib} + (${bytes} + 1023) / 1024")
    endif()
  endforeach()
  file(READ ${tree}/DEBIAN/control control)
  string(REGEX REPLACE "\nInstalled-Size: [0-9]+\n" "\nInstalled-Size: ${kib}\n" control "${control}")
  file(WRITE ${tree}/DEBIAN/control "${control}")
  normalize(${tree})
  run(${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${epoch}
    dpkg-deb --root-owner-group -Zxz --build ${tree} ${package})
endfunction()

function(repack_tgz package tree)
  file(MAKE_DIRECTORY ${tree})
  run(tar -xzf ${package} -C ${tree})
  normalize(${tree})
  file(GLOB top RELATIVE ${tree} "${tree}/*")
  execute_process(
    COMMAND tar --sort=name --owner=0 --group=0 --numeric-owner --mtime=@${epoch}
            --format=gnu -cf - ${top}
    COMMAND gzip -9 -n
    WORKING_DIRECTORY ${tree} OUTPUT_FILE ${package} COMMAND_ERROR_IS_FATAL ANY)
endfunction()

function(repack_zip package tree)
  file(MAKE_DIRECTORY ${tree})
  run(unzip -q ${package} -d ${tree})
  normalize(${tree})
  execute_process(COMMAND find . -type f -printf "%P\\n"
    COMMAND env LC_ALL=C sort
    WORKING_DIRECTORY ${tree} OUTPUT_FILE ${tree}.files COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE ${package})
  # Without extra fields (owners, times of the file system); times in UTC.
  execute_process(COMMAND env TZ=UTC0 zip -q -X -D -9 ${package} -@
    WORKING_DIRECTORY ${tree} INPUT_FILE ${tree}.files COMMAND_ERROR_IS_FATAL ANY)
endfunction()

foreach(package IN LISTS CPACK_PACKAGE_FILES)
  set(tree ${package}.repack)
  file(REMOVE_RECURSE ${tree})
  if(package MATCHES "\\.deb$")
    repack_deb(${package} ${tree})
  elseif(package MATCHES "\\.tar\\.gz$")
    repack_tgz(${package} ${tree})
  elseif(package MATCHES "\\.zip$")
    repack_zip(${package} ${tree})
  elseif(package MATCHES "\\.rpm$")
    # rpmbuild made it reproducible already, with the macros packaging.cmake gives it.
  else()
    message(FATAL_ERROR "no reproducible repacking for ${package}")
  endif()
  file(REMOVE_RECURSE ${tree} ${tree}.files)
endforeach()
