# ombrel_attach_qml_module(<target> <output-dir>)
# Makes <target> the backing target of the QML module "Ombrel" 1.0: the scene's files and assets
# from qml/ served at exactly qrc:/qml/<file>, the C++ elements declared in app/qmltypes*.h and the
# icon at :/app_icon.png, all registered during static initialisation. The program uses it, and so
# do the tests that load the scene. <output-dir> keeps the module's build output away from the
# program file of the same name in bin/.
function(ombrel_attach_qml_module target output_dir)
  set(qml_files "")
  foreach(f ${OMBREL_QML_FILES})
    set(p ${OMBREL_QML_DIR}/${f})
    set_source_files_properties(${p} PROPERTIES QT_RESOURCE_ALIAS ${f})
    if(f MATCHES "^(Theme|Glyphs)\\.qml$")
      set_source_files_properties(${p} PROPERTIES QT_QML_SINGLETON_TYPE TRUE)
    endif()
    list(APPEND qml_files ${p})
  endforeach()
  set(qml_assets "")
  foreach(f ${OMBREL_QML_ASSETS})
    set(p ${OMBREL_QML_DIR}/${f})
    set_source_files_properties(${p} PROPERTIES QT_RESOURCE_ALIAS ${f})
    list(APPEND qml_assets ${p})
  endforeach()
  file(GLOB types CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/app/qmltypes*.h)
  qt_add_qml_module(${target}
    URI Ombrel
    VERSION 1.0
    RESOURCE_PREFIX /qml
    NO_RESOURCE_TARGET_PATH
    OUTPUT_DIRECTORY ${output_dir}
    QML_FILES ${qml_files}
    RESOURCES ${qml_assets}
    SOURCES ${types}
    NO_LINT
  )
  qt_add_resources(${target} "${target}_app_icon" PREFIX "/" BASE ${CMAKE_SOURCE_DIR}/app
    FILES ${CMAKE_SOURCE_DIR}/app/app_icon.png)
endfunction()
