/*
 * Pure arithmetic behind history removal and the size limit: it parses folder times, converts
 * bytes to pages and judges whether room is left.
 */
#include "history_rules.h"

#include <algorithm>
#include <cmath>

namespace zandel_sdk {

std::optional<int64_t> EventFolderTime(const std::string &name) {
  // Eighteen nines still fit in int64_t, so the loop below cannot overflow.
  if (name.empty() || name.size() > 18) return std::nullopt;
  int64_t value = 0;
  for (char c : name) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

std::optional<uint64_t> PagesForBytes(double bytes, int64_t page_size) {
  if (!std::isfinite(bytes) || bytes < 0 || page_size <= 0) return std::nullopt;
  // With 4096-byte pages, 10000 bytes give 2 pages; anything under one page gives 0.
  const double pages = std::floor(bytes / static_cast<double>(page_size));
  // Compared as doubles first: converting a double above the integer range is
  // undefined.
  if (pages >= static_cast<double>(kSqliteMaximumPageCount)) return kSqliteMaximumPageCount;
  return static_cast<uint64_t>(pages);
}

uint64_t DiskReserveBytes(uint64_t wal_file_bytes) {
  return std::max(wal_file_bytes, kWalCheckpointBytes) + kRemovalMarginBytes;
}

bool IsStorageFull(uint64_t page_count, uint64_t freelist_count, uint64_t max_page_count,
                   uint64_t disk_available_bytes, uint64_t disk_reserve_bytes) {
  if (disk_available_bytes < std::max(disk_reserve_bytes, kFullMarginDiskBytes)) return true;
  if (max_page_count == 0) return false;
  // The guard keeps the unsigned subtraction from wrapping when the free count is not below the
  // page count.
  const uint64_t used = freelist_count < page_count ? page_count - freelist_count : 0;
  if (used >= max_page_count) return true;
  // With a limit of 100 pages, 92 used leaves 8 and is not full; 93 used is.
  return max_page_count - used < kFullMarginPages;
}

bool RangesShareTime(int64_t a_start, int64_t a_end, int64_t b_start, int64_t b_end) {
  if (a_start > a_end || b_start > b_end) return false;
  return a_start <= b_end && b_start <= a_end;
}

}  // namespace zandel_sdk
