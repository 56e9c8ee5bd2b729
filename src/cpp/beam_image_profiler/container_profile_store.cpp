/*
 * Puts BeamDataContainer behind the ProfileStore interface by forwarding each call unchanged, with
 * no state of its own.
 */
#include "beam_data_container.h"
#include "profile_store.h"

namespace zandel_sdk {
namespace {
class ContainerProfileStore final : public ProfileStore {
 public:
  bool CreateDataTable(const QString &table) override { return BeamDataContainer::CreateDataTable(table); }
  BeamDataModel *GetDataModel(const QString &table) override {
    return BeamDataContainer::GetDataModel(table);
  }
  bool Insert(std::shared_ptr<MetaImage> result, const QString &table, bool store,
              QSqlError *error) override {
    // Hands on this call's own reference, so result is empty or unspecified afterwards and must
    // not be read here.
    return BeamDataContainer::Insert(std::move(result), table, store, error);
  }
  void DropTable(const QString &table) override { BeamDataContainer::DropTable(table); }
};
}  // namespace

// The class is local to this file, so other code can create one only here; separate stores still
// reach the same BeamDataContainer functions.
std::shared_ptr<ProfileStore> MakeContainerProfileStore() {
  return std::make_shared<ContainerProfileStore>();
}

}  // namespace zandel_sdk
