#pragma once
/// Intrusive, atomic reference counting for host objects (meshes, bodies, observers), and the
/// handle `rpl::SharedPtr` that holds one reference.
///
/// A new object starts with a count of 1, owned by whoever created it (`New` factories hand out
/// that reference). `AddRef` and `Release` may be called from any thread; the object deletes
/// itself through its virtual destructor when `Release` drops the count to 0. Copying a
/// `VELPolyRefCounted` never copies the count: a copy starts at 1 like any new object.
#include <atomic>
#include <cstddef>
#include <utility>

class VELPolyRefCounted {
public:
  VELPolyRefCounted() noexcept = default;
  VELPolyRefCounted(const VELPolyRefCounted&) noexcept {}
  VELPolyRefCounted& operator=(const VELPolyRefCounted&) noexcept { return *this; }

  /// Takes one more reference; returns the new count.
  unsigned long AddRef() const noexcept { return m_RefCount.fetch_add(1, std::memory_order_relaxed) + 1; }

  /// Drops one reference and deletes the object when it was the last; returns the new count.
  unsigned long Release() const noexcept {
    const unsigned long count = m_RefCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (count == 0) delete this;
    return count;
  }

  /// The current count; only meaningful while no other thread changes it.
  unsigned long GetRefCount() const noexcept { return m_RefCount.load(std::memory_order_acquire); }

protected:
  virtual ~VELPolyRefCounted() = default;

private:
  mutable std::atomic<unsigned long> m_RefCount{1};
};

namespace rpl {

/// Holds one reference on an intrusively counted object (anything with AddRef and Release).
/// Constructing from a raw pointer takes a new reference; `Attach` adopts one already held (for
/// the result of a `New` factory). Thread-safety: like std::shared_ptr, distinct handles to one
/// object may be used from different threads; one handle must not be written concurrently.
template <class T>
class SharedPtr {
public:
  SharedPtr() noexcept = default;
  SharedPtr(std::nullptr_t) noexcept {}
  /// Takes a new reference on iObject (which may be null).
  explicit SharedPtr(T* iObject) noexcept : m_Object(iObject) {
    if (m_Object) m_Object->AddRef();
  }
  SharedPtr(const SharedPtr& iOther) noexcept : SharedPtr(iOther.m_Object) {}
  SharedPtr(SharedPtr&& ioOther) noexcept : m_Object(std::exchange(ioOther.m_Object, nullptr)) {}
  template <class U>
  SharedPtr(const SharedPtr<U>& iOther) noexcept : SharedPtr(static_cast<T*>(iOther.Get())) {}
  template <class U>
  SharedPtr(SharedPtr<U>&& ioOther) noexcept : m_Object(ioOther.Detach()) {}
  ~SharedPtr() { Reset(); }

  SharedPtr& operator=(SharedPtr iOther) noexcept {
    std::swap(m_Object, iOther.m_Object);
    return *this;
  }

  /// Adopts a reference the caller already holds (no AddRef).
  static SharedPtr Attach(T* iObject) noexcept {
    SharedPtr handle;
    handle.m_Object = iObject;
    return handle;
  }
  /// Gives up the reference without releasing it; the caller now owns it.
  T* Detach() noexcept { return std::exchange(m_Object, nullptr); }

  void Reset() noexcept {
    if (T* object = std::exchange(m_Object, nullptr)) object->Release();
  }
  T* Get() const noexcept { return m_Object; }
  T* operator->() const noexcept { return m_Object; }
  T& operator*() const noexcept { return *m_Object; }
  explicit operator bool() const noexcept { return m_Object != nullptr; }
  bool operator==(const SharedPtr& iOther) const noexcept { return m_Object == iOther.m_Object; }
  bool operator==(std::nullptr_t) const noexcept { return m_Object == nullptr; }

private:
  T* m_Object = nullptr;
};

/// Builds a handle that adopts the initial reference of a freshly created object.
template <class T, class... Args>
SharedPtr<T> MakeShared(Args&&... iArgs) {
  return SharedPtr<T>::Attach(new T(std::forward<Args>(iArgs)...));
}

}  // namespace rpl
