/*
 * Ties a plot to one data model through two reader ids, one for preparation and one for the GUI.
 * Set swaps model and ids, and the hover getters take the GUI pair and read through a
 * BeamDataReaderGuard. link_lock_ covers just the three members and is released before the model
 * is called.
 */
#include "plot_model_link.h"

namespace zandel_sdk {

bool PlotModelLink::Set(BeamDataModel *model) {
  // A null model leaves the current link and its registrations as they are.
  if (!model) return false;
  BeamDataModel *old = nullptr;
  int old_prepare = -1;
  int old_gui = -1;
  {
    std::lock_guard<std::mutex> lock(link_lock_);
    old = model_;
    old_prepare = prepare_id_;
    old_gui = gui_id_;
  }
  // Unregistering wakes a writer that waits for these ids.
  if (old) {
    old->UnregisterReader(old_prepare);
    old->UnregisterReader(old_gui);
  }
  const int prepare_id = model->RegisterReader();
  const int gui_id = model->RegisterReader();
  std::lock_guard<std::mutex> lock(link_lock_);
  model_ = model;
  prepare_id_ = prepare_id;
  gui_id_ = gui_id;
  return true;
}

BeamDataModel *PlotModelLink::Model() const {
  std::lock_guard<std::mutex> lock(link_lock_);
  return model_;
}

bool PlotModelLink::Readable() const {
  BeamDataModel *model = Model();
  return model && !model->IsUpdating();
}

PlotModelLink::Reader PlotModelLink::PrepareReader() const {
  std::lock_guard<std::mutex> lock(link_lock_);
  // Model and id are copied under one lock, so an id is not paired with another model's pointer.
  return Reader{model_, prepare_id_};
}

PlotModelLink::Reader PlotModelLink::GuiReader() const {
  std::lock_guard<std::mutex> lock(link_lock_);
  return Reader{model_, gui_id_};
}

QDateTime PlotModelLink::GuiHoveredTime(int index) const {
  const Reader r = GuiReader();
  BeamDataReaderGuard guard(r.model, r.id);
  if (!guard.CanRead()) return QDateTime();
  return HoveredTime(r.model->GetStoredTime(), index);
}

double PlotModelLink::GuiHoveredCoordinate(PointSeries series, int index, bool y) const {
  const Reader r = GuiReader();
  BeamDataReaderGuard guard(r.model, r.id);
  if (!guard.CanRead()) return -1.0;
  // The series is used only while `guard` is in scope. -1.0 answers both a refused read and an
  // index out of range.
  const std::deque<cv::Point2d> &points = (r.model->*series)();
  if (index < 0 || index >= static_cast<int>(points.size())) return -1.0;
  return y ? points[index].y : points[index].x;
}

QDateTime HoveredTime(const std::deque<int64_t> &times, int index) {
  if (times.empty()) return QDateTime();
  // A negative index means no hovered point and gives the last stored time. With times 1000 and
  // 2000, -1 gives 2000 and 2 gives the epoch, while an empty series gives an invalid QDateTime.
  if (index < 0) return QDateTime::fromMSecsSinceEpoch(times.back());
  if (index < static_cast<int>(times.size())) return QDateTime::fromMSecsSinceEpoch(times[index]);
  return QDateTime::fromMSecsSinceEpoch(0);
}

}  // namespace zandel_sdk
