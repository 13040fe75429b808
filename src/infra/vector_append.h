#pragma once
// Growing a std::vector by values computed on the fly, without first filling the new elements:
// resize() writes every new element twice (zero, then the value) and, in a fresh buffer, the zeros
// are what faults the pages in. insert() from a random-access range constructs each element once.

#include <cstddef>
#include <iterator>
#include <utility>
#include <vector>

namespace quorix {

// fn(0), fn(1), ... as a random-access range.
template <class Fn>
class TGeneratingIterator {
 public:
  using iterator_category = std::random_access_iterator_tag;
  using value_type = decltype(std::declval<const Fn&>()(size_t{0}));
  using difference_type = std::ptrdiff_t;
  using pointer = const value_type*;
  using reference = value_type;

  TGeneratingIterator(size_t i, const Fn* fn) : i_(i), fn_(fn) {}
  value_type operator*() const { return (*fn_)(i_); }
  value_type operator[](difference_type n) const { return (*fn_)(i_ + static_cast<size_t>(n)); }
  TGeneratingIterator& operator++() {
    ++i_;
    return *this;
  }
  TGeneratingIterator operator++(int) {
    auto t = *this;
    ++i_;
    return t;
  }
  TGeneratingIterator& operator--() {
    --i_;
    return *this;
  }
  TGeneratingIterator& operator+=(difference_type n) {
    i_ += static_cast<size_t>(n);
    return *this;
  }
  TGeneratingIterator operator+(difference_type n) const {
    return TGeneratingIterator(i_ + static_cast<size_t>(n), fn_);
  }
  difference_type operator-(const TGeneratingIterator& o) const {
    return static_cast<difference_type>(i_) - static_cast<difference_type>(o.i_);
  }
  bool operator==(const TGeneratingIterator& o) const { return i_ == o.i_; }
  bool operator!=(const TGeneratingIterator& o) const { return i_ != o.i_; }
  bool operator<(const TGeneratingIterator& o) const { return i_ < o.i_; }

 private:
  size_t i_;
  const Fn* fn_;
};

// Appends fn(0), ..., fn(n - 1) to v.
template <class T, class Fn>
void AppendGenerated(std::vector<T>& v, size_t n, const Fn& fn) {
  v.insert(v.end(), TGeneratingIterator<Fn>(0, &fn), TGeneratingIterator<Fn>(n, &fn));
}

}  // namespace quorix
