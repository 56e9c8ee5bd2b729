#pragma once
// Records the value signals of a LucidCamera in order, as "name(args)".
#include <QObject>
#include <QStringList>
#include <mutex>

#include "lucid_camera.h"

namespace camera_test {

class SignalRecorder {
 public:
  explicit SignalRecorder(zandel_sdk::LucidCamera &camera);
  QStringList Events() const;
  int Count(const QString &prefix) const;
  void Clear();

 private:
  void Add(const QString &e);
  QObject context_;
  mutable std::mutex lock_;
  QStringList events_;
};

}  // namespace camera_test
