# Test helpers shared by every layer's tests.
#
# ombrel_add_test(<name> SOURCES ... [LIBS ...] [LABELS ...] [TIMEOUT s] [ENV ...])
# builds a Qt Test program and registers it with ctest. Each test gets its own HOME and XDG folders
# under the build tree, the offscreen platform and a fixed locale and time zone, so no test ever
# touches the user's real settings or depends on the machine's language.

set(OMBREL_TEST_HOMES ${CMAKE_BINARY_DIR}/test-homes)
set(OMBREL_TEST_UNSET "DISPLAY=unset:;WAYLAND_DISPLAY=unset:;XAUTHORITY=unset:")
# A Qt Test skip for something this machine lacks (tests/support/environmentskip.h) shows as
# "Skipped" in ctest's summary, not as "Passed".
set(OMBREL_ENVIRONMENT_SKIP "missing from this machine: ")

# Every test needs its home emptied first; ctest runs this fixture before any test that needs it,
# also when only some tests are picked with -R.
add_test(NAME test_homes_clean
  COMMAND ${CMAKE_COMMAND} -DHOMES=${OMBREL_TEST_HOMES} -P ${CMAKE_CURRENT_LIST_DIR}/CleanTestHomes.cmake)
set_tests_properties(test_homes_clean PROPERTIES FIXTURES_SETUP ombrel_test_homes)

function(ombrel_test_environment out name)
  set(home ${OMBREL_TEST_HOMES}/${name})
  file(MAKE_DIRECTORY ${home}/config ${home}/data ${home}/cache ${home}/runtime ${home}/tmp)
  file(CHMOD ${home}/runtime DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
  set(${out}
    "QT_QPA_PLATFORM=offscreen"
    "LANG=C.UTF-8" "LC_ALL=C.UTF-8" "TZ=UTC"
    "HOME=${home}"
    "XDG_CONFIG_HOME=${home}/config" "XDG_DATA_HOME=${home}/data"
    "XDG_CACHE_HOME=${home}/cache" "XDG_RUNTIME_DIR=${home}/runtime"
    "TMPDIR=${home}/tmp"
    "DBUS_SESSION_BUS_ADDRESS=unix:path=${home}/runtime/no-session-bus"
    "QT_QUICK_CONTROLS_STYLE=Basic"
    "OMBREL_SOURCE_DIR=${CMAKE_SOURCE_DIR}"
    "OMBREL_BIN_DIR=${CMAKE_BINARY_DIR}/bin"
    "PYTHON3=${Python3_EXECUTABLE}"
    PARENT_SCOPE)
endfunction()

function(ombrel_add_test name)
  cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS;LABELS;ENV" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests
    OMBREL_TEST TRUE)
  target_link_libraries(${name} PRIVATE Qt6::Test ombrel_test_support ${T_LIBS})
  add_test(NAME ${name} COMMAND ${name})
  ombrel_test_environment(env ${name})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  if(OMBREL_SANITIZE)
    # Instrumented code runs a few times slower.
    math(EXPR T_TIMEOUT "${T_TIMEOUT} * 3")
  endif()
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "${env};${T_ENV}" TIMEOUT ${T_TIMEOUT} LABELS "${T_LABELS}"
    ENVIRONMENT_MODIFICATION "${OMBREL_TEST_UNSET}"
    SKIP_REGULAR_EXPRESSION "${OMBREL_ENVIRONMENT_SKIP}"
    FIXTURES_REQUIRED ombrel_test_homes)
endfunction()

# ombrel_add_command_test(<name> COMMAND ... [LABELS ...] [TIMEOUT s] [ENV ...])
# registers a test that runs an arbitrary command (Python suites, QML tests, scripts) in the
# same sealed environment.
function(ombrel_add_command_test name)
  cmake_parse_arguments(T "" "TIMEOUT;WORKING_DIRECTORY" "COMMAND;LABELS;ENV" ${ARGN})
  if(NOT T_WORKING_DIRECTORY)
    set(T_WORKING_DIRECTORY ${CMAKE_SOURCE_DIR})
  endif()
  add_test(NAME ${name} COMMAND ${T_COMMAND} WORKING_DIRECTORY ${T_WORKING_DIRECTORY})
  ombrel_test_environment(env ${name})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  if(OMBREL_SANITIZE)
    # Instrumented code runs a few times slower.
    math(EXPR T_TIMEOUT "${T_TIMEOUT} * 3")
  endif()
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "${env};${T_ENV}" TIMEOUT ${T_TIMEOUT} LABELS "${T_LABELS}"
    ENVIRONMENT_MODIFICATION "${OMBREL_TEST_UNSET}"
    SKIP_REGULAR_EXPRESSION "${OMBREL_ENVIRONMENT_SKIP}"
    FIXTURES_REQUIRED ombrel_test_homes)
endfunction()
