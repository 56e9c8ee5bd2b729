# orvanta_add_test(<name> LABEL <subsystem> SOURCES ... LIBS ... [DEFINITIONS ...] [DEPENDS ...]
#                  [QT_APP core|gui|none] [TIMEOUT s] [DISPLAY offscreen|xvfb])
# One gtest executable per subsystem; every test case runs as its own process
# (gtest_discover_tests), and the common test main gives each process its own
# temporary HOME and XDG folders and the offscreen Qt platform. DEFINITIONS
# are the executable's own compile definitions, DEPENDS targets built before
# it (a program the tests start). DISPLAY xvfb runs each test process (and
# the discovery) under its own virtual X display (xvfb-run, 1920 x 1080,
# 24 bits) on the xcb platform instead of offscreen: for screenshots and real
# window-manager-free window geometry. Without ORVANTA_BUILD_TESTS it makes nothing:
# the benchmarks build the test-support libraries only.
include(GoogleTest)
find_package(GTest REQUIRED)

function(orvanta_add_test name)
  if(NOT ORVANTA_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "" "LABEL;QT_APP;TIMEOUT;DISPLAY" "SOURCES;LIBS;DEFINITIONS;DEPENDS" ${ARGN})
  if(NOT T_QT_APP)
    set(T_QT_APP core)
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE orvanta_test_main_${T_QT_APP} ${T_LIBS} GTest::gtest GTest::gmock)
  if(T_DEFINITIONS)
    target_compile_definitions(${name} PRIVATE ${T_DEFINITIONS})
  endif()
  if(T_DEPENDS)
    add_dependencies(${name} ${T_DEPENDS})
  endif()
  set(platform offscreen)
  if(T_DISPLAY STREQUAL "xvfb")
    set(platform xcb)
    orvanta_xvfb_prefix(prefix)
    # The platform rides on the prefix: a list in ENVIRONMENT reaches the
    # discovered tests as its first element only.
    set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR "${prefix};env;QT_QPA_PLATFORM=xcb")
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS "${T_LABEL}" TIMEOUT ${T_TIMEOUT}
               ENVIRONMENT "ORVANTA_TEST_DATA=${PROJECT_SOURCE_DIR}/../shared/data;QT_QPA_PLATFORM=${platform}")
endfunction()

# The command prefix that runs a program under its own virtual X display.
function(orvanta_xvfb_prefix out)
  find_program(ORVANTA_XVFB_RUN xvfb-run REQUIRED)
  set(${out} "${ORVANTA_XVFB_RUN};-a;-s;-screen 0 1920x1080x24 -nolisten tcp" PARENT_SCOPE)
endfunction()
