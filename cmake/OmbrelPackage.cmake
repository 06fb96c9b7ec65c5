# The Debian package, made by CPack from this same build (scripts/package runs it):
#   ombrel_<version>_<arch>.deb with both programs, the guide, the desktop entries, icons and
#   AppStream data under /usr, stripped, and ombrel-dbgsym_<version>_<arch>.ddeb with the debug
#   information that the stripping takes out.
# The dependencies are those dpkg-shlibdeps finds in the programs plus the run-time parts the
# programs load by themselves: the QML modules the scenes import, Qt's platform plugins and SQLite
# driver, libvlc's plugins and ffmpeg for exports.
set(OMBREL_PACKAGE_MAINTAINER "Orvane <packages@orvane.com>" CACHE STRING "Maintainer field of the package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ombrel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${OMBREL_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "recordings and remote control for Orvane network TV tuners")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Ombrel plays, copies and converts the recordings of Orvane network TV tuners
(ATSC 1.0 and 3.0 recorders that share their recordings on the home network):
a library of recordings on this computer, tuners found on the network, their
recordings streamed, downloaded into the library or exported as MP4 files,
deletes with undo and resume where you stopped.

Tarsel draws a tuner's remote control and sends each key to the tuner.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${OMBREL_HOMEPAGE}")
# The dbgsym step strips the programs and keeps their debug information apart.
set(CPACK_STRIP_FILES OFF)
set(CPACK_DEBIAN_DEBUGINFO_PACKAGE ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  "qml6-module-qtquick, qml6-module-qtquick-controls, qml6-module-qtquick-templates, \
qml6-module-qtquick-layouts, qml6-module-qtqml-workerscript, \
qt6-qpa-plugins, libqt6sql6-sqlite, vlc-plugin-base, ffmpeg")
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)

# Debian's own files in /usr/share/doc/ombrel: the machine-readable copyright with the licences
# of the embedded fonts, and the changelog.
set(fonts ${CMAKE_SOURCE_DIR}/qml/fonts)
set(FIRA_LICENSE "")
if(EXISTS ${fonts}/FiraSans-LICENSE_FONT)
  file(READ ${fonts}/FiraSans-LICENSE_FONT text)
  string(REGEX REPLACE "\n$" "" text "${text}")
  string(REGEX REPLACE "\n\n" "\n.\n" text "${text}")
  string(REGEX REPLACE "\n\n" "\n.\n" text "${text}")
  string(REPLACE "\n" "\n " text "${text}")
  set(FIRA_LICENSE " ${text}")
endif()
execute_process(COMMAND date -u -R -d "${OMBREL_RELEASE_DATE} 12:00:00"
  OUTPUT_VARIABLE OMBREL_RELEASE_DATE_RFC2822 OUTPUT_STRIP_TRAILING_WHITESPACE)
set(doc_dir ${CMAKE_BINARY_DIR}/dist/doc)
configure_file(${CMAKE_SOURCE_DIR}/dist/copyright.in ${doc_dir}/copyright @ONLY)
configure_file(${CMAKE_SOURCE_DIR}/dist/changelog.in ${doc_dir}/changelog @ONLY)
add_custom_command(OUTPUT ${doc_dir}/changelog.gz
  COMMAND gzip -9nc ${doc_dir}/changelog > ${doc_dir}/changelog.gz
  DEPENDS ${doc_dir}/changelog VERBATIM)
add_custom_target(ombrel_package_docs ALL DEPENDS ${doc_dir}/changelog.gz)
install(FILES ${doc_dir}/copyright ${doc_dir}/changelog.gz DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/ombrel)

include(CPack)
