# What an installation holds, and the Debian package made from it.
#
#   PREFIX/bin/                       rondelay numfix plotsvg
#   PREFIX/share/man/man1/            rondelay.1.gz numfix.1.gz plotsvg.1.gz
#   PREFIX/share/doc/polarsuite/      README.md copyright changelog.gz
#                                     docs/ (file-formats.md behaviour.md batches.md
#                                     design.md and the two pictures)
#                                     examples/antenna.dat
#
# The manual pages are installed compressed (gzip -9n: no name, no time, so
# the same page gives the same bytes), as Debian and man-db expect them;
# `man -l` reads them as they are. The target polar_docs makes them.
include(GNUInstallDirs)

set(POLAR_MAN_PAGES rondelay numfix plotsvg)
set(polar_doc_outputs)
foreach(page ${POLAR_MAN_PAGES})
  set(source ${PROJECT_SOURCE_DIR}/docs/man/${page}.1)
  set(packed ${CMAKE_BINARY_DIR}/man/${page}.1.gz)
  add_custom_command(OUTPUT ${packed}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
    COMMAND gzip -9nc ${source} > ${packed}
    DEPENDS ${source} VERBATIM)
  list(APPEND polar_doc_outputs ${packed})
endforeach()
set(changelog_packed ${CMAKE_BINARY_DIR}/man/changelog.gz)
add_custom_command(OUTPUT ${changelog_packed}
  COMMAND gzip -9nc ${PROJECT_SOURCE_DIR}/packaging/changelog > ${changelog_packed}
  DEPENDS ${PROJECT_SOURCE_DIR}/packaging/changelog VERBATIM)
list(APPEND polar_doc_outputs ${changelog_packed})
add_custom_target(polar_docs ALL DEPENDS ${polar_doc_outputs})

# All in the component polarsuite: the package and the tests install that
# component alone, so their lists (install_manifest_polarsuite.txt) never
# replace the list of a `make install` (install_manifest.txt).
install(TARGETS ${POLAR_PROGRAMS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT polarsuite)
foreach(page ${POLAR_MAN_PAGES})
  install(FILES ${CMAKE_BINARY_DIR}/man/${page}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
          COMPONENT polarsuite)
endforeach()
install(FILES README.md packaging/copyright ${changelog_packed}
        DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT polarsuite)
# The documents the README links to keep their place beside it, so that
# every relative link resolves in the installed copy as in the source tree.
install(FILES docs/file-formats.md docs/behaviour.md docs/design.md docs/batches.md docs/antenna_polar.png
              docs/antenna_polar_alt.png
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs COMPONENT polarsuite)
install(FILES examples/antenna.dat DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples COMPONENT polarsuite)

# make package: a .deb for /usr. The shared-library dependencies are worked
# out by dpkg-shlibdeps (package dpkg-dev); the binaries are stripped.
set(CPACK_GENERATOR DEB)
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};${PROJECT_NAME};polarsuite;/")
set(CPACK_PACKAGE_NAME polarsuite)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
set(CPACK_PACKAGE_CONTACT "The rondelay and numfix authors <polarsuite@example.org>")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# plotsvg's PNG texts are drawn in DejaVu Sans (the libraries come from
# the shared-library dependencies).
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-dejavu-core")
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "polar plots from plot files: rondelay, numfix and plotsvg")
# The long description below the summary line (CPack indents its lines).
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
"rondelay converts a plot file (a header, then curves of one value per
line) into a scatter plot file that draws the same curves as a polar
plot, with a polar grid. numfix repairs numbers such as .5 and 7. in a
text data file. plotsvg draws either kind of file as an SVG or PNG
picture or as an HTML page.")
include(CPack)

# make uninstall (or the target uninstall): what install_manifest.txt lists
# (another list with -DMANIFEST=FILE).
configure_file(${PROJECT_SOURCE_DIR}/packaging/uninstall.cmake.in ${CMAKE_BINARY_DIR}/uninstall.cmake @ONLY)
add_custom_target(uninstall COMMAND ${CMAKE_COMMAND} -P ${CMAKE_BINARY_DIR}/uninstall.cmake VERBATIM)
