#pragma once
// Choosing the camera backend: the simulated bench (the default) or GigE
// Vision. The choice comes from a setting or from the environment variable
// ORVANTA_CAMERA_BACKEND ("bench" | "gige"), never from the command line.
#include <memory>
#include <string>

#include "bench_camera_layer.h"
#include "camera_system.h"

// "bench" or "gige": the setting when it is not empty, else
// ORVANTA_CAMERA_BACKEND, else "bench". An unknown name gives "bench" and a warning.
std::string SelectedCameraBackend(const std::string &setting = {});

// Opens the layer of a backend: a BenchCameraLayer built from options for
// "bench", an AravisCameraLayer for "gige". For CameraSystem's opener:
//   CameraSystem system([&] { return OpenCameraLayer(name, options); });
// The application keeps a bench layer (std::dynamic_pointer_cast) to plug in
// the mount emulator's counters with SetCounterSource.
std::shared_ptr<zandel_sdk::CameraLayer> OpenCameraLayer(const std::string &backend,
                                                         const bench::BenchOptions &options = {});
