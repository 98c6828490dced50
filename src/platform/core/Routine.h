#pragma once
// Routines are C++20 coroutines that wait simulated time:
//
//   Routine Blink() { co_await Seconds(0.5f); SetVisible(false); }
//   StartRoutine(Blink());
//
// They run on the main thread inside the frame's timed-call step, belong to the component
// that started them and end with it.
#include <coroutine>
#include <cstdint>
#include <exception>
#include <utility>

namespace pr {

class Engine;

class Routine {
 public:
  struct promise_type {
    Engine* engine = nullptr;
    std::uint64_t id = 0;
    Routine get_return_object() { return Routine(Handle::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception() { std::terminate(); }
  };
  using Handle = std::coroutine_handle<promise_type>;

  Routine() = default;
  explicit Routine(Handle h) : handle_(h) {}
  Routine(Routine&& o) noexcept : handle_(std::exchange(o.handle_, {})) {}
  Routine& operator=(Routine&& o) noexcept {
    if (this != &o) {
      if (handle_) handle_.destroy();
      handle_ = std::exchange(o.handle_, {});
    }
    return *this;
  }
  Routine(const Routine&) = delete;
  Routine& operator=(const Routine&) = delete;
  ~Routine() {
    if (handle_) handle_.destroy();
  }

  Handle Release() { return std::exchange(handle_, {}); }
  bool valid() const { return static_cast<bool>(handle_); }

 private:
  Handle handle_;
};

// co_await Seconds(x): resume after x simulated seconds (at the earliest on the next frame).
struct Seconds {
  // Spelled out so that clang, which lacks C++20's parenthesised aggregate init, builds it.
  constexpr Seconds(float s) : seconds(s) {}
  float seconds;
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const;
  void await_resume() const noexcept {}
};

// co_await NextFrame{}: resume in the next frame's timed-call step.
struct NextFrame {
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const;
  void await_resume() const noexcept {}
};

}  // namespace pr
