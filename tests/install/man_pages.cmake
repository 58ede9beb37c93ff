# Every manual page of MAN_DIR renders without a warning from groff.
#
#   cmake -DMAN_DIR=... -P man_pages.cmake
find_program(GROFF groff)
if(NOT GROFF)
  message("SKIPPED: groff is not installed")
  return()
endif()

file(GLOB pages ${MAN_DIR}/*.1)
if(NOT pages)
  message(FATAL_ERROR "No manual page in ${MAN_DIR}")
endif()
foreach(page IN LISTS pages)
  # A page that only sources another (.so) renders as that one.
  file(STRINGS ${page} first LIMIT_COUNT 1)
  if(first MATCHES "^\\.so (.*)$")
    get_filename_component(target ${CMAKE_MATCH_1} NAME)
    if(NOT EXISTS ${MAN_DIR}/${target})
      message(FATAL_ERROR "${page} sources ${CMAKE_MATCH_1}, which is not there")
    endif()
    continue()
  endif()
  execute_process(COMMAND ${GROFF} -man -Tutf8 -ww -z ${page} RESULT_VARIABLE status
                  OUTPUT_VARIABLE output ERROR_VARIABLE warnings)
  if(NOT status EQUAL 0 OR NOT warnings STREQUAL "")
    message(FATAL_ERROR "${page}: groff exit ${status}:\n${warnings}")
  endif()
endforeach()
