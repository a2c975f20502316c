// Internal: the virtual modem, a Hayes-compatible 9600 bps modem whose
// telephone line is TCP: AT commands, dialling an address
// ([scheme://][user@]host[:port]: telnet, raw, ssh, rlogin) or a phone-book
// number, the +++ escape, DTR hang-up, incoming calls on a listening port,
// the line's protocol on the connection and pacing at the connect rate.
#pragma once
#include <memory>
#include <string>

#include "platform/dial_address.h"
#include "platform/serialport/com_backend.h"
#include "platform/serialport/modem/hayes.h"
#include "platform/serialport/modem/ssh_link.h"
#include "platform/serialport/modem/stream_link.h"
#include "platform/serialport/modem/telnet_link.h"
#include "platform/serialport/net_dial.h"

class Modem : public ComBackend {
 public:
  explicit Modem(const Settings& settings);
  ~Modem() override;

  void AddPollFds(PollSet& polls) override;
  void Step(BackendStep& step) override;
  uint64_t NextTimer() const override;
  LineInputs Inputs() const override;
  LinePacing Pacing() const override;
  bool Busy() const override;
  void Lend(bool lent) override { lent_ = lent; }

 private:
  enum class Mode { kCommand, kDialing, kOnline };
  enum class Parse { kIdle, kGotA, kLine };

  // The terminal's side.
  void TakeFromDte(std::string& bytes);
  void CommandByte(char c);
  void ExecuteLine(const std::string& line);
  void TakeOnlineData(std::string& bytes, size_t& pos);
  void Out(const std::string& text);
  void Result(int code);
  void Info(const std::string& text);
  void DtrDropped();
  void DeliverToDte(BackendStep& step);

  // The telephone line's side.
  void Dial(const std::string& dialString);
  void StepDial();
  void Connect(int fd, TelnetLink::Role role);
  void StartLine(int fd);
  void HangUp();
  void CarrierLost(const char* why);
  void StepConnection();
  void StepSsh(short revents);
  void TakeUrgent();
  void SshKeys(std::string& bytes, size_t& pos);
  void StepCalls();
  void DropCaller();
  void Answer();
  uint64_t GuardMicros() const;

  // Settings.
  std::string phonebook_, knownHosts_, sshIdentity_;
  bool telnet_ = true, pace_ = true;

  HayesProfile profile_;
  Mode mode_ = Mode::kCommand;
  // An outside program has the port: XON and XOFF are its data.
  bool lent_ = false;
  uint64_t now_ = 0;
  double dteRate_ = 9600;
  const PollSet* polls_ = nullptr;

  // Command line.
  Parse parse_ = Parse::kIdle;
  std::string line_, lastLine_;
  bool overflow_ = false;
  bool swallowLf_ = false;  // the LF that follows a dial command's CR

  // Dialling.
  TcpDialer dialer_;
  uint64_t dialDeadline_ = 0;
  DialAddress calling_;

  // The connection: a TCP socket with the protocol on it (telnet, rlogin;
  // none for raw), or an SSH call over it.
  int fd_ = -1;
  int fdIndex_ = -1;
  std::unique_ptr<StreamLink> link_;
  std::unique_ptr<SshLink> ssh_;
  std::string toNet_;
  int rate_ = 9600;
  bool callGone_ = false;  // for the step: the line drops what was for the call

  // +++ escape.
  int pluses_ = 0;
  uint64_t lastDteAt_ = 0, lastPlusAt_ = 0;

  // Incoming calls.
  int listenFd_ = -1, listenIndex_ = -1;
  int caller_ = -1, callerIndex_ = -1;
  int rings_ = 0;
  uint64_t nextRing_ = 0, riOffAt_ = 0;
  bool ri_ = false;

  // Bytes for the terminal; the carrier drops once the bytes before NO
  // CARRIER have gone.
  std::string toDte_;
  uint64_t produced_ = 0, consumed_ = 0, carrierUntil_ = 0;
};
