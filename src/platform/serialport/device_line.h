// Internal: a COM port that is a real serial device (or a pseudo-terminal)
// through termios: speed and line format from the UART, DTR and RTS through
// the modem-control ioctls, CTS, DSR, RI and DCD read from the line (on,
// where the device has no modem control). A device that goes away drops
// DCD and DSR; it is opened again when it comes back.
#pragma once
#include <termios.h>

#include <string>

#include "platform/serialport/com_backend.h"

class DeviceLine : public ComBackend {
 public:
  explicit DeviceLine(std::string path);
  ~DeviceLine() override;

  bool Present() const override { return present_; }
  void AddPollFds(PollSet& polls) override;
  void Step(BackendStep& step) override;
  uint64_t NextTimer() const override;
  LineInputs Inputs() const override { return inputs_; }
  std::string DevicePath() const override { return path_; }
  void Lend(bool lent) override;

 private:
  bool Open();
  void Lost();
  void Apply(const DteLines& lines, bool force);
  void ReadModemLines(uint64_t now);

  std::string path_;
  bool present_ = false;
  int fd_ = -1, fdIndex_ = -1;
  bool lent_ = false;
  bool modemControl_ = false;
  LineInputs inputs_;
  // What the device was last told.
  bool applied_ = false;
  double rate_ = 0;
  uint8_t lcr_ = 0;
  bool dtr_ = false, rts_ = false, break_ = false;
  uint64_t nextLinesPoll_ = 0, nextReopen_ = 0;
  std::string toDte_;
};
