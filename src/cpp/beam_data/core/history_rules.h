#pragma once
// The rules of history removal and of the size limit as plain values: event
// folder names, the page count of a size in bytes, whether the file counts as
// full, and whether two time ranges share a moment.
#include <cstdint>
#include <optional>
#include <string>

namespace zandel_sdk {

// The largest page limit SQLite accepts for "PRAGMA max_page_count"
// (0xfffffffe; larger values are clamped by SQLite itself).
constexpr uint64_t kSqliteMaximumPageCount = 4294967294ULL;

// Room (in pages) that one profile insert may need: a leaf split at every
// level of the table's tree, a new root and a pointer-map page of the
// auto-vacuum file. Less room than this counts as full.
constexpr uint64_t kFullMarginPages = 8;
// Free disk space below which the file counts as full whatever its page
// limit (SQLite reports a full disk with the same code as a full limit).
constexpr uint64_t kFullMarginDiskBytes = 1024 * 1024;

// The write-ahead log's extent at SQLite's automatic checkpoint (1000 pages
// of 4096 bytes, each frame with its 24-byte header, and the 32-byte file
// header): in steady running the log grows to this and is then reused.
constexpr uint64_t kWalCheckpointBytes = 1000ULL * (4096 + 24) + 32;
// Room one removal step needs in the log beyond its checkpoint extent: a
// delete writes every page it changes to the log, and auto-vacuum moves as
// many pages from the end of the file into the freed ones at its commit.
constexpr uint64_t kRemovalMarginBytes = 4ULL * 1024 * 1024;

// Free disk space the file keeps for a removal of old records, so that the
// removal itself never runs out of room: the log's size as measured on its
// file (at least its checkpoint extent) plus the removal's margin. Storing
// stops when less than this is free.
uint64_t DiskReserveBytes(uint64_t wal_file_bytes);

// The time of an event folder: its name must be 1 to 18 decimal digits and
// nothing else (no sign, no blank, no letter), so that the value always fits.
// Nothing for any other name.
std::optional<int64_t> EventFolderTime(const std::string &name);

// Whole pages of 4096 bytes in `bytes` (truncated), clamped to
// kSqliteMaximumPageCount; nothing for a negative or non-finite value.
std::optional<uint64_t> PagesForBytes(double bytes, int64_t page_size);

// Whether the file has no room for one more profile: the used pages (page
// count minus the free pages) leave less than kFullMarginPages below the
// limit, or the disk holding it has less than `disk_reserve_bytes` (at least
// kFullMarginDiskBytes) free. A limit of 0 (none known) counts only the disk.
bool IsStorageFull(uint64_t page_count, uint64_t freelist_count, uint64_t max_page_count,
                   uint64_t disk_available_bytes, uint64_t disk_reserve_bytes = kFullMarginDiskBytes);

// Whether [a_start, a_end] and [b_start, b_end] share at least one moment
// (ends included); false when either range is reversed.
bool RangesShareTime(int64_t a_start, int64_t a_end, int64_t b_start, int64_t b_end);

}  // namespace zandel_sdk
