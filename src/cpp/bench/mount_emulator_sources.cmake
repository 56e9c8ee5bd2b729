# The mount emulator: the motion controller's side of the serial protocol on a
# pseudo-terminal. Plain C++ and POSIX; it shares no code with the mount library.
list(APPEND BENCH_SOURCES
  ${CMAKE_CURRENT_SOURCE_DIR}/mount_emulator_core.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/mount_emulator.cpp
)
list(APPEND BENCH_LIBS Threads::Threads)
