// The reference count every platform object carries: made with one reference, which
// its creator hands out; the last Release deletes it.
#pragma once

#include <atomic>
#include <cstdint>

namespace messaging {

template <class Interface>
class Counted : public Interface {
 public:
  uint32_t AddRef() override { return ++refs_; }
  uint32_t Release() override {
    const uint32_t left = --refs_;
    if (left == 0) delete this;
    return left;
  }

 protected:
  Counted() = default;
  ~Counted() override = default;

 private:
  std::atomic<uint32_t> refs_{1};
};

}  // namespace messaging
