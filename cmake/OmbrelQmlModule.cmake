# ombrel_qml_module_at_qrc(<target> URI <uri> DIR <folder> OUTPUT_DIRECTORY <dir>
#                          [FILES names...] [ASSETS names...] [SINGLETONS names...]
#                          [ALIASED path alias ...] [SOURCES ...] [DEPENDENCIES ...])
# Programs get their QML compiled ahead of time; every other target (the tests that load a scene)
# takes the same files as they are, so the suite does not compile the scene once per test.
# Makes <target> the backing target of the QML module <uri> 1.0 with its files served at exactly
# qrc:/qml/<name>: FILES (served by file name, whatever their sub-folder of DIR) and ASSETS
# (served by their path) are relative to DIR, ALIASED pairs put a file from
# elsewhere at qrc:/qml/<alias>. Types and resources register during static initialisation.
# OUTPUT_DIRECTORY keeps the module's build output away from the program file of the same name.
function(ombrel_qml_module_at_qrc target)
  cmake_parse_arguments(M "" "URI;DIR;OUTPUT_DIRECTORY"
    "FILES;ASSETS;SINGLETONS;ALIASED;SOURCES;DEPENDENCIES" ${ARGN})
  set(qml_files "")
  foreach(f ${M_FILES})
    set(p ${M_DIR}/${f})
    # A file in a sub-folder of DIR is served by its name alone: one flat module directory.
    get_filename_component(name ${f} NAME)
    set_source_files_properties(${p} PROPERTIES QT_RESOURCE_ALIAS ${name})
    if(name IN_LIST M_SINGLETONS)
      set_source_files_properties(${p} PROPERTIES QT_QML_SINGLETON_TYPE TRUE)
    endif()
    list(APPEND qml_files ${p})
  endforeach()
  set(assets "")
  foreach(f ${M_ASSETS})
    set(p ${M_DIR}/${f})
    set_source_files_properties(${p} PROPERTIES QT_RESOURCE_ALIAS ${f})
    list(APPEND assets ${p})
  endforeach()
  list(LENGTH M_ALIASED n)
  if(n GREATER 0)
    math(EXPR last "${n} - 1")
    foreach(i RANGE 0 ${last} 2)
      math(EXPR j "${i} + 1")
      list(GET M_ALIASED ${i} p)
      list(GET M_ALIASED ${j} alias)
      set_source_files_properties(${p} PROPERTIES QT_RESOURCE_ALIAS ${alias})
      list(APPEND assets ${p})
    endforeach()
  endif()
  # The programs' modules are linted (target all_qmllint, a CI gate; qml/.qmllint.ini and
  # remote/qml/.qmllint.ini say which warnings count); a test's copy of the same files is not.
  set(cachegen "")
  set(lint "")
  get_target_property(is_test ${target} OMBREL_TEST)
  if(is_test)
    set(cachegen NO_CACHEGEN)
    set(lint NO_LINT)
  endif()
  set(deps "")
  if(M_DEPENDENCIES)
    set(deps DEPENDENCIES ${M_DEPENDENCIES})
  endif()
  qt_add_qml_module(${target}
    URI ${M_URI}
    VERSION 1.0
    RESOURCE_PREFIX /qml
    NO_RESOURCE_TARGET_PATH
    OUTPUT_DIRECTORY ${M_OUTPUT_DIRECTORY}
    QML_FILES ${qml_files}
    RESOURCES ${assets}
    SOURCES ${M_SOURCES}
    ${deps}
    ${cachegen}
    ${lint}
  )
  # The lint finds the module itself in the folder above its output directory.
  get_filename_component(import_dir ${M_OUTPUT_DIRECTORY} DIRECTORY)
  set_property(TARGET ${target} APPEND PROPERTY QT_QML_IMPORT_PATH ${import_dir})
endfunction()

# ombrel_attach_qml_module(<target> <output-dir>)
# Makes <target> the backing target of the scene's module "Ombrel" 1.0: the files and assets of
# qml/, the C++ elements declared in app/qmltypes*.h and the icon at :/app_icon.png. The program
# uses it, and so do the tests that load the scene.
function(ombrel_attach_qml_module target output_dir)
  file(GLOB types CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/app/qmltypes*.h)
  ombrel_qml_module_at_qrc(${target}
    URI Ombrel
    DIR ${OMBREL_QML_DIR}
    OUTPUT_DIRECTORY ${output_dir}
    FILES ${OMBREL_QML_FILES}
    ASSETS ${OMBREL_QML_ASSETS}
    SINGLETONS Theme.qml Glyphs.qml ModalPopups.qml
    SOURCES ${types}
    DEPENDENCIES QtQuick
  )
  qt_add_resources(${target} "${target}_app_icon" PREFIX "/" BASE ${CMAKE_SOURCE_DIR}/app
    FILES ${CMAKE_SOURCE_DIR}/app/app_icon.png)
endfunction()
