#include "database_page_limit.h"

QString MaxPageCountStatement(quint64 pages) {
  return QStringLiteral("PRAGMA max_page_count = ") + QString::number(pages);
}

bool PendingDatabasePageLimit::SetMaxPageCount(quint64 pages) {
  last_statement_ = MaxPageCountStatement(pages);
  if (pages > 0) pages_ = pages;
  return true;
}

std::optional<quint64> PendingDatabasePageLimit::GetMaxPageCount() { return pages_; }

QString PendingDatabasePageLimit::GetLastStatement() const { return last_statement_; }
