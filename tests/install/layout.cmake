# The files the install rules put under a prefix, relative to it, by
# component: TESKMFD_RUNTIME_FILES and TESKMFD_DEVELOPMENT_FILES.  Needs
# BINDIR, LIBDIR, INCLUDEDIR, MANDIR, DOCDIR and DATAROOTDIR as
# GNUInstallDirs gives them, and LAYERS.
set(TESKMFD_RUNTIME_FILES
  ${BINDIR}/teskmfd ${BINDIR}/mfd ${BINDIR}/mfdinspect ${BINDIR}/mfdwrite
  ${MANDIR}/man1/teskmfd.1 ${MANDIR}/man1/mfd.1 ${MANDIR}/man1/mfd-write.1
  ${MANDIR}/man1/mfdwrite.1 ${MANDIR}/man1/mfdinspect.1
  ${DATAROOTDIR}/bash-completion/completions/mfd
  ${DOCDIR}/README.md ${DOCDIR}/architecture.md ${DOCDIR}/journal-format.md
  ${DOCDIR}/journal-script.md ${DOCDIR}/mfd.md ${DOCDIR}/documents-json.md)

set(TESKMFD_DEVELOPMENT_FILES
  ${INCLUDEDIR}/teskmfd/teskmfd.h ${INCLUDEDIR}/teskmfd/damage_kind.h
  ${LIBDIR}/cmake/teskmfd/teskmfdConfig.cmake
  ${LIBDIR}/cmake/teskmfd/teskmfdConfigVersion.cmake
  ${LIBDIR}/cmake/teskmfd/teskmfdTargets.cmake)
# Every layer's archive (LAYERS: the targets, comma-separated).
string(REPLACE "," ";" layers "${LAYERS}")
if(NOT layers)
  message(FATAL_ERROR "layout.cmake: LAYERS is not set")
endif()
foreach(layer IN LISTS layers)
  list(APPEND TESKMFD_DEVELOPMENT_FILES ${LIBDIR}/lib${layer}.a)
endforeach()

# Fails naming every file of `files` missing under `root`.
function(teskmfd_expect_files root what)
  set(missing)
  foreach(file IN LISTS ARGN)
    if(NOT EXISTS ${root}/${file})
      list(APPEND missing ${file})
    endif()
  endforeach()
  if(missing)
    list(JOIN missing "\n  " missing)
    message(FATAL_ERROR "${what} lacks, under ${root}:\n  ${missing}")
  endif()
endfunction()
