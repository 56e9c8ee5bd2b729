#pragma once
// Registers MountController with QML as the type "MountController" 1.0 in the
// module of the same name (its enums JogSpeed and AxisStatus become usable
// from QML), and AxisConfig as a metatype. The controller itself is a context
// object owned by the application, so QML cannot create one. Call once on the
// GUI thread before QML is loaded.
void RegisterMountControllerQmlType();
