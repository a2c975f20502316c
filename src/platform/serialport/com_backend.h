// Internal: what stands on the far side of a COM port's cable. A backend is
// driven by the line thread (the program's polls under the headless
// platform) and by nothing else, so it needs no locking of its own.
#pragma once
#include <poll.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "platform/serialport/uart.h"
#include "platform/settings.h"

constexpr uint64_t kNoTimer = std::numeric_limits<uint64_t>::max();

// The descriptors one step of the line side waits on, and what came of it.
class PollSet {
 public:
  int Add(int fd, short events) {
    fds_.push_back({fd, events, 0});
    return static_cast<int>(fds_.size()) - 1;
  }
  short Revents(int index) const {
    return index >= 0 && index < static_cast<int>(fds_.size()) ? fds_[index].revents : 0;
  }
  std::vector<pollfd>& Fds() { return fds_; }
  void Clear() { fds_.clear(); }

 private:
  std::vector<pollfd> fds_;
};

// The terminal's side of the cable as the backend sees it.
struct DteLines {
  bool dtr = false, rts = false, breakOn = false;
  bool dtrDropped = false;  // DTR went off since the last step (even if it is back on)
  double bitRate = 9600;    // from the divisor
  uint8_t lcr = 0x03;
};

struct BackendStep {
  uint64_t now = 0;
  DteLines lines;
  std::string* fromDte = nullptr;  // bytes the terminal sent; erase what you take
  std::string* toDte = nullptr;    // append bytes for the terminal...
  size_t room = 0;                 // ...at most this many
  bool wantsRoom = false;          // set: more bytes wait for room
  // Set: the call has gone, and with it what the terminal had sent toward
  // it and the backend had not taken yet.
  bool callGone = false;
  const PollSet* polls = nullptr;
};

class ComBackend {
 public:
  virtual ~ComBackend() = default;
  // false: there is no UART at the port (none, a device that cannot be opened).
  virtual bool Present() const { return true; }
  // Descriptors for the next wait; Step reads their results through the same
  // indices.
  virtual void AddPollFds(PollSet&) {}
  virtual void Step(BackendStep& step) = 0;
  // The platform-clock time at which Step has something to do unasked.
  virtual uint64_t NextTimer() const { return kNoTimer; }
  virtual LineInputs Inputs() const = 0;
  virtual LinePacing Pacing() const { return {}; }
  // Talks to the outside world: under the headless platform the virtual
  // clock then moves in small steps while it has something in hand.
  virtual bool Busy() const { return false; }
  // Around a program that has the port: a device is offered as itself
  // (and leaves the line alone meanwhile); "" asks for a bridge.
  virtual std::string DevicePath() const { return ""; }
  virtual void Lend(bool) {}
};

// The backend a "comN" setting names: modem, tcp:HOST:PORT or a device path;
// nullptr for none (or a setting it does not know).
std::unique_ptr<ComBackend> MakeComBackend(const std::string& setting, const Settings& settings);
