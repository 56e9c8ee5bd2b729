#pragma once
// Mounts of a test process's own, for faults of the file system that a test
// running as root cannot make with permissions (a read-only folder, a small
// disk that runs full). The process enters a mount namespace of its own, made
// private, so nothing leaks out and every mount goes when the process ends;
// threads started afterwards share it. Each call returns false and says why
// when it cannot (no privilege, no namespaces): the caller skips, saying so.
#include <cstdint>
#include <string>

namespace orvanta_test {

bool EnterPrivateMountNamespace(std::string *why);
// A tmpfs of `bytes` on `folder` (created when missing).
bool MountTmpfs(const std::string &folder, uint64_t bytes, std::string *why);
// `folder` (created when missing) bound onto itself read-only.
bool BindReadOnly(const std::string &folder, std::string *why);
bool Unmount(const std::string &folder, std::string *why);
// Free bytes of the file system holding `folder` (0 when unknown).
uint64_t FreeBytes(const std::string &folder);

}  // namespace orvanta_test
