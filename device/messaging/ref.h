// Holds one reference to a platform object and releases it when destroyed. For code
// and tests that prefer scope-bound release to calling Release by hand.
#pragma once

#include <utility>

namespace messaging {

template <class T>
class Ref final {
 public:
  Ref() = default;
  explicit Ref(T* adopted) : object_(adopted) {}
  ~Ref() { reset(); }
  Ref(Ref&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  Ref& operator=(Ref&& other) noexcept {
    if (this != &other) {
      reset();
      object_ = std::exchange(other.object_, nullptr);
    }
    return *this;
  }
  Ref(const Ref&) = delete;
  Ref& operator=(const Ref&) = delete;

  T* get() const { return object_; }
  T* operator->() const { return object_; }
  T& operator*() const { return *object_; }
  explicit operator bool() const { return object_ != nullptr; }
  // For an output parameter: releases what is held, then lets the call fill it.
  T** put() {
    reset();
    return &object_;
  }
  T* release() { return std::exchange(object_, nullptr); }
  void reset() {
    if (object_) std::exchange(object_, nullptr)->Release();
  }

 private:
  T* object_ = nullptr;
};

}  // namespace messaging
