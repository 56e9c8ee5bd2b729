#pragma once
// The event frame folders on disk: each field's save root (the application's
// events folder + "/near/" or "/far/") holds one folder per recorded event,
// named after the profile time in decimal ms.
//
// Removal is guarded: only folders whose names are all digits, only beneath
// the application's events folder, never with an empty root or a filesystem
// root, and never through a symbolic link. Plain file operations; no database
// lock is needed (the event save threads never take it either).
#include <QString>
#include <cstdint>

class EventFolders {
 public:
  EventFolders() = delete;

  // The application's events folder: the database folder + "/events"; empty
  // while the container has no folder (never "/events" of the filesystem).
  static QString EventsFolder();
  // The save root of a field (0 near, 1 far): EventsFolder() + "/near/" or
  // "/far/"; empty while EventsFolder() is.
  static QString FieldRoot(int field);

  // Bytes of all regular files below `folder` (all depths; symbolic links
  // are neither counted nor followed). 0 for an empty name or no folder.
  static int64_t TotalFileBytes(const QString &folder);

  // Removes, with everything inside, every sub-folder of `root` whose name is
  // all digits and whose value lies in [start_ms, end_ms]. Refuses (critical
  // log, -1) an empty root, a filesystem root, an empty `events_folder`, or a
  // root that is not strictly beneath `events_folder` once both are resolved.
  // A root that does not exist removes nothing (0). Returns the number of
  // folders removed.
  static int RemoveInRange(const QString &root, const QString &events_folder, int64_t start_ms,
                           int64_t end_ms);
};
