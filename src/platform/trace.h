// The trace: timestamped lines of the line's life (dials, connections and
// their negotiation, carrier, flow control, transfers, outside programs),
// appended to the file that the trace setting names, for a user who asks
// why a board does not answer and for the tests.
//
//   2025-03-14 21:07:03.518 +4.207 clickdeck[8127] modem: dial 555-0198 = telnet://127.0.0.1:2323
//
// Off, a trace call is one load of a flag and a branch: its parts are
// neither joined nor formatted, and nothing is asked of the system. On, any
// thread may trace (the program's, the line thread): the line is queued and
// a writer thread of the trace's appends it, so no caller waits on the disk.
// Each write holds whole lines, so the lines of two processes that trace to
// the same file (the terminal and gsz) never interleave within a line. A
// write that fails switches the trace off; TraceStop says so, once, on
// standard error. Passwords and typed bytes are never traced.
#pragma once
#include <atomic>
#include <concepts>
#include <initializer_list>
#include <string>
#include <string_view>

#include "platform/settings.h"

// A piece of a trace line: a text, or a number written out only when the
// trace is on.
class TracePart {
 public:
  TracePart(std::string_view text) : text_(text) {}
  TracePart(const std::string& text) : text_(text) {}
  TracePart(const char* text) : text_(text ? text : "") {}
  template <std::integral T>
  TracePart(T number) : number_(static_cast<unsigned long long>(number)), kind_(Kind::kUnsigned) {
    if constexpr (std::signed_integral<T>)
      if (number < 0) kind_ = Kind::kNegative, number_ = 0ull - number_;
  }
  void AppendTo(std::string& line) const;

 private:
  enum class Kind { kText, kUnsigned, kNegative };
  std::string_view text_;
  unsigned long long number_ = 0;
  Kind kind_ = Kind::kText;
};

namespace trace_internal {
extern std::atomic<bool> on;
void Write(std::initializer_list<TracePart> parts);
}  // namespace trace_internal

inline bool TraceOn() {
  return trace_internal::on.load(std::memory_order_relaxed);
}

// One line, its parts joined: Trace("modem: dial ", number, " = ", address).
// Bytes that are not printable ASCII are written as \xNN, so a board's text
// can neither start a line of its own nor reach a terminal that shows the
// file as a control sequence.
template <typename... Parts>
inline void Trace(const Parts&... parts) {
  if (TraceOn()) [[unlikely]]
    trace_internal::Write({TracePart(parts)...});
}

// Opens the file that `settings.trace` names for appending (created 0600;
// never through a symbolic link, nor into anything but a regular file of
// the user's) and starts the writer; the tag (clickdeck, gsz) marks the
// process's lines. Off when the setting is empty. A relative path is the
// process's directory's; the programs it runs meanwhile get the file's whole
// path in CLICKDECK_TRACE (the environment changes: call it, and TraceStop,
// while no other thread runs). False, with a message, when the file cannot
// be had.
bool TraceStart(const Settings& settings, const std::string& tag, std::string& error);
// Writes what waits, closes the file and puts CLICKDECK_TRACE back; after a
// failed write, says once on standard error that the trace stopped and why.
// Runs at exit too.
void TraceStop();
