# What `cmake --install` puts under the prefix, in two components:
#
#   runtime      bin/                       the tools
#                share/man/man1/            their manual pages
#                share/doc/teskmfd/         the README and docs/*.md
#                share/bash-completion/completions/mfd
#   development  lib/libteskmfd_<layer>.a   every layer of the library
#                include/teskmfd/           the public header teskmfd.h and
#                                           the one it includes
#                lib/cmake/teskmfd/         the package: find_package(teskmfd)
#                                           gives teskmfd::core
#
# The package (cmake/package.cmake) makes one Debian package of each.

include(CMakePackageConfigHelpers)

set(TESKMFD_TOOLS teskmfd mfd mfdinspect mfdwrite)
install(TARGETS ${TESKMFD_TOOLS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime)

# Manual pages: the version filled in at configure time.
set(TESKMFD_MAN_PAGES teskmfd.1 mfd.1 mfd-write.1 mfdinspect.1)
set(TESKMFD_BUILT_MAN_PAGES)
foreach(page IN LISTS TESKMFD_MAN_PAGES)
  configure_file(${PROJECT_SOURCE_DIR}/docs/man/${page} ${PROJECT_BINARY_DIR}/man/${page} @ONLY)
  list(APPEND TESKMFD_BUILT_MAN_PAGES ${PROJECT_BINARY_DIR}/man/${page})
endforeach()
# mfdwrite is the journal writer of mfd-write(1).
file(WRITE ${PROJECT_BINARY_DIR}/man/mfdwrite.1 ".so man1/mfd-write.1\n")
list(APPEND TESKMFD_BUILT_MAN_PAGES ${PROJECT_BINARY_DIR}/man/mfdwrite.1)
install(FILES ${TESKMFD_BUILT_MAN_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
        COMPONENT runtime)

install(FILES ${PROJECT_SOURCE_DIR}/tools/completion/mfd
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/bash-completion/completions COMPONENT runtime)

file(GLOB TESKMFD_DOCS CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/docs/*.md)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${TESKMFD_DOCS} DESTINATION ${CMAKE_INSTALL_DOCDIR}
        COMPONENT runtime)

# The library: every layer's archive, so that teskmfd::core links whole with
# nothing named but itself.
get_property(TESKMFD_LAYERS GLOBAL PROPERTY TESKMFD_LAYERS)
install(TARGETS ${TESKMFD_LAYERS} EXPORT teskmfdTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/teskmfd DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
        COMPONENT development FILES_MATCHING PATTERN "*.h")

set(TESKMFD_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/teskmfd)
install(EXPORT teskmfdTargets NAMESPACE teskmfd:: DESTINATION ${TESKMFD_CMAKE_DIR}
        COMPONENT development)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/teskmfdConfig.cmake.in
                              ${PROJECT_BINARY_DIR}/teskmfdConfig.cmake
                              INSTALL_DESTINATION ${TESKMFD_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/teskmfdConfigVersion.cmake
                                 VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/teskmfdConfig.cmake
              ${PROJECT_BINARY_DIR}/teskmfdConfigVersion.cmake
        DESTINATION ${TESKMFD_CMAKE_DIR} COMPONENT development)
