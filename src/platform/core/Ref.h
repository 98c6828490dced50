#pragma once
// Lifetime tokens and references. Every SceneObject and Component holds a token; a Ref
// reads empty once its target has been destroyed (destroy takes effect at the end of the
// frame), so "empty or destroyed" is one test: `if (ref)`.
#include <memory>
#include <type_traits>

namespace pr {

class Transform;

class Object {
 public:
  Object() : token_(std::make_shared<char>(0)) {}
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;
  virtual ~Object() = default;

  const std::shared_ptr<char>& LifeToken() const { return token_; }
  bool IsDestroyed() const { return !token_; }

 protected:
  void EndLife() { token_.reset(); }

 private:
  std::shared_ptr<char> token_;
};

namespace detail {
std::weak_ptr<char> TokenOf(const Transform* t);
template <typename T>
std::weak_ptr<char> TokenOf(const T* p) {
  if constexpr (std::is_base_of_v<Object, T>)
    return p->LifeToken();
  else
    return TokenOf(static_cast<const Transform*>(p));
}
}  // namespace detail

template <typename T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  Ref(T* p) : ptr_(p) {
    if (p) token_ = detail::TokenOf(p);
  }
  Ref(T& p) : Ref(&p) {}
  template <typename U>
    requires std::is_convertible_v<U*, T*>
  Ref(const Ref<U>& other) : Ref(static_cast<T*>(other.Get())) {}

  T* Get() const { return ptr_ && !token_.expired() ? ptr_ : nullptr; }
  T* operator->() const { return Get(); }
  T& operator*() const { return *Get(); }
  explicit operator bool() const { return Get() != nullptr; }
  bool operator==(const Ref& o) const { return Get() == o.Get(); }
  bool operator==(const T* p) const { return Get() == p; }
  void Reset() {
    ptr_ = nullptr;
    token_.reset();
  }

 private:
  T* ptr_ = nullptr;
  std::weak_ptr<char> token_;
};

}  // namespace pr
