#pragma once
// RAII owners for the GLib handles of the GigE Vision backend: a GObject
// reference, a GError, and a signal connection.
#include <glib-object.h>

#include <utility>

namespace zandel_sdk {

// Owns one reference to a GObject-derived instance and drops it when it goes.
template <typename T>
class GObjectHandle {
 public:
  GObjectHandle() = default;
  // Takes over a reference the caller owns (a *_new or *_create result).
  explicit GObjectHandle(T *owned) : ptr_(owned) {}
  ~GObjectHandle() { reset(); }
  GObjectHandle(const GObjectHandle &) = delete;
  GObjectHandle &operator=(const GObjectHandle &) = delete;
  GObjectHandle(GObjectHandle &&o) noexcept : ptr_(std::exchange(o.ptr_, nullptr)) {}
  GObjectHandle &operator=(GObjectHandle &&o) noexcept {
    if (this != &o) {
      reset();
      ptr_ = std::exchange(o.ptr_, nullptr);
    }
    return *this;
  }
  void reset(T *owned = nullptr) {
    if (ptr_) g_object_unref(ptr_);
    ptr_ = owned;
  }
  T *get() const { return ptr_; }
  explicit operator bool() const { return ptr_ != nullptr; }

 private:
  T *ptr_ = nullptr;
};

// Owns a GError filled in by a GLib call; frees it when it goes.
class GErrorHandle {
 public:
  GErrorHandle() = default;
  ~GErrorHandle() { clear(); }
  GErrorHandle(const GErrorHandle &) = delete;
  GErrorHandle &operator=(const GErrorHandle &) = delete;
  // The out-parameter to pass to a GLib call; clears an earlier error first.
  GError **out() {
    clear();
    return &error_;
  }
  explicit operator bool() const { return error_ != nullptr; }
  const char *message() const { return error_ && error_->message ? error_->message : ""; }
  void clear() {
    if (error_) g_error_free(error_);
    error_ = nullptr;
  }

 private:
  GError *error_ = nullptr;
};

// A signal handler connection that is disconnected when it goes, so the
// callback never runs on a freed receiver.
class GSignalConnection {
 public:
  GSignalConnection() = default;
  GSignalConnection(gpointer instance, gulong id) : instance_(instance), id_(id) {}
  ~GSignalConnection() { disconnect(); }
  GSignalConnection(const GSignalConnection &) = delete;
  GSignalConnection &operator=(const GSignalConnection &) = delete;
  void disconnect() {
    if (instance_ && id_) g_signal_handler_disconnect(instance_, id_);
    instance_ = nullptr;
    id_ = 0;
  }

 private:
  gpointer instance_ = nullptr;
  gulong id_ = 0;
};

}  // namespace zandel_sdk
