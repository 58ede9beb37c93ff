# The Debian packages, one per install component (cmake/install.cmake):
#
#   teskmfd          the tools, their manual pages, the documentation and the
#                    bash completion of mfd
#   libteskmfd-dev   the static library, its header and its CMake package
#
# `cmake --build --preset release --target package` (or `cpack --preset
# release`) writes them into the build directory.

set(TESKMFD_PACKAGE_MAINTAINER
    "teskmfd maintainers <maintainers@users.noreply.c-seed-934fbef5.example>"
    CACHE STRING "Maintainer field of the Debian packages")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME teskmfd)
set(CPACK_PACKAGE_VENDOR "teskmfd")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${TESKMFD_PACKAGE_MAINTAINER})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL runtime development)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${TESKMFD_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Each package's description: its summary line, then the text.

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME teskmfd)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION utils)
set(CPACK_COMPONENT_RUNTIME_DESCRIPTION
    "documents of a Brazilian fiscal printer from its electronic journal
teskmfd reads the dump of a Brazilian fiscal printer's (ECF) electronic
journal cartridge (MFD), replays the commands it logged through the
printer's fiscal logic and writes every selected document (coupons,
receipts, reports, readings) as text, as the printer printed it.
.
The package holds teskmfd, mfd (replay, document index, integrity check,
listings and journal writing behind one command line), the journal tools
mfdinspect and mfdwrite, their manual pages, the bash completion of mfd
and the documentation.")

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libteskmfd-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_COMPONENT_DEVELOPMENT_DESCRIPTION
    "library to replay the electronic journal of a Brazilian fiscal printer
The static library behind teskmfd, with its public header
<teskmfd/teskmfd.h>: replay a journal dump, whole or a selection of it,
into a document and a log; walk its sectors and sections; play a journal
script as a printer.
.
find_package(teskmfd) gives the CMake target teskmfd::core.")

# The tools link the C and C++ runtimes dynamically: dpkg-shlibdeps names
# their packages; without it they are declared.
find_program(TESKMFD_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(TESKMFD_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_RUNTIME_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_RUNTIME_PACKAGE_DEPENDS "libc6, libgcc-s1, libstdc++6")
endif()

include(CPack)
