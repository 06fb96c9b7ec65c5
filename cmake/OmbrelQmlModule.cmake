# ombrel_qml_module_at_qrc(<target> URI <uri> DIR <folder> OUTPUT_DIRECTORY <dir>
#                          [FILES names...] [ASSETS names...] [SINGLETONS names...]
#                          [SOURCES ...] [DEPENDENCIES ...]
#                          [REGISTER_HEADERS headers... REGISTER_INCLUDES dirs...])
# Makes the static library <target> the backing target of the QML module <uri> 1.0, linted and
# its QML compiled ahead of time, with its files served at qrc:/qml/<uri>/<name> (Qt lets only an
# executable drop the module's own folder from the paths). FILES (served by file name, whatever
# their sub-folder of DIR) and ASSETS (served by their path) are relative to DIR. REGISTER_HEADERS
# are headers of classes compiled in a library the target links, registered with the module (see
# ombrel_qml_register_headers). Programs and tests link the library together with its plugin
# (<target>plugin), whose static registration brings in the module's types and files.
# OUTPUT_DIRECTORY ends in <uri>: the lint and the tools look for the module there.
function(ombrel_qml_module_at_qrc target)
  cmake_parse_arguments(M "" "URI;DIR;OUTPUT_DIRECTORY"
    "FILES;ASSETS;SINGLETONS;SOURCES;DEPENDENCIES;REGISTER_HEADERS;REGISTER_INCLUDES" ${ARGN})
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
  # The lint is target <target>_qmllint; CI builds both programs' lint targets and fails on any
  # warning (qml/.qmllint.ini and remote/qml/.qmllint.ini say which count).
  set(deps "")
  if(M_DEPENDENCIES)
    set(deps DEPENDENCIES ${M_DEPENDENCIES})
  endif()
  set(registration "")
  if(M_REGISTER_HEADERS)
    set(registration NO_GENERATE_QMLTYPES)
  endif()
  qt_add_qml_module(${target}
    URI ${M_URI}
    VERSION 1.0
    RESOURCE_PREFIX /qml
    OUTPUT_DIRECTORY ${M_OUTPUT_DIRECTORY}
    QML_FILES ${qml_files}
    RESOURCES ${assets}
    SOURCES ${M_SOURCES}
    ${deps}
    ${registration}
  )
  if(M_REGISTER_HEADERS)
    ombrel_qml_register_headers(${target} HEADERS ${M_REGISTER_HEADERS}
      INCLUDES ${M_REGISTER_INCLUDES})
  endif()
  # The lint finds the module itself in the folder above its output directory.
  get_filename_component(import_dir ${M_OUTPUT_DIRECTORY} DIRECTORY)
  set_property(TARGET ${target} APPEND PROPERTY QT_QML_IMPORT_PATH ${import_dir})
endfunction()

# ombrel_qml_register_headers(<target> HEADERS <header>... INCLUDES <dir>...)
# Registers classes compiled in another library (their moc output lives there) with <target>'s
# QML module, as if the headers were the module's own: moc reads each header once more for its
# type description only (the C++ it writes is not compiled), and the module's type registration
# takes those descriptions next to its own sources'. A class so registered says how it appears in
# QML in its own header (QML_ELEMENT, QML_ANONYMOUS). Call instead of the registration that
# qt_add_qml_module(... NO_GENERATE_QMLTYPES) leaves out.
function(ombrel_qml_register_headers target)
  cmake_parse_arguments(R "" "" "HEADERS;INCLUDES" ${ARGN})
  set(includes "")
  foreach(dir ${R_INCLUDES})
    list(APPEND includes -I${dir})
  endforeach()
  set(jsons "")
  foreach(header ${R_HEADERS})
    get_filename_component(name ${header} NAME_WE)
    set(out ${CMAKE_CURRENT_BINARY_DIR}/registered_headers/moc_${name}.cpp)
    add_custom_command(OUTPUT ${out} ${out}.json
      COMMAND Qt6::moc --output-json ${includes} -o ${out} ${header}
      DEPENDS ${header} Qt6::moc
      COMMENT "Reading the QML type description of ${name}.h"
      VERBATIM)
    list(APPEND jsons ${out}.json)
  endforeach()
  # Qt 6.4 has no public way to hand qt_add_qml_module a class of another library; this is the
  # function qt_add_qml_module itself calls, with the same argument Qt's own modules use.
  _qt_internal_qml_type_registration(${target} MANUAL_MOC_JSON_FILES ${jsons})
endfunction()
