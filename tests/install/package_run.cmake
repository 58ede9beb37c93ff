# Runs the tools of the Debian package unpacked under ROOT and compares what
# they print and write with the build tree's tools of BUILD_DIR: the version
# texts of teskmfd and mfd, and the whole replay of JOURNAL by each (document
# and log), each run in a scratch directory of its own under SCRATCH.  mfd's
# replay must also equal teskmfd's.
#
#   cmake -DROOT=... -DBUILD_DIR=... -DSCRATCH=... -DJOURNAL=... -DVERSION=...
#         -P package_run.cmake
find_program(DPKG_DEB dpkg-deb)
if(NOT DPKG_DEB)
  message("SKIPPED: dpkg-deb is not installed")
  return()
endif()

set(installed ${ROOT}/usr/bin)
set(built ${BUILD_DIR})
file(REMOVE_RECURSE ${SCRATCH})

# run(<side> <name> <command>...): runs in SCRATCH/<side>/<name>; its exit
# status and output are kept in <side>_<name>_status and <side>_<name>_output.
function(run side name)
  set(dir ${SCRATCH}/${side}/${name})
  file(MAKE_DIRECTORY ${dir})
  execute_process(COMMAND ${ARGN} WORKING_DIRECTORY ${dir} RESULT_VARIABLE status
                  OUTPUT_VARIABLE output ERROR_VARIABLE output)
  set(${side}_${name}_status "${status}" PARENT_SCOPE)
  set(${side}_${name}_output "${output}" PARENT_SCOPE)
endfunction()

# The same on both sides: exit status, console output, and each named file.
function(expect_same name)
  foreach(what status output)
    if(NOT "${installed_${name}_${what}}" STREQUAL "${built_${name}_${what}}")
      message(FATAL_ERROR "${name}: the installed tool's ${what} differs from the build tree's:\n"
                          "installed: ${installed_${name}_${what}}\n"
                          "built:     ${built_${name}_${what}}")
    endif()
  endforeach()
  foreach(file IN LISTS ARGN)
    set(a ${SCRATCH}/installed/${name}/${file})
    set(b ${SCRATCH}/built/${name}/${file})
    if(NOT EXISTS ${a} OR NOT EXISTS ${b})
      message(FATAL_ERROR "${name}: ${file} was not written (${a}, ${b})")
    endif()
    execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${a} ${b} RESULT_VARIABLE differ)
    if(differ)
      message(FATAL_ERROR "${name}: ${a} differs from ${b}")
    endif()
  endforeach()
endfunction()

foreach(side installed built)
  run(${side} version ${${side}}/teskmfd /v)
  run(${side} replay ${${side}}/teskmfd shop.txt ${JOURNAL} 0)
  run(${side} mfd_version ${${side}}/mfd --version)
  run(${side} mfd_replay ${${side}}/mfd replay ${JOURNAL} -o shop.txt --log TeskMFD.log)
endforeach()

if(NOT built_version_output MATCHES "TeskMFD versao")
  message(FATAL_ERROR "teskmfd /v printed \"${built_version_output}\"")
endif()
expect_same(version)

file(SIZE ${SCRATCH}/built/replay/shop.txt size)
if(NOT built_replay_status EQUAL 0 OR size LESS 10000)
  message(FATAL_ERROR "The build tree's replay of ${JOURNAL}: exit ${built_replay_status}, "
                      "${size} bytes")
endif()
expect_same(replay shop.txt TeskMFD.log)

if(NOT built_mfd_version_status EQUAL 0 OR
   NOT built_mfd_version_output STREQUAL "mfd (teskmfd) ${VERSION}\n")
  message(FATAL_ERROR "mfd --version: exit ${built_mfd_version_status}, "
                      "\"${built_mfd_version_output}\"")
endif()
expect_same(mfd_version)
expect_same(mfd_replay shop.txt TeskMFD.log)
foreach(file shop.txt TeskMFD.log)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${SCRATCH}/installed/mfd_replay/${file}
                          ${SCRATCH}/installed/replay/${file} RESULT_VARIABLE differ)
  if(differ)
    message(FATAL_ERROR "The installed mfd replay's ${file} differs from the installed teskmfd's")
  endif()
endforeach()
