# cmake --install of the build tree BUILD_DIR into a fresh PREFIX; every file
# of both components must be there.
#
#   cmake -DBUILD_DIR=... -DPREFIX=... -DBINDIR=... (layout.cmake) -P install_tree.cmake
include(${CMAKE_CURRENT_LIST_DIR}/layout.cmake)

file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
                RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed (${status}):\n${output}")
endif()
teskmfd_expect_files(${PREFIX} "The install tree" ${TESKMFD_RUNTIME_FILES}
                     ${TESKMFD_DEVELOPMENT_FILES})

# The manual pages carry the version, filled in.
file(GLOB pages ${PREFIX}/${MANDIR}/man1/*.1)
foreach(page IN LISTS pages)
  file(STRINGS ${page} unfilled REGEX "@[A-Z_]+@")
  if(unfilled)
    message(FATAL_ERROR "${page} has a placeholder left: ${unfilled}")
  endif()
endforeach()
