#pragma once
// The one declaration of the camera layer's frame metadata as a Qt metatype
// (frameGrabbed carries it). Registered by CameraSystem's constructor under
// the name "zandel_sdk::CameraLayerFrameMetadata".
#include <QMetaType>

#include "camera_layer.h"

Q_DECLARE_METATYPE(zandel_sdk::CameraLayerFrameMetadata)
