#pragma once
// One owning pointer for reference-counted GLib objects: every reference the
// Linux backend keeps is one of these, so no ref has to find its unref by
// hand. `adopt` takes a reference the caller already owns (what `_new` and
// `_get_..._for_...` transfer); `ref` adds one (a signal's argument kept for
// later); `refSink` takes a floating one (a new widget). Copies share the
// object with one more reference. Plain GLib values that are not objects
// (strings, errors) keep `g_autofree`/`g_autoptr`.
#include <glib-object.h>

#include <utility>

namespace qlm::linux_backend {

template <class T>
struct GObjectRefs {
  static void ref(T* object) { g_object_ref(object); }
  static void unref(T* object) { g_object_unref(object); }
};

template <class T, class Refs = GObjectRefs<T>>
class GRefPtr {
 public:
  GRefPtr() = default;
  static GRefPtr adopt(T* object) { return GRefPtr(object); }
  static GRefPtr ref(T* object) {
    if (object != nullptr) Refs::ref(object);
    return GRefPtr(object);
  }
  static GRefPtr refSink(T* object) {
    if (object != nullptr) g_object_ref_sink(object);
    return GRefPtr(object);
  }

  GRefPtr(const GRefPtr& other) : object_(other.object_) {
    if (object_ != nullptr) Refs::ref(object_);
  }
  GRefPtr(GRefPtr&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  GRefPtr& operator=(GRefPtr other) noexcept {
    std::swap(object_, other.object_);
    return *this;
  }
  ~GRefPtr() { reset(); }

  void reset() {
    if (T* object = std::exchange(object_, nullptr)) Refs::unref(object);
  }
  T* get() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }

 private:
  explicit GRefPtr(T* object) : object_(object) {}
  T* object_ = nullptr;
};

template <class T>
using GObjectPtr = GRefPtr<T>;

}  // namespace qlm::linux_backend
