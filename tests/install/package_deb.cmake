# Builds the Debian packages of BUILD_DIR with cpack into DEB_DIR and unpacks
# each into the scratch root ROOT (dpkg-deb -x: nothing is installed on the
# system).  Checks their control fields and that each holds its component's
# files under /usr.
#
#   cmake -DBUILD_DIR=... -DDEB_DIR=... -DROOT=... -DVERSION=... -DBINDIR=... (layout.cmake)
#         -P package_deb.cmake
include(${CMAKE_CURRENT_LIST_DIR}/layout.cmake)

find_program(DPKG_DEB dpkg-deb)
if(NOT DPKG_DEB)
  message("SKIPPED: dpkg-deb is not installed")
  return()
endif()

function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE output
                  ERROR_VARIABLE errors)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${what} failed (${status}):\n${output}${errors}")
  endif()
  set(output "${output}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE ${DEB_DIR})
get_filename_component(cmake_bin ${CMAKE_COMMAND} DIRECTORY)
find_program(CPACK cpack HINTS ${cmake_bin} NO_DEFAULT_PATH)
run("cpack" ${CPACK} --config ${BUILD_DIR}/CPackConfig.cmake -G DEB -B ${DEB_DIR})

# name: its files and what its control fields must say.
set(packages teskmfd libteskmfd-dev)
set(teskmfd_files ${TESKMFD_RUNTIME_FILES})
set(teskmfd_fields "Section: utils" "Depends: [^\n]*libc6" "Depends: [^\n]*libstdc\\+\\+6")
set(libteskmfd-dev_files ${TESKMFD_DEVELOPMENT_FILES})
set(libteskmfd-dev_fields "Section: libdevel")

foreach(package IN LISTS packages)
  file(GLOB deb ${DEB_DIR}/${package}_${VERSION}_*.deb)
  list(LENGTH deb found)
  if(NOT found EQUAL 1)
    file(GLOB debs ${DEB_DIR}/*.deb)
    message(FATAL_ERROR "No single ${package}_${VERSION}_*.deb in ${DEB_DIR}: ${debs}")
  endif()

  run("dpkg-deb -f ${deb}" ${DPKG_DEB} -f ${deb})
  set(fields "${output}")
  foreach(field "Package: ${package}\n" "Version: ${VERSION}\n" "Maintainer: [^\n]+<[^\n]+>"
                "Description: [^\n]+\n [^\n]+" ${${package}_fields})
    if(NOT fields MATCHES "(^|\n)${field}")
      message(FATAL_ERROR "${deb}: no field matching \"${field}\" in:\n${fields}")
    endif()
  endforeach()

  # Every file lies under /usr.
  run("dpkg-deb -c ${deb}" ${DPKG_DEB} -c ${deb})
  string(REGEX MATCHALL "\\./[^\n]*" paths "${output}")
  foreach(path IN LISTS paths)
    if(NOT path MATCHES "^\\./(usr/.*)?$")
      message(FATAL_ERROR "${deb} installs ${path}, outside /usr")
    endif()
  endforeach()

  run("dpkg-deb -x ${deb}" ${DPKG_DEB} -x ${deb} ${ROOT})
  teskmfd_expect_files(${ROOT}/usr "${package}" ${${package}_files})
endforeach()
