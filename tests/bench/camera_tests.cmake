# Tests of the camera and optics part of the bench.
list(APPEND BENCH_TEST_SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_camera_test.cpp)
list(APPEND BENCH_TEST_LIBS camera)
