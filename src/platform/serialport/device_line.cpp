/*
 * Drives a terminal device without blocking: each Step sends changed line settings, writes the
 * terminal's bytes, reads arrivals into toDte_ and passes on what the caller has room for.
 * AddPollFds goes before Step in each round, since Step finds its poll result through fdIndex_. A
 * lost device is closed, and later Steps try to open it again. While the port is lent, Step leaves
 * the descriptor alone.
 */
#include "platform/serialport/device_line.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/serialport/line_io.h"
#include "platform/serialport/termios_line.h"
#include "platform/trace.h"

namespace {
constexpr uint64_t kLinesPollMicros = 10000;
constexpr uint64_t kReopenMicros = 2000000;
constexpr size_t kReadChunk = 4096;
const LineInputs kNoModemControl{true, true, false, true};  // CTS, DSR and DCD on
}  // namespace

DeviceLine::DeviceLine(std::string path) : path_(std::move(path)) {
  present_ = Open();
  if (!present_) Trace("device ", path_, ": no serial port there; the port stays closed");
}

DeviceLine::~DeviceLine() {
  if (fd_ >= 0) close(fd_);
}

// Whether TIOCMGET succeeds decides modemControl_; without it the inputs stay fixed at
// kNoModemControl. Clearing applied_ makes the next Step send every setting to the new descriptor.
bool DeviceLine::Open() {
  fd_ = open(path_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd_ < 0) return false;
  if (!isatty(fd_)) {
    close(fd_);
    fd_ = -1;
    return false;
  }
  int bits = 0;
  modemControl_ = ioctl(fd_, TIOCMGET, &bits) == 0;
  Trace("device ", path_, ": open", modemControl_ ? "" : ", without modem control lines");
  inputs_ = modemControl_ ? LineInputs{} : kNoModemControl;
  applied_ = false;
  return true;
}

void DeviceLine::Lost() {
  Trace("device ", path_, ": lost; opened again every ", kReopenMicros / 1000000, " s");
  close(fd_);
  fd_ = -1;
  inputs_ = LineInputs{};  // DCD and DSR (and the rest) drop
  toDte_.clear();
}

void DeviceLine::Lend(bool lent) {
  lent_ = lent;
  if (!lent) applied_ = false;  // the program may have changed the settings
}

void DeviceLine::Apply(const DteLines& lines, bool force) {
  if (force || lines.bitRate != rate_ || lines.lcr != lcr_) {
    termios t{};
    if (tcgetattr(fd_, &t) == 0) {
      SetRawLine(t, lines.bitRate, lines.lcr);
      tcsetattr(fd_, TCSANOW, &t);
    }
    rate_ = lines.bitRate;
    lcr_ = lines.lcr;
  }
  if (!modemControl_) return;
  // TIOCMBIS and TIOCMBIC touch only the given bit, so DTR and RTS change independently.
  auto set = [this](int bit, bool on) { ioctl(fd_, on ? TIOCMBIS : TIOCMBIC, &bit); };
  if (force || lines.dtr != dtr_) set(TIOCM_DTR, lines.dtr);
  if (force || lines.rts != rts_) set(TIOCM_RTS, lines.rts);
  if (force || lines.breakOn != break_) ioctl(fd_, lines.breakOn ? TIOCSBRK : TIOCCBRK);
  dtr_ = lines.dtr;
  rts_ = lines.rts;
  break_ = lines.breakOn;
}

void DeviceLine::ReadModemLines(uint64_t now) {
  if (!modemControl_ || now < nextLinesPoll_) return;
  nextLinesPoll_ = now + kLinesPollMicros;
  int bits = 0;
  if (ioctl(fd_, TIOCMGET, &bits) != 0) return;
  inputs_ = {(bits & TIOCM_CTS) != 0, (bits & TIOCM_DSR) != 0, (bits & TIOCM_RI) != 0,
             (bits & TIOCM_CD) != 0};
}

void DeviceLine::AddPollFds(PollSet& polls) {
  fdIndex_ = -1;
  if (fd_ < 0 || lent_) return;
  // With 4096 bytes or more held back, POLLIN is left out, or unread input would end every wait at
  // once.
  short events = toDte_.size() < kReadChunk ? POLLIN : 0;
  fdIndex_ = polls.Add(fd_, events);
}

void DeviceLine::Step(BackendStep& step) {
  if (lent_) return;  // the program has the device
  std::string& from = *step.fromDte;
  if (fd_ < 0) {
    // Bytes sent while the device is away are dropped, not saved for its return.
    from.clear();
    if (step.now >= nextReopen_) {
      nextReopen_ = step.now + kReopenMicros;
      Open();
    }
    if (fd_ < 0) return;
  }
  Apply(step.lines, !applied_);
  applied_ = true;
  if (!from.empty()) {
    ssize_t n = write(fd_, from.data(), from.size());
    if (n > 0) from.erase(0, static_cast<size_t>(n));
    if (n < 0 && errno == EIO) return Lost();
  }
  short revents = step.polls->Revents(fdIndex_);
  if (revents & (POLLIN | POLLHUP | POLLERR)) {
    // The size is checked before each read, so toDte_ can reach 4095 + 4096 = 8191 bytes.
    while (toDte_.size() < kReadChunk) {
      char buffer[kReadChunk];
      ssize_t n = ReadOutcome(read(fd_, buffer, sizeof buffer));
      if (n == kPeerGone) return Lost();
      if (n == 0) break;
      toDte_.append(buffer, static_cast<size_t>(n));
    }
  }
  ReadModemLines(step.now);
  // With room for 32 and 100 bytes held, 32 go out, 68 stay in order and wantsRoom is set.
  size_t n = std::min(step.room, toDte_.size());
  step.toDte->append(toDte_, 0, n);
  toDte_.erase(0, n);
  step.wantsRoom = !toDte_.empty();
}

uint64_t DeviceLine::NextTimer() const {
  if (lent_) return kNoTimer;
  if (fd_ < 0) return nextReopen_;
  return modemControl_ ? nextLinesPoll_ : kNoTimer;
}
