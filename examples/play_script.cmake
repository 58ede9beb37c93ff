# Build step of an example: plays its journal script with mfdwrite.
#
#   cmake -DMFDWRITE=... -DSCRIPT=... -DJOURNAL=... -DLIVE=... -DMESSAGES=...
#         -P play_script.cmake
#
# Writes the journal dump JOURNAL and the live print LIVE.  MESSAGES receives
# mfdwrite's exit code and what it reported: a command the printer refused
# still leaves a journal behind (exit code 1), so the build goes on and the
# test example.<name>.script shows the refusals.  Only a script or output
# that mfdwrite cannot handle at all (exit code 2) stops the build.
foreach(var MFDWRITE SCRIPT JOURNAL LIVE MESSAGES)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "play_script.cmake: ${var} is not set")
  endif()
endforeach()

execute_process(
  COMMAND ${MFDWRITE} ${SCRIPT} ${JOURNAL} --print ${LIVE}
  RESULT_VARIABLE status
  OUTPUT_VARIABLE output
  ERROR_VARIABLE output)
file(WRITE ${MESSAGES} "exit ${status}\n${output}")
if(NOT status STREQUAL "0")
  message(WARNING "mfdwrite ${SCRIPT}: exit ${status}\n${output}")
  if(NOT status STREQUAL "1")
    file(REMOVE ${JOURNAL} ${LIVE} ${MESSAGES})
    message(FATAL_ERROR "the example journal could not be written")
  endif()
endif()
