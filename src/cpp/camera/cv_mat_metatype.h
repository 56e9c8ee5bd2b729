#pragma once
// The one declaration of cv::Mat as a Qt metatype (frameGrabbed carries it);
// include this instead of declaring it again. Registered by CameraSystem's
// constructor under the name "cv::Mat".
#include <QMetaType>
#include <opencv2/core/mat.hpp>

Q_DECLARE_METATYPE(cv::Mat)
