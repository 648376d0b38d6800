// The archivers' working memory: made once a run, never cleared.
#pragma once

#include <sys/mman.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <new>

// A buffer that grows to the largest size asked of it and is kept for the
// run. It is never cleared: every byte read from it has been written first.
// A large one is mapped on its own, aligned for the kernel's 2 MiB pages and
// asking for them: a 50 MB member then costs a few hundred page faults rather
// than twelve thousand.
class Buffer {
 public:
  Buffer() = default;
  Buffer(const Buffer&) = delete;
  Buffer& operator=(const Buffer&) = delete;
  ~Buffer() { Release(); }

  uint8_t* Get(size_t n) {
    if (n > size_ || !data_) {
      Release();
      if (n < kHuge) {
        data_ = new uint8_t[std::max<size_t>(n, 1)];
      } else {
        mapped_ = (n + kHuge - 1) / kHuge * kHuge + kHuge;  // room to align the start
        void* p = mmap(nullptr, mapped_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) {
          mapped_ = 0;
          throw std::bad_alloc();
        }
        base_ = static_cast<uint8_t*>(p);
        data_ = base_ + (kHuge - reinterpret_cast<uintptr_t>(base_) % kHuge) % kHuge;
        madvise(data_, mapped_ - kHuge, MADV_HUGEPAGE);
      }
      size_ = n;
    }
    return data_;
  }

 private:
  static constexpr size_t kHuge = 2 << 20;

  void Release() {
    if (mapped_)
      munmap(base_, mapped_);
    else
      delete[] data_;
    data_ = base_ = nullptr;
    mapped_ = size_ = 0;
  }

  uint8_t* data_ = nullptr;
  uint8_t* base_ = nullptr;  // the mapping, when the buffer is one
  size_t mapped_ = 0, size_ = 0;
};
