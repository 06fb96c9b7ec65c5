# Install layout on Linux: both programs and the user guide in one folder, as the programs expect
# (each finds the other and the guide beside its own executable), with links to the programs on
# the PATH, a desktop entry for each and the icons.
#
#   <prefix>/lib/ombrel/{Ombrel,Tarsel,Ombrel-User-Guide.pdf}
#   <prefix>/bin/{Ombrel,Tarsel} -> ../lib/ombrel/...
#   <prefix>/share/applications/<id>.desktop
#   <prefix>/share/icons/hicolor/{16x16,...,256x256}/apps/<id>.png, scalable/apps/<id>.svg
#   <prefix>/share/metainfo/<id>.metainfo.xml
set(OMBREL_INSTALL_APPDIR ${CMAKE_INSTALL_LIBDIR}/ombrel CACHE STRING
  "Folder (below the prefix) for the programs and the user guide")

set(app_dir_full ${CMAKE_INSTALL_PREFIX}/${OMBREL_INSTALL_APPDIR})
file(RELATIVE_PATH bin_to_app ${CMAKE_INSTALL_FULL_BINDIR} ${app_dir_full})

install(TARGETS Ombrel RUNTIME DESTINATION ${OMBREL_INSTALL_APPDIR})
install(FILES ${OMBREL_USER_GUIDE} DESTINATION ${OMBREL_INSTALL_APPDIR})
# Exports run "ffmpeg/ffmpeg" beside the program: a link to the system's ffmpeg.
if(OMBREL_SYSTEM_FFMPEG)
  install(CODE "
    set(ff_dir \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${OMBREL_INSTALL_APPDIR}/ffmpeg\")
    file(MAKE_DIRECTORY \"\${ff_dir}\")
    file(REMOVE \"\${ff_dir}/ffmpeg\")
    # Relative when the prefix holds ffmpeg too (a package under /usr), so the link stays right
    # wherever the tree is unpacked; absolute otherwise.
    set(ff_target \"${OMBREL_SYSTEM_FFMPEG}\")
    string(FIND \"\${ff_target}\" \"\${CMAKE_INSTALL_PREFIX}/\" at)
    if(at EQUAL 0)
      file(RELATIVE_PATH ff_target \"\${CMAKE_INSTALL_PREFIX}/${OMBREL_INSTALL_APPDIR}/ffmpeg\" \"\${ff_target}\")
    endif()
    file(CREATE_LINK \"\${ff_target}\" \"\${ff_dir}/ffmpeg\" SYMBOLIC)
    message(STATUS \"Linking: \${ff_dir}/ffmpeg\")")
endif()
set(programs Ombrel)
if(TARGET Tarsel)
  install(TARGETS Tarsel RUNTIME DESTINATION ${OMBREL_INSTALL_APPDIR})
  list(APPEND programs Tarsel)
endif()
foreach(p ${programs})
  # The prefix is read when installing, so `cmake --install --prefix X` puts the links under X.
  install(CODE "
    set(link_dir \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
    file(MAKE_DIRECTORY \"\${link_dir}\")
    file(REMOVE \"\${link_dir}/${p}\")
    file(CREATE_LINK \"${bin_to_app}/${p}\" \"\${link_dir}/${p}\" SYMBOLIC)
    message(STATUS \"Linking: \${link_dir}/${p}\")")
endforeach()

# Desktop entries, icons and AppStream data are named by each program's id, the same id the
# programs give Qt as their desktop file name. The entries start the programs through the PATH.
set(OMBREL_HOMEPAGE "https://orvane.com/ombrel" CACHE STRING "Project home page named in the AppStream data")
set(OMBREL_SCREENSHOT_URL "${OMBREL_HOMEPAGE}/screenshots" CACHE STRING
  "Where the pictures of dist/screenshots are published, for the AppStream data")
set(OMBREL_RELEASE_DATE 2026-12-26)
set(ids ${OMBREL_APP_ID})
set(icon_sources ${CMAKE_SOURCE_DIR}/app/app_icon.svg)
if(TARGET Tarsel)
  list(APPEND ids ${TARSEL_APP_ID})
  list(APPEND icon_sources ${CMAKE_SOURCE_DIR}/remote/tarsel_icon.svg)
endif()
# Each program's icon: its SVG drawing as the scalable icon, and PNG files drawn from it at the
# sizes desktops look for, with a transparent background.
find_program(OMBREL_RSVG_CONVERT rsvg-convert)
if(NOT OMBREL_RSVG_CONVERT)
  message(WARNING "rsvg-convert is missing (scripts/setup installs it): only the scalable icons are installed")
endif()
set(icon_files "")
foreach(id svg IN ZIP_LISTS ids icon_sources)
  install(FILES ${svg} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps RENAME ${id}.svg)
  if(OMBREL_RSVG_CONVERT)
    foreach(size 16 22 24 32 48 64 128 256)
      set(png ${CMAKE_BINARY_DIR}/dist/icons/${size}x${size}/${id}.png)
      add_custom_command(OUTPUT ${png}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/dist/icons/${size}x${size}
        COMMAND ${OMBREL_RSVG_CONVERT} -w ${size} -h ${size} -o ${png} ${svg}
        DEPENDS ${svg} VERBATIM)
      list(APPEND icon_files ${png})
      install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
    endforeach()
  endif()
endforeach()
add_custom_target(ombrel_icons ALL DEPENDS ${icon_files})
foreach(id ${ids})
  install(FILES ${CMAKE_SOURCE_DIR}/dist/${id}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  configure_file(${CMAKE_SOURCE_DIR}/dist/${id}.metainfo.xml.in ${CMAKE_BINARY_DIR}/dist/${id}.metainfo.xml @ONLY)
  install(FILES ${CMAKE_BINARY_DIR}/dist/${id}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
endforeach()

# Manual pages for the two commands on the PATH, compressed as Debian keeps them.
set(man_pages "")
foreach(p ${programs})
  set(page ${CMAKE_BINARY_DIR}/dist/man/${p}.1.gz)
  add_custom_command(OUTPUT ${page}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/dist/man
    COMMAND gzip -9nc ${CMAKE_SOURCE_DIR}/dist/man/${p}.1 > ${page}
    DEPENDS ${CMAKE_SOURCE_DIR}/dist/man/${p}.1 VERBATIM)
  list(APPEND man_pages ${page})
endforeach()
add_custom_target(ombrel_man_pages ALL DEPENDS ${man_pages})
install(FILES ${man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
