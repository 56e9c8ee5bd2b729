# Tests of the mount emulator (its controller state machine and its terminal).
list(APPEND BENCH_TEST_SOURCES
  ${CMAKE_CURRENT_SOURCE_DIR}/mount_emulator_core_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/mount_emulator_test.cpp
)
