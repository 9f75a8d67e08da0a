#pragma once
// Callbacks that the core and the platform hand each other: move-only, and
// answered exactly once. A second call is ignored; a callback dropped without
// an answer gives its default answer, so no page or engine waits forever.
#include <functional>
#include <memory>
#include <optional>
#include <tuple>
#include <type_traits>
#include <utility>

namespace qlm {

template <class Signature>
class UniqueFunction;

// A std::function that may hold move-only captures (an Once, a unique_ptr).
template <class R, class... Args>
class UniqueFunction<R(Args...)> {
 public:
  UniqueFunction() = default;
  template <class F, class = std::enable_if_t<!std::is_same_v<std::decay_t<F>, UniqueFunction>>>
  UniqueFunction(F&& f) : callable_(std::make_unique<Model<std::decay_t<F>>>(std::forward<F>(f))) {}
  UniqueFunction(UniqueFunction&&) noexcept = default;
  UniqueFunction& operator=(UniqueFunction&&) noexcept = default;
  UniqueFunction(const UniqueFunction&) = delete;
  UniqueFunction& operator=(const UniqueFunction&) = delete;
  ~UniqueFunction() = default;

  explicit operator bool() const { return callable_ != nullptr; }
  R operator()(Args... args) { return callable_->call(std::forward<Args>(args)...); }

 private:
  struct Concept {
    virtual ~Concept() = default;
    virtual R call(Args... args) = 0;
  };
  template <class F>
  struct Model final : Concept {
    explicit Model(F f) : f_(std::move(f)) {}
    R call(Args... args) override { return std::invoke(f_, std::forward<Args>(args)...); }
    F f_;
  };
  std::unique_ptr<Concept> callable_;
};

// An answer that must be given exactly once: a decision handler, a reply to
// the page, a completion. `fallback` is what a dropped callback answers.
template <class... Args>
class Once {
 public:
  Once() = default;
  template <class F, class = std::enable_if_t<!std::is_same_v<std::decay_t<F>, Once>>>
  explicit Once(F&& f, Args... fallback) : fn_(std::forward<F>(f)), fallback_(std::in_place, std::move(fallback)...) {}
  Once(Once&& other) noexcept : fn_(std::move(other.fn_)), fallback_(std::move(other.fallback_)) {}
  Once& operator=(Once&& other) noexcept {
    if (this != &other) {
      answerFallback();
      fn_ = std::move(other.fn_);
      fallback_ = std::move(other.fallback_);
    }
    return *this;
  }
  Once(const Once&) = delete;
  Once& operator=(const Once&) = delete;
  ~Once() { answerFallback(); }

  void operator()(Args... args) {
    if (!fn_) return;  // answered already: a second answer is ignored
    auto fn = std::move(fn_);
    fn_ = {};
    fn(std::move(args)...);
  }
  bool answered() const { return !fn_; }

 private:
  void answerFallback() {
    if (fn_ && fallback_) {
      auto fallback = std::move(*fallback_);
      fallback_.reset();
      std::apply([this](auto&... values) { (*this)(std::move(values)...); }, fallback);
    }
  }
  UniqueFunction<void(Args...)> fn_;
  std::optional<std::tuple<Args...>> fallback_;
};

}  // namespace qlm
