/*
 * Makes the signal argument types known to Qt at run time, once per process, so queued connections
 * can copy them.
 */
#include "beam_data_metatypes.h"

#include <mutex>

namespace zandel_sdk {

void RegisterBeamDataMetaTypes() {
  static std::once_flag once;
  std::call_once(once, [] {
    // Qt finds a queued argument's type by its spelling in the signal signature, so the short and
    // the qualified name each need an entry.
    qRegisterMetaType<std::shared_ptr<MetaImage>>("std::shared_ptr<MetaImage>");
    qRegisterMetaType<std::shared_ptr<MetaImage>>("std::shared_ptr<zandel_sdk::MetaImage>");
    qRegisterMetaType<EventCondition>("EventCondition");
    qRegisterMetaType<EventCondition>("zandel_sdk::EventCondition");
    qRegisterMetaType<QSqlError>("QSqlError");
  });
}

}  // namespace zandel_sdk
