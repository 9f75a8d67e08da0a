#pragma once
// A field the settings view watches: it announces a change before it
// happens, and setting the value it already holds does nothing at all.
#include <functional>
#include <utility>

namespace qlm {

template <class T>
class Published {
 public:
  Published(T initial, std::function<void()>* willChange) : value_(std::move(initial)), willChange_(willChange) {}
  Published(const Published&) = delete;
  Published& operator=(const Published&) = delete;

  const T& value() const { return value_; }
  operator const T&() const { return value_; }
  const T* operator->() const { return &value_; }

  Published& operator=(T next) {
    if (next == value_) return *this;
    if (willChange_ && *willChange_) (*willChange_)();
    value_ = std::move(next);
    if (didChange) didChange(value_);
    return *this;
  }

  // Reacts to a real change, after it was stored.
  std::function<void(const T&)> didChange;

 private:
  T value_;
  std::function<void()>* willChange_;
};

}  // namespace qlm
