/*
 * Builds the limit statement as text and passes reads and writes of the limit straight on to
 * BeamDataContainer, keeping no state of its own.
 */
#include "database_page_limit.h"

#include "beam_data_container.h"

QString MaxPageCountStatement(quint64 pages) {
  return QStringLiteral("PRAGMA max_page_count = ") + QString::number(pages);
}

bool ContainerDatabasePageLimit::SetMaxPageCount(quint64 pages) {
  return BeamDataContainer::SetMaximumPageCount(pages);
}

std::optional<quint64> ContainerDatabasePageLimit::GetMaxPageCount() {
  const uint64_t pages = BeamDataContainer::GetMaximumPageCount();
  if (pages == 0) return std::nullopt;
  return static_cast<quint64>(pages);
}
