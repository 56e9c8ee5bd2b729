/*
 * Creates one temporary root per process and points the home and XDG variables at folders inside
 * it. The root's path is kept in g_root, which IsolateEnvironment returns on repeated calls and
 * RemoveIsolatedEnvironment clears after deleting the tree.
 */
#include "test_environment.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace orvanta_test {
namespace {
// Empty while no isolated root exists.
std::string g_root;

void SetDir(const char *var, const std::string &path, mode_t mode = 0755) {
  // Creation is subject to the umask, so the mode is set explicitly afterwards.
  std::filesystem::create_directories(path);
  ::chmod(path.c_str(), mode);
  ::setenv(var, path.c_str(), 1);
}
}  // namespace

std::string IsolateEnvironment() {
  if (!g_root.empty()) return g_root;
  std::string tmpl = (std::filesystem::temp_directory_path() / "orvanta-test-XXXXXX").string();
  // mkdtemp replaces the X's in place, so tmpl holds the real path afterwards.
  if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  g_root = tmpl;
  SetDir("HOME", g_root + "/home");
  SetDir("XDG_DATA_HOME", g_root + "/home/.local/share");
  SetDir("XDG_CONFIG_HOME", g_root + "/home/.config");
  SetDir("XDG_CACHE_HOME", g_root + "/home/.cache");
  // The XDG rules want the runtime folder open to its owner alone.
  SetDir("XDG_RUNTIME_DIR", g_root + "/runtime", 0700);
  if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  return g_root;
}

void RemoveIsolatedEnvironment() {
  if (g_root.empty() || std::getenv("ORVANTA_KEEP_TEST_DIR")) return;
  std::error_code ec;
  // The error_code form keeps a failed removal from throwing at exit.
  std::filesystem::remove_all(g_root, ec);
  g_root.clear();
}

std::string SharedDataDir() {
  const char *d = std::getenv("ORVANTA_TEST_DATA");
  if (!d || !std::filesystem::is_directory(d)) return {};
  return d;
}

}  // namespace orvanta_test
