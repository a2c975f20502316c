// Internal: bytes from one thread to another without a lock or a system
// call. One thread only puts, one only takes (under the headless platform
// both are the program's thread). Each side keeps its own copy of the other
// side's index and looks at the shared one only when its copy says full or
// empty, so a byte costs no cache traffic while the ring has some in hand.
#pragma once
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

class ByteRing {
 public:
  // capacity: a power of two.
  explicit ByteRing(size_t capacity)
      : bytes_(new uint8_t[capacity]), mask_(capacity - 1), capacity_(capacity) {}
  ByteRing(const ByteRing&) = delete;
  ByteRing& operator=(const ByteRing&) = delete;

  size_t Capacity() const { return capacity_; }
  // Either side; exact on the side that asks for its own changes.
  size_t Size() const {
    return head_.load(std::memory_order_acquire) - tail_.load(std::memory_order_acquire);
  }

  // --- the putting side ---
  size_t Room() const { return capacity_ - Size(); }
  // Puts as many of the bytes as fit; answers how many.
  size_t Put(const char* data, size_t size) {
    size_t head = head_.load(std::memory_order_relaxed);
    if (head - tailSeen_ + size > capacity_) tailSeen_ = tail_.load(std::memory_order_acquire);
    size_t n = std::min(size, capacity_ - (head - tailSeen_));
    size_t at = head & mask_, first = std::min(n, capacity_ - at);  // up to the end, then from 0
    std::memcpy(&bytes_[at], data, first);
    std::memcpy(&bytes_[0], data + first, n - first);
    head_.store(head + n, std::memory_order_release);
    return n;
  }
  bool Put(uint8_t byte) { return Put(reinterpret_cast<const char*>(&byte), 1) == 1; }

  // --- the taking side ---
  bool Empty() {
    size_t tail = tail_.load(std::memory_order_relaxed);
    if (headSeen_ != tail) return false;
    headSeen_ = head_.load(std::memory_order_acquire);
    return headSeen_ == tail;
  }
  // Only after Empty() answered false.
  uint8_t Front() const { return bytes_[tail_.load(std::memory_order_relaxed) & mask_]; }
  void Pop() { tail_.store(tail_.load(std::memory_order_relaxed) + 1, std::memory_order_release); }
  // Moves up to `most` bytes to the end of `to`; answers how many.
  size_t Take(std::string& to, size_t most = SIZE_MAX) {
    size_t tail = tail_.load(std::memory_order_relaxed);
    headSeen_ = head_.load(std::memory_order_acquire);
    size_t n = std::min(most, headSeen_ - tail);
    size_t at = tail & mask_, first = std::min(n, capacity_ - at);
    to.append(reinterpret_cast<const char*>(&bytes_[at]), first);
    to.append(reinterpret_cast<const char*>(&bytes_[0]), n - first);
    tail_.store(tail + n, std::memory_order_release);
    return n;
  }

 private:
  std::unique_ptr<uint8_t[]> bytes_;
  const size_t mask_, capacity_;
  alignas(64) std::atomic<size_t> head_{0};  // written by the putting side
  size_t tailSeen_ = 0;                      // the putting side's copy
  alignas(64) std::atomic<size_t> tail_{0};  // written by the taking side
  size_t headSeen_ = 0;                      // the taking side's copy
};
