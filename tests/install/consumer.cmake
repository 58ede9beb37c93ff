# Configures, builds and runs the consumer project (consumer/) in a fresh
# BINARY_DIR: against the package installed under PREFIX (find_package), or
# with TESKMFD_SOURCE_DIR built inside it (add_subdirectory).  Its replay of
# JOURNAL, read into memory, must equal the live print LIVE, and the count
# it prints the documents of LIVE (one "FAB:" footer line each).
#
#   cmake -DCONSUMER_SOURCE=... -DBINARY_DIR=... -DGENERATOR=... -DMAKE_PROGRAM=...
#         -DCXX_COMPILER=... -DBUILD_TYPE=... -DSANITIZE=ON|OFF
#         -DJOURNAL=... -DLIVE=... (-DPREFIX=... | -DTESKMFD_SOURCE_DIR=...)
#         [-DREQUIRES=<program>] -P consumer.cmake
#
# With REQUIRES, the test is skipped when that program is missing (the one
# that unpacked the package).
if(DEFINED REQUIRES)
  find_program(required ${REQUIRES})
  if(NOT required)
    message("SKIPPED: ${REQUIRES} is not installed")
    return()
  endif()
endif()
function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE output
                  ERROR_VARIABLE output)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${what} failed (${status}):\n${output}")
  endif()
  set(output "${output}" PARENT_SCOPE)
endfunction()

if(DEFINED TESKMFD_SOURCE_DIR)
  set(use -DTESKMFD_SOURCE_DIR=${TESKMFD_SOURCE_DIR} -DTESKMFD_SANITIZE=${SANITIZE})
else()
  # Only the package under PREFIX may be found: nothing of the system's.
  set(use -DCMAKE_PREFIX_PATH=${PREFIX} -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF
          -DCMAKE_FIND_USE_SYSTEM_PACKAGE_REGISTRY=OFF)
endif()

file(REMOVE_RECURSE ${BINARY_DIR})
run("Configuring the consumer"
    ${CMAKE_COMMAND} -S ${CONSUMER_SOURCE} -B ${BINARY_DIR} -G ${GENERATOR}
    -DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM} -DCMAKE_CXX_COMPILER=${CXX_COMPILER}
    -DCMAKE_BUILD_TYPE=${BUILD_TYPE} ${use})
if(NOT DEFINED TESKMFD_SOURCE_DIR)
  # The package found is the one under PREFIX.
  file(STRINGS ${BINARY_DIR}/CMakeCache.txt found REGEX "^teskmfd_DIR:")
  string(REGEX REPLACE "^[^=]*=" "" found "${found}")
  file(REAL_PATH ${found} found)
  file(REAL_PATH ${PREFIX} prefix)
  string(FIND "${found}/" "${prefix}/" at)
  if(NOT at EQUAL 0)
    message(FATAL_ERROR "find_package(teskmfd) found ${found}, not the package under ${PREFIX}")
  endif()
endif()
# Only the consumer and what it links: with add_subdirectory, teskmfd's tools
# are configured but not built, which would cost the suite more time than
# the library itself.
run("Building the consumer" ${CMAKE_COMMAND} --build ${BINARY_DIR} --target count_documents -j 8)

run("The consumer" ${BINARY_DIR}/count_documents ${JOURNAL} ${BINARY_DIR}/documents.txt)
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${BINARY_DIR}/documents.txt ${LIVE}
                RESULT_VARIABLE differ)
if(differ)
  message(FATAL_ERROR "The consumer's replay of ${JOURNAL} (${BINARY_DIR}/documents.txt) "
                      "differs from the live print ${LIVE}")
endif()
file(STRINGS ${LIVE} footers REGEX "^FAB:")
list(LENGTH footers documents)
if(NOT output MATCHES "^${documents} documents in [1-9][0-9]* sections\n$")
  message(FATAL_ERROR "The consumer printed \"${output}\"; the live print holds ${documents} "
                      "documents")
endif()
message(STATUS "${output}")
