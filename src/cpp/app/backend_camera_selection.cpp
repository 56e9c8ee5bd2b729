// Backend: the camera selection dialog's calls. Listing the free cameras
// refreshes the camera layer's device list under the camera system's lock,
// which takes about a second on GigE Vision; connecting refreshes it again.
// Both run on the camera selection queue, so the window never waits for the
// network, and a connection waits for a listing in progress on the queue,
// not on the GUI thread.
//
// Threads: the requests on the GUI thread; the jobs on the queue's thread;
// the listed keys are handed back to the GUI thread before they are emitted.
#include <QDebug>

#include "backend.h"

namespace {
std::string ListingKey(int index) { return "list " + std::to_string(index); }
}  // namespace

void Backend::RequestAvailableCameraSerialNumber(int index) {
  if (!camera_selection_jobs_) camera_selection_jobs_ = std::make_unique<SerialJobQueue>();
  camera_selection_jobs_->Post(
      [this, index] {
        const QStringList keys = GetAvailableCameraSerialNumber(index);
        // Queued to the Backend's own thread; dropped if the Backend is gone.
        QMetaObject::invokeMethod(
            this, [this, index, keys] { emit availableCameraSerialNumberReady(index, keys); },
            Qt::QueuedConnection);
      },
      ListingKey(index));
}

void Backend::ConnectCameraAsync(QString serial_number, int index, bool registering) {
  if (!camera_selection_jobs_) camera_selection_jobs_ = std::make_unique<SerialJobQueue>();
  camera_selection_jobs_->Post([this, serial_number, index, registering] {
    if (!ConnectCamera(serial_number, index, registering)) {
      qCritical().noquote() << "Backend::ConnectCameraAsync error: camera" << index << "not connected to"
                            << serial_number;
    }
  });
}

void Backend::WaitForCameraSelection() {
  if (camera_selection_jobs_) camera_selection_jobs_->WaitUntilIdle();
}
