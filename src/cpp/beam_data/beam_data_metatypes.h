#pragma once
// Qt metatype declarations of the types that travel in queued signals of the
// storage and profiling subsystems. Declared once here (the lowest library that
// emits them); RegisterBeamDataMetaTypes registers them under the names the
// signal signatures use ("std::shared_ptr<MetaImage>", "EventCondition",
// "QSqlError"); the profiler registers "cv::Point2d" ("cv::Mat" is the camera
// system's). Safe to call from any thread, any number of times.
#include <QMetaType>
#include <QSqlError>
#include <memory>
#include <opencv2/core.hpp>

#include "event_condition.h"
#include "meta_image.h"

Q_DECLARE_METATYPE(std::shared_ptr<zandel_sdk::MetaImage>)
Q_DECLARE_METATYPE(zandel_sdk::EventCondition)
Q_DECLARE_METATYPE(QSqlError)
Q_DECLARE_METATYPE(cv::Point2d)

namespace zandel_sdk {
void RegisterBeamDataMetaTypes();
}  // namespace zandel_sdk
