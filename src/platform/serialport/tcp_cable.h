// Internal: the "tcp:HOST:PORT" backend, a null-modem cable to a TCP peer.
// The cable connects while DTR is on (trying again every few seconds until
// it has been up once), shows DCD and DSR while the connection is up and
// hangs up when DTR drops; bytes pass unchanged at the UART's rate.
#pragma once
#include <string>

#include "platform/serialport/com_backend.h"
#include "platform/serialport/net_dial.h"

class TcpCable : public ComBackend {
 public:
  TcpCable(std::string host, int port) : host_(std::move(host)), port_(port) {}
  ~TcpCable() override;

  void AddPollFds(PollSet& polls) override;
  void Step(BackendStep& step) override;
  uint64_t NextTimer() const override;
  LineInputs Inputs() const override;
  bool Busy() const override { return fd_ >= 0 || dialer_.Pending(); }

 private:
  void Disconnect();

  std::string host_;
  int port_;
  TcpDialer dialer_;
  int fd_ = -1, fdIndex_ = -1;
  bool upOnce_ = false;  // connected since DTR came on
  uint64_t retryAt_ = 0;
  bool retrying_ = false;
  std::string toNet_, toDte_;
};
