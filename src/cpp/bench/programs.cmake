# The mount emulator program: prints the path of its pseudo-terminal, so the
# application can be pointed at it by hand.
add_executable(mount_emulator ${CMAKE_CURRENT_SOURCE_DIR}/mount_emulator_main.cpp)
target_link_libraries(mount_emulator PRIVATE bench)
