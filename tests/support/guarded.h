// Bytes that end where a page the process may not touch begins: a read or
// a write one byte past the end is a crash (SIGSEGV), not a silent success.
// A page the process may not touch lies before the capacity too, so that a
// read before First() is a crash as well.
//
//   GuardedBuffer text(5);          text.data() + 5 is the first byte of the guard page
//   text.Place("12\r")             -> a pointer p with p + 3 at the guard
//   text.Fill("- .+"); text.Last(4) -> the 4 bytes before the guard, "- .+"
//                                     repeated over the whole buffer
//   text.First()                    -> the first byte of the capacity, just after the front guard
// The capacity is size rounded up to whole pages (at least one page).
#pragma once

#include <cstddef>
#include <string_view>

namespace testsupport {

class GuardedBuffer {
 public:
  explicit GuardedBuffer(std::size_t size = 0);
  ~GuardedBuffer();
  GuardedBuffer(const GuardedBuffer&) = delete;
  GuardedBuffer& operator=(const GuardedBuffer&) = delete;

  bool ok() const { return base_ != nullptr; }  // false when the pages could not be had
  std::size_t capacity() const { return capacity_; }
  // The size bytes given at construction, ending at the guard.
  char* data() const { return Last(size_); }
  // The first byte of the capacity: the byte before it is the front guard's.
  char* First() const { return base_; }
  // The last n bytes before the guard (n at most the capacity).
  char* Last(std::size_t n) const { return base_ + capacity_ - n; }
  // The bytes copied to end at the guard; their start.
  char* Place(std::string_view bytes) const;
  // The whole capacity filled with the pattern repeated (junk that should
  // not be read).
  void Fill(std::string_view pattern) const;

 private:
  char* base_ = nullptr;
  std::size_t size_ = 0, capacity_ = 0, mapped_ = 0;
};

}  // namespace testsupport
