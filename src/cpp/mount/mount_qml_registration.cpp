/*
 * Registers AxisConfig by name for queued calls, and the controller for its enums and properties,
 * not for creation.
 */
#include "mount_qml_registration.h"

#include <QtQml>

#include "mount_controller.h"

void RegisterMountControllerQmlType() {
  qRegisterMetaType<AxisConfig>("AxisConfig");
  qmlRegisterUncreatableType<MountController>(
      "MountController", 1, 0, "MountController",
      "MountController is the application's context object \"mount\"");
}
