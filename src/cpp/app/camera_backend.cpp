/*
 * Turns a backend choice into an open camera layer in two steps: SelectedCameraBackend reduces a
 * setting or environment value to one of two names, and OpenCameraLayer builds the layer for that
 * name.
 */
#include "camera_backend.h"

#include <QDebug>
#include <cstdlib>

#include "aravis_camera_layer.h"

std::string SelectedCameraBackend(const std::string &setting) {
  std::string name = setting;
  if (name.empty()) {
    const char *env = std::getenv("ORVANTA_CAMERA_BACKEND");
    // getenv gives null for an unset variable, and a std::string must not be built from null.
    name = env ? env : "";
  }
  if (name.empty() || name == "bench") return "bench";
  if (name == "gige") return "gige";
  qWarning().noquote() << QString(
                              "SelectedCameraBackend error: unknown camera backend \"%1\", using the bench")
                              .arg(QString::fromStdString(name));
  return "bench";
}

std::shared_ptr<zandel_sdk::CameraLayer> OpenCameraLayer(const std::string &backend,
                                                         const bench::BenchOptions &options) {
  if (backend == "gige") return std::make_shared<zandel_sdk::AravisCameraLayer>();
  return std::make_shared<bench::BenchCameraLayer>(options);
}
