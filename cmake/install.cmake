# Installing Ostrana as a desktop program (cmake --install, DESTDIR honoured) and the Debian
# package made from that installation (cpack -G DEB).
#
#   bin/ostrana, bin/ostrana-cli
#   share/ostrana/Ostrana.html, Ostrana_en.html      the help documents (Japanese, English)
#   share/applications/io.github.ostrana.Ostrana.desktop
#   share/metainfo/io.github.ostrana.Ostrana.metainfo.xml
#   share/icons/hicolor/NxN/apps/io.github.ostrana.Ostrana.png
#   share/man/man1/ostrana.1.gz, ostrana-cli.1.gz
#   share/doc/ostrana/copyright, changelog.gz
include(GNUInstallDirs)

set(OSTRANA_APP_ID io.github.ostrana.Ostrana)
set(OSTRANA_PACKAGING_DIR ${CMAKE_SOURCE_DIR}/packaging)

# The help command looks for the document next to the program, then here (relative to bin/).
set(OSTRANA_HELP_INSTALL_DIR ${CMAKE_INSTALL_DATADIR}/ostrana)
file(RELATIVE_PATH OSTRANA_HELP_RELATIVE_DIR
  ${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR} ${CMAKE_INSTALL_PREFIX}/${OSTRANA_HELP_INSTALL_DIR})
target_compile_definitions(ostrana_ui PRIVATE OSTRANA_HELP_INSTALL_DIR="${OSTRANA_HELP_RELATIVE_DIR}")

install(TARGETS ostrana ostrana-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${OSTRANA_HELP_SOURCE} ${OSTRANA_HELP_EN_SOURCE} DESTINATION ${OSTRANA_HELP_INSTALL_DIR})
install(FILES ${OSTRANA_PACKAGING_DIR}/${OSTRANA_APP_ID}.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${OSTRANA_PACKAGING_DIR}/${OSTRANA_APP_ID}.metainfo.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# The theme icons are drawn by the program's own icon code, at build time.
set(OSTRANA_ICON_SIZES 16 22 24 32 48 64 128 256)
set(OSTRANA_ICON_DIR ${CMAKE_BINARY_DIR}/icons/hicolor)
add_executable(ostrana_make_icons ${CMAKE_SOURCE_DIR}/tools/make_icons.cpp ${CMAKE_SOURCE_DIR}/src/res/icons.cpp)
target_include_directories(ostrana_make_icons PRIVATE ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(ostrana_make_icons PRIVATE Qt6::Gui)
set(OSTRANA_ICON_FILES)
foreach(size ${OSTRANA_ICON_SIZES})
  list(APPEND OSTRANA_ICON_FILES ${OSTRANA_ICON_DIR}/${size}x${size}/apps/${OSTRANA_APP_ID}.png)
endforeach()
# Leak checking is off for this one run: a sanitizer build must not fail on Qt's start-up allocations.
add_custom_command(OUTPUT ${OSTRANA_ICON_FILES}
  COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0
          $<TARGET_FILE:ostrana_make_icons> ${OSTRANA_ICON_DIR} ${OSTRANA_APP_ID} ${OSTRANA_ICON_SIZES}
  DEPENDS ostrana_make_icons
  COMMENT "Drawing the theme icons")
add_custom_target(ostrana_icons ALL DEPENDS ${OSTRANA_ICON_FILES})
install(DIRECTORY ${OSTRANA_ICON_DIR} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)

# Manual pages, compressed as Debian installs them (gzip -9n: no name or time stamp inside).
find_program(OSTRANA_GZIP gzip)
set(OSTRANA_MAN_PAGES ostrana.1 ostrana-cli.1)
set(OSTRANA_MAN_OUTPUTS)
foreach(page ${OSTRANA_MAN_PAGES})
  set(source ${OSTRANA_PACKAGING_DIR}/man/${page})
  if(OSTRANA_GZIP)
    set(output ${CMAKE_BINARY_DIR}/man/${page}.gz)
    add_custom_command(OUTPUT ${output}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
      COMMAND ${OSTRANA_GZIP} -9nc ${source} > ${output}
      DEPENDS ${source}
      VERBATIM)
    list(APPEND OSTRANA_MAN_OUTPUTS ${output})
  else()
    list(APPEND OSTRANA_MAN_OUTPUTS ${source})
  endif()
endforeach()
add_custom_target(ostrana_man ALL DEPENDS ${OSTRANA_MAN_OUTPUTS})
install(FILES ${OSTRANA_MAN_OUTPUTS} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The package's copyright file and changelog, where Debian keeps them; the changelog compressed
# as the manual pages are.
set(OSTRANA_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/ostrana)
install(FILES ${OSTRANA_PACKAGING_DIR}/copyright DESTINATION ${OSTRANA_DOC_DIR})
if(OSTRANA_GZIP)
  set(OSTRANA_CHANGELOG ${CMAKE_BINARY_DIR}/changelog.gz)
  add_custom_command(OUTPUT ${OSTRANA_CHANGELOG}
    COMMAND ${OSTRANA_GZIP} -9nc ${OSTRANA_PACKAGING_DIR}/changelog > ${OSTRANA_CHANGELOG}
    DEPENDS ${OSTRANA_PACKAGING_DIR}/changelog
    VERBATIM)
else()
  set(OSTRANA_CHANGELOG ${OSTRANA_PACKAGING_DIR}/changelog)
endif()
add_custom_target(ostrana_changelog ALL DEPENDS ${OSTRANA_CHANGELOG})
install(FILES ${OSTRANA_CHANGELOG} DESTINATION ${OSTRANA_DOC_DIR})

# Everything installed is built with the window program, so that the install and the package
# work after a build of the two programs alone (scripts/run).
add_dependencies(ostrana ostrana_icons ostrana_man ostrana_changelog)

# The Debian package. Its Depends come from the binaries (dpkg-shlibdeps); the desktop database,
# icon cache and man database are refreshed by the triggers of desktop-file-utils,
# hicolor-icon-theme and man-db, so the package needs no maintainer scripts.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ostrana)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Ostrana developers")
set(OSTRANA_PACKAGE_MAINTAINER "The Ostrana developers <ostrana@users.noreply.github.com>" CACHE STRING
  "The Maintainer field of the Debian package")
# A tree configured with the earlier default, an address on localhost, takes the new one.
if(OSTRANA_PACKAGE_MAINTAINER STREQUAL "The Ostrana developers <ostrana@localhost>")
  set(OSTRANA_PACKAGE_MAINTAINER "The Ostrana developers <ostrana@users.noreply.github.com>" CACHE STRING
    "The Maintainer field of the Debian package" FORCE)
endif()
set(CPACK_PACKAGE_CONTACT "${OSTRANA_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "count and measure cells in microscope images")
# Lines of at most 80 characters, as Debian wants them.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "Ostrana counts and measures cells in microscope images: click each cell, or\n"
  "pick a stain colour once and let it find every cell of that colour. It\n"
  "records each cell's size, mean grey value and position, shows a size\n"
  "histogram and the share of the image the cells cover, and copies the results\n"
  "as tab-separated text for a spreadsheet. The window program speaks Japanese\n"
  "or English.\n"
  "ostrana-cli runs the same count over many images from a script.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# libzip is loaded by its soname when a RoiSet is read or written, so no binary names it: its
# package is named here (libzip.so.4 is libzip4's), and dpkg-shlibdeps adds the rest.
string(REGEX REPLACE "^libzip\\.so\\.([0-9]+)$" "libzip\\1" OSTRANA_LIBZIP_PACKAGE "${OSTRANA_LIBZIP_SONAME}")
set(CPACK_DEBIAN_PACKAGE_DEPENDS "${OSTRANA_LIBZIP_PACKAGE}")
# libtiff, libpng and libjpeg are loaded by their sonames as well, when a file of their format is
# first read or written: their packages are the ones that hold the libraries' files.
foreach(file ${OSTRANA_TIFF_FILE} ${OSTRANA_PNG_FILE} ${OSTRANA_JPEG_FILE})
  get_filename_component(real "${file}" REALPATH)
  execute_process(COMMAND dpkg-query -S "${real}" OUTPUT_VARIABLE owner ERROR_QUIET RESULT_VARIABLE failed
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(failed OR NOT owner MATCHES "^([^:, ]+)[:]")
    message(WARNING "no Debian package holds ${real}: the package will not depend on it")
  else()
    string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS ", ${CMAKE_MATCH_1}")
  endif()
endforeach()
# The Japanese texts need a CJK font, the region numbers an Arial-compatible one, Qt's own
# dialogs in Japanese Qt's translations. The Python module needs Python and NumPy.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-noto-cjk, fonts-liberation, qt6-translations-l10n, python3, python3-numpy")
include(CPack)
