#pragma once
/// Base of the host's counted interface objects (the stock interface among them).
///
/// The count starts at 1, owned by whoever created the object. `AddRef` and `Release` are
/// atomic and may be called from any thread; `Release` deletes the object through its virtual
/// destructor when the count reaches 0. The destructor is public: an owner holding the only
/// reference (a factory's result) may also simply delete the object.
#include <atomic>

class VELKIBBase {
public:
  VELKIBBase() noexcept = default;
  VELKIBBase(const VELKIBBase&) = delete;
  VELKIBBase& operator=(const VELKIBBase&) = delete;
  virtual ~VELKIBBase() = default;

  /// Takes one more reference; returns the new count.
  unsigned long AddRef() noexcept { return m_RefCount.fetch_add(1, std::memory_order_relaxed) + 1; }
  /// Drops one reference; deletes the object and returns 0 when it was the last.
  unsigned long Release() noexcept {
    const unsigned long count = m_RefCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (count == 0) delete this;
    return count;
  }
  unsigned long GetRefCount() const noexcept { return m_RefCount.load(std::memory_order_acquire); }

private:
  std::atomic<unsigned long> m_RefCount{1};
};
