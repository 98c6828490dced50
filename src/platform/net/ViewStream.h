#pragma once
// A view stream: the state a network view's owner sends to the other peers. The writer
// sends values one by one; a reader receives them in the same order and kind. A value of
// another kind (or none left) ends the read there: what was read before stays read.
//
//   void OnViewStream(ViewStream& stream) override {
//     if (stream.IsWriting()) { stream.SendNext(s); stream.SendNext(m); }
//     else if (stream.ReceiveNext(s) && stream.ReceiveNext(m)) Refresh();
//   }
#include <cstddef>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "platform/core/Math.h"

namespace pr {

using StreamValue = std::variant<bool, int, float, std::string, Vec3, Quat>;

const char* StreamValueKindName(const StreamValue& v);

class ViewStream {
 public:
  static ViewStream ForWriting() { return ViewStream(true, {}); }
  static ViewStream ForReading(std::vector<StreamValue> values) { return ViewStream(false, std::move(values)); }

  bool IsWriting() const { return writing_; }
  bool IsReading() const { return !writing_; }

  // Writer side; ignored on a reading stream.
  template <typename T>
    requires std::is_constructible_v<StreamValue, T&&>
  void SendNext(T&& v) {
    if (writing_) values_.emplace_back(std::forward<T>(v));
  }

  // Reader side: true and the value when the next one is of kind T; false (and the
  // stream stays at that value) otherwise.
  template <typename T>
  bool ReceiveNext(T& out) {
    if (writing_ || next_ >= values_.size()) return false;
    const T* v = std::get_if<T>(&values_[next_]);
    if (!v) return false;
    out = *v;
    ++next_;
    return true;
  }
  // The kind of the next value ("none" when the stream is used up).
  const char* NextKind() const {
    return writing_ || next_ >= values_.size() ? "none" : StreamValueKindName(values_[next_]);
  }
  std::size_t remaining() const { return writing_ ? 0 : values_.size() - next_; }

  const std::vector<StreamValue>& values() const { return values_; }
  std::vector<StreamValue> TakeValues() { return std::move(values_); }

 private:
  ViewStream(bool writing, std::vector<StreamValue> values) : writing_(writing), values_(std::move(values)) {}

  bool writing_;
  std::vector<StreamValue> values_;
  std::size_t next_ = 0;
};

// Implemented by a component (beside Component) whose state travels in its object's view
// stream. The view calls every such component of its object, in component order, on the
// writer and on every reader alike.
class ViewStreamHook {
 public:
  virtual ~ViewStreamHook() = default;
  virtual void OnViewStream(ViewStream& stream) = 0;
};

}  // namespace pr
