// Internal: raw bytes from the user's terminal decoded (by libtermkey) into
// DOS keys and mouse states.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct InputEvent {
  bool mouse = false;
  std::string key;          // a DOS key text (see keyboard.h)
  int column = 0, row = 0;  // mouse: the 0-based cell under the pointer
  uint16_t buttons = 0;     // mouse: bit 0 left, 1 right, 2 middle
};

class InputDecoder {
 public:
  // term names the terminfo entry whose key sequences are known too.
  explicit InputDecoder(const char* term);
  ~InputDecoder();
  InputDecoder(const InputDecoder&) = delete;
  InputDecoder& operator=(const InputDecoder&) = delete;

  void Push(const char* bytes, size_t length);
  // Appends every complete key and mouse report. An Esc that may start a
  // sequence waits until kEscapeMillis have passed since it came.
  void Decode(uint64_t nowMicros, std::vector<InputEvent>& out);
  // Milliseconds until Decode must run again for a waiting Esc; -1 for none.
  int TimeoutMillis(uint64_t nowMicros) const;
  // Forgets partial input and the buttons held (after a program ran).
  void Reset();

  static constexpr int kEscapeMillis = 25;

 private:
  void DecodeBuffered(uint64_t nowMicros, std::vector<InputEvent>& out);

  struct TermKey* tk_;
  std::string waiting_;  // bytes the decoder's buffer had no room for yet
  enum class Filter { kText, kEscape, kCsiStart, kCsi, kSkip } filter_ = Filter::kText;
  bool escapePending_ = false;
  uint64_t escapeSince_ = 0;
  uint16_t buttons_ = 0;
};
