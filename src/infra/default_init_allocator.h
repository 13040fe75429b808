#pragma once
// An allocator whose value-less construction default-initialises: resize(n) and vector(n) of a
// trivial type leave the new elements unwritten instead of zeroing them. For per-event arrays that
// are written in full right after they are sized, often by the worker pool: the zeros would be a
// pass of their own, on one thread, over memory whose first touch is the expensive part.
// resize(n, value), assign(n, value) and vector(n, value) still write the value.

#include <memory>
#include <new>
#include <type_traits>
#include <utility>

namespace quorix {

template <class T, class Base = std::allocator<T>>
class TDefaultInitAllocator : public Base {
  using Traits = std::allocator_traits<Base>;

 public:
  template <class U>
  struct rebind {
    using other = TDefaultInitAllocator<U, typename Traits::template rebind_alloc<U>>;
  };

  using Base::Base;
  TDefaultInitAllocator() = default;
  template <class U, class B>
  TDefaultInitAllocator(const TDefaultInitAllocator<U, B>& o) noexcept : Base(static_cast<const B&>(o)) {}

  template <class U>
  void construct(U* p) noexcept(std::is_nothrow_default_constructible_v<U>) {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    Traits::construct(static_cast<Base&>(*this), p, std::forward<Args>(args)...);
  }
};

}  // namespace quorix
