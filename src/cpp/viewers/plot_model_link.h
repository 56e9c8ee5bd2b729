#pragma once
// A plot viewer's registration with a BeamDataModel: two reader ids, one for
// the preparation on the pool thread and one for the GUI thread's hovered
// values, so that neither clears the other's busy mark. Replacing the model
// removes both ids from the old model.
//
// Threads: Set and the reads on the GUI thread, the readers on any thread.
// The owner calls Set under its input lock, which its preparation holds while
// it reads the model, so no reading runs on an id being removed. Lock:
// `link_lock_`, held only to change or copy the three values.
#include <QDateTime>
#include <cstdint>
#include <deque>
#include <mutex>

#include "beam_data_model.h"

namespace zandel_sdk {

class PlotModelLink {
 public:
  struct Reader {
    BeamDataModel *model = nullptr;
    int id = -1;
  };
  ~PlotModelLink() = default;

  // Registers with `model` (null: nothing changes); true when it was set.
  bool Set(BeamDataModel *model);
  BeamDataModel *Model() const;
  bool HasModel() const { return Model() != nullptr; }
  // True when a model is set and it is not updating.
  bool Readable() const;
  Reader PrepareReader() const;
  Reader GuiReader() const;

  // Reads for the GUI thread's hover getters through the GUI reader id: the
  // hovered time (HoveredTime's rules; invalid while the model updates), and
  // the x or y of the hovered point of a point series (-1 while the model
  // updates or the index lies outside the series).
  using PointSeries = const std::deque<cv::Point2d> &(BeamDataModel::*)() const;
  QDateTime GuiHoveredTime(int index) const;
  double GuiHoveredCoordinate(PointSeries series, int index, bool y) const;

 private:
  mutable std::mutex link_lock_;
  BeamDataModel *model_ = nullptr;
  int prepare_id_ = -1;
  int gui_id_ = -1;
};

// The hovered time of a plot: invalid without times, the newest for a
// negative index, the epoch beyond the end.
QDateTime HoveredTime(const std::deque<int64_t> &times, int index);

}  // namespace zandel_sdk
