/*
 * Maps the rounded-up capacity between two PROT_NONE pages, so any access just outside it faults.
 */
#include "tests/support/guarded.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>

namespace testsupport {

GuardedBuffer::GuardedBuffer(std::size_t size) : size_(size) {
  const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  // Size 0 still gets one page; with 4096-byte pages, size 5 gives 1 page and a 3-page mapping.
  const std::size_t pages = size == 0 ? 1 : (size + page - 1) / page;
  void* map = mmap(nullptr, (pages + 2) * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  // On failure base_ stays null, so ok() is false and the destructor unmaps nothing.
  if (map == MAP_FAILED) return;
  mprotect(map, page, PROT_NONE);
  base_ = static_cast<char*>(map) + page;
  capacity_ = pages * page;
  mapped_ = (pages + 2) * page;
  mprotect(base_ + capacity_, page, PROT_NONE);
}

GuardedBuffer::~GuardedBuffer() {
  // mapped_ exceeds capacity_ by the two guard pages, so half the difference steps back one page
  // to the mapping's start.
  if (base_ != nullptr) munmap(base_ - (mapped_ - capacity_) / 2, mapped_);
}

char* GuardedBuffer::Place(std::string_view bytes) const {
  char* at = Last(bytes.size());
  if (!bytes.empty()) std::memcpy(at, bytes.data(), bytes.size());
  return at;
}

void GuardedBuffer::Fill(std::string_view pattern) const {
  if (pattern.empty()) return;
  for (std::size_t i = 0; i < capacity_; ++i) base_[i] = pattern[i % pattern.size()];
}

}  // namespace testsupport
