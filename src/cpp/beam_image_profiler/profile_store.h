#pragma once
// Where a profiler's completed profiles go: the table's live model and its
// database rows. The application uses the process-wide container
// (ContainerProfileStore); tests may give their own.
#include <QSqlError>
#include <QString>
#include <memory>

#include "meta_image.h"

namespace zandel_sdk {
class BeamDataModel;

class ProfileStore {
 public:
  virtual ~ProfileStore() = default;
  // Creates or opens the table; false when that failed. GUI thread.
  virtual bool CreateDataTable(const QString &table) = 0;
  // The table's live model, or null when the file has no such table. GUI thread.
  virtual BeamDataModel *GetDataModel(const QString &table) = 0;
  // Appends to the table's model and, with `store`, inserts the row.
  // Acquisition thread; false fills `error`.
  virtual bool Insert(std::shared_ptr<MetaImage> result, const QString &table, bool store,
                      QSqlError *error) = 0;
  // Drops the table and deletes its model. GUI thread.
  virtual void DropTable(const QString &table) = 0;
};

// The store of the application: BeamDataContainer.
std::shared_ptr<ProfileStore> MakeContainerProfileStore();

}  // namespace zandel_sdk
