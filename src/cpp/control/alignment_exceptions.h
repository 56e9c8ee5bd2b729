#pragma once
// The failures of an alignment cycle (and of mount zero-pointing). Thrown and
// caught only inside those routines; each carries only its message.
#include <stdexcept>
#include <string>

class CameraTimeout : public std::runtime_error {
 public:
  explicit CameraTimeout(const std::string &message) : std::runtime_error(message) {}
  CameraTimeout(const CameraTimeout &) = default;
};

class BeamNotFoundException : public std::runtime_error {
 public:
  explicit BeamNotFoundException(const std::string &message) : std::runtime_error(message) {}
  BeamNotFoundException(const BeamNotFoundException &) = default;
};

class ProfilingTimeout : public std::runtime_error {
 public:
  explicit ProfilingTimeout(const char *message) : std::runtime_error(message) {}
  ProfilingTimeout(const ProfilingTimeout &) = default;
};

class MirrorMountTimeout : public std::runtime_error {
 public:
  explicit MirrorMountTimeout(const char *message) : std::runtime_error(message) {}
  MirrorMountTimeout(const MirrorMountTimeout &) = default;
};
