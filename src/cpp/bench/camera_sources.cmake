# Camera and optics part of the bench: the optics model, the frame renderer,
# the simulated cameras' node state and the bench camera layer backend.
list(APPEND BENCH_SOURCES
  ${CMAKE_CURRENT_SOURCE_DIR}/bench_clock.h ${CMAKE_CURRENT_SOURCE_DIR}/bench_clock.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/optics_model.h ${CMAKE_CURRENT_SOURCE_DIR}/optics_model.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/bench_plant.h ${CMAKE_CURRENT_SOURCE_DIR}/bench_plant.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/bench_camera_renderer.h ${CMAKE_CURRENT_SOURCE_DIR}/bench_camera_renderer.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/bench_camera_node_map.h ${CMAKE_CURRENT_SOURCE_DIR}/bench_camera_node_map.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/bench_camera_layer.h ${CMAKE_CURRENT_SOURCE_DIR}/bench_camera_layer.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/bench_camera_backend.h ${CMAKE_CURRENT_SOURCE_DIR}/bench_camera_backend.cpp
)
list(APPEND BENCH_LIBS camera Qt5::Core)
