/*
 * Plays a Hayes modem between a terminal and a TCP connection. Step drives it: it stores the time
 * and poll results that the other methods read, takes the terminal's bytes, moves the dial, the
 * connection and incoming calls along, then hands over what is queued for the terminal. The mode
 * decides whether the terminal's bytes are commands, abort a dial or go to the line through
 * toNet_; the board's bytes come back through toDte_. AddPollFds sets the indices by which Step
 * looks up its events, so it has to run before each Step.
 */
#include "platform/serialport/modem/modem.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/known_hosts.h"
#include "platform/serialport/line_io.h"
#include "platform/serialport/modem/caller_name.h"
#include "platform/serialport/modem/phonebook.h"
#include "platform/serialport/modem/rlogin_link.h"
#include "platform/trace.h"

namespace {
constexpr size_t kLongestCommand = 255;
constexpr uint8_t kXon = 17, kXoff = 19;
constexpr size_t kNetHigh = 65536;      // bytes for the line before the terminal is held
constexpr size_t kCtsOffAbove = 16384;  // CTS drops while this much waits for the line
constexpr size_t kDteHigh = 16384;      // received bytes for the terminal before reading stops
constexpr size_t kDteCap = 65536;       // beyond this, echoes and results are lost
constexpr size_t kReadChunk = 16384;
// In microseconds: a ring every 6 s, with the ring indicator on for the first 2 s.
constexpr uint64_t kRingPeriod = 6000000, kRingOn = 2000000;
constexpr int kRingsBeforeDrop = 10;  // an unanswered caller goes after a minute
constexpr uint64_t kSecond = 1000000;

// The usual keys of the user's: ~/.ssh ("" leaves it to libssh).
std::string UserSshDirectory() {
  const char* home = std::getenv("HOME");
  return home && *home ? std::string(home) + "/.ssh" : "";
}
}  // namespace

Modem::Modem(const Settings& settings)
    : phonebook_(settings.modemPhonebook),
      knownHosts_(KnownHostsPath(settings)),
      sshIdentity_(settings.modemSshIdentity),
      telnet_(settings.modemTelnet),
      pace_(settings.modemPace) {
  if (settings.modemListen > 0) listenFd_ = ListenOnPort(settings.modemListen);
}

Modem::~Modem() {
  ssh_.reset();
  if (fd_ >= 0) close(fd_);
  if (caller_ >= 0) close(caller_);
  if (listenFd_ >= 0) close(listenFd_);
}

uint64_t Modem::GuardMicros() const {
  // S12 counts fiftieths of a second: 50 gives 1000000 microseconds, one second.
  return profile_.s[sreg::kGuard] * 20000ull;
}

// --- the terminal's side ---------------------------------------------------

void Modem::Out(const std::string& text) {
  // Text that does not fit is dropped whole, so the terminal never gets half a result.
  if (toDte_.size() + text.size() > kDteCap) return;
  toDte_ += text;
  // produced_ counts the bytes put in toDte_ and consumed_ those taken out. Inputs compares them
  // to time the loss of carrier, so each place that appends to toDte_ must count here too.
  produced_ += text.size();
}

void Modem::Result(int code) {
  code = HayesReportedCode(code, profile_.resultSet);
  // The trace comes before the quiet test, so it shows results that the terminal is not told.
  if (TraceOn()) Trace("modem: ", HayesResultText(code), profile_.quiet ? " (not told: ATQ1)" : "");
  if (profile_.quiet) return;
  std::string cr(1, static_cast<char>(profile_.s[sreg::kCr]));
  std::string lf(1, static_cast<char>(profile_.s[sreg::kLf]));
  if (profile_.verbose)
    Out(cr + lf + HayesResultText(code) + cr + lf);
  else
    Out(std::to_string(code) + cr);
}

void Modem::Info(const std::string& text) {
  std::string cr(1, static_cast<char>(profile_.s[sreg::kCr]));
  std::string lf(1, static_cast<char>(profile_.s[sreg::kLf]));
  Out(profile_.verbose ? cr + lf + text + cr + lf : text + cr + lf);
}

void Modem::TakeFromDte(std::string& bytes) {
  size_t pos = 0;
  while (pos < bytes.size()) {
    // The mode is looked at again on each pass because a byte can change it: after the CR of ATO
    // the rest of the same buffer is data for the line.
    if (mode_ == Mode::kCommand) {
      CommandByte(bytes[pos++]);
    } else if (mode_ == Mode::kDialing) {
      char c = bytes[pos++];
      // A terminal that ends its lines with CR LF sends the LF after dialling has begun; without
      // this it would abort its own call.
      if (swallowLf_ && c == '\n') {
        swallowLf_ = false;
        continue;
      }
      // Any key aborts a dial, as on a real modem.
      dialer_.Cancel();
      mode_ = Mode::kCommand;
      Result(result::kNoCarrier);
    } else {
      size_t before = pos;
      TakeOnlineData(bytes, pos);
      if (pos == before) break;  // the line is full: the rest waits
    }
  }
  // What was not taken stays in the caller's buffer and is offered again in the next step.
  bytes.erase(0, pos);
}

void Modem::CommandByte(char c) {
  // The echo goes out before the byte is acted on, so a line's CR appears ahead of its result.
  if (profile_.echo) Out(std::string(1, c));
  char upper = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
  switch (parse_) {
    case Parse::kIdle:
      if (upper == 'A') parse_ = Parse::kGotA;
      return;
    case Parse::kGotA:
      if (upper == 'T') {
        parse_ = Parse::kLine;
        line_.clear();
        overflow_ = false;
      } else if (c == '/') {
        // A/ repeats the last line at once, without waiting for a CR.
        parse_ = Parse::kIdle;
        ExecuteLine(lastLine_);
      } else if (upper != 'A') {
        parse_ = Parse::kIdle;
      }
      return;
    case Parse::kLine:
      if (static_cast<uint8_t>(c) == profile_.s[sreg::kCr]) {
        parse_ = Parse::kIdle;
        // A line that was too long is answered with ERROR and not run, and A/ still repeats the
        // one before it.
        if (overflow_) {
          Result(result::kError);
        } else {
          lastLine_ = line_;
          ExecuteLine(line_);
        }
      } else if (static_cast<uint8_t>(c) == profile_.s[sreg::kBackspace]) {
        if (!line_.empty()) line_.pop_back();
      } else if (static_cast<uint8_t>(c) >= 32 && c != 127) {
        if (line_.size() < kLongestCommand)
          line_.push_back(c);
        else
          overflow_ = true;
      }
      return;
  }
}

void Modem::ExecuteLine(const std::string& line) {
  Trace("modem: AT", line);
  // The line's settings are already in profile_ when its steps run, so the results below follow
  // the new settings.
  HayesLine read = HayesRead(line, profile_);
  for (const HayesStep& step : read.steps) {
    switch (step.kind) {
      case HayesStep::kInfo:
        Info(step.text);
        break;
      case HayesStep::kHangUp:
        HangUp();
        DropCaller();
        break;
      case HayesStep::kReset:
        HangUp();
        profile_ = HayesProfile();
        break;
      case HayesStep::kDial:
        Dial(step.text);
        // Dialling, answering and going online report their own results; falling through would add
        // an OK.
        return;
      case HayesStep::kAnswer:
        Answer();
        return;
      case HayesStep::kOnline:
        if (fd_ < 0) {
          Result(result::kNoCarrier);
        } else {
          mode_ = Mode::kOnline;
          Result(HayesConnectCode(rate_, profile_.resultSet));
          // A fresh count and time make the guard silence start from the return to the line, not
          // from before the command.
          pluses_ = 0;
          lastDteAt_ = now_;
        }
        return;
    }
  }
  Result(read.error ? result::kError : result::kOk);
}

// Takes bytes only up to the room left in toNet_ and moves pos past them; an unmoved pos tells
// TakeFromDte that the line is full. Bytes go out in runs, broken only where a flow control byte
// is left out.
void Modem::TakeOnlineData(std::string& bytes, size_t& pos) {
  // Until the SSH session is open, keys go to its negotiation and not to the board.
  if (ssh_ && !ssh_->Open()) return SshKeys(bytes, pos);
  if (toNet_.size() >= kNetHigh) return;
  size_t start = pos;
  // With 65000 bytes waiting, at most 536 more are taken.
  size_t end = std::min(bytes.size(), pos + (kNetHigh - toNet_.size()));
  uint8_t escape = profile_.s[sreg::kEscape];
  uint64_t guard = GuardMicros();
  auto sendRun = [&](size_t from, size_t to) {
    if (to <= from) return;
    if (link_)
      link_->Send(bytes.data() + from, to - from, toNet_);
    else
      toNet_.append(bytes, from, to - from);
  };
  for (; pos < end; ++pos) {
    // &K4: XON and XOFF from the terminal start and stop what the modem
    // gives it (the UART holds the line at once, see Pacing); they are not
    // sent down the line. A program that has the port sends them as data.
    uint8_t byte = static_cast<uint8_t>(bytes[pos]);
    if (profile_.flow == 4 && !lent_ && (byte == kXon || byte == kXoff)) {
      sendRun(start, pos);
      start = pos + 1;
      // Skipping the rest of the loop means XON and XOFF neither break a +++ nor count as activity
      // for the guard time.
      continue;
    }
    // +++: silence for the guard time, three escape characters each within
    // the guard time of the last, then silence again (checked in Step).
    if (static_cast<uint8_t>(bytes[pos]) == escape && escape < 128) {
      // With a guard of 1 s and the last byte at 4.0 s, pluses at 5.0, 5.3 and 5.6 s bring the
      // count to 3, and Step leaves online mode at 6.6 s. A fourth plus sets the count back to 0.
      // Bytes taken in the same step share one time, so three at once count as well.
      if (pluses_ == 0 && now_ - lastDteAt_ >= guard)
        pluses_ = 1;
      else if (pluses_ > 0 && pluses_ < 3 && now_ - lastPlusAt_ <= guard)
        ++pluses_;
      else
        pluses_ = 0;
      lastPlusAt_ = now_;
    } else {
      pluses_ = 0;
    }
    lastDteAt_ = now_;
  }
  // The escape characters are sent down the line too, since only the silence after them shows what
  // they were.
  sendRun(start, pos);
}

void Modem::DtrDropped() {
  Trace("modem: DTR dropped (&D", profile_.dtr, ")");
  switch (profile_.dtr) {
    case 1:
      if (mode_ == Mode::kOnline) {
        // The call stays up; ATO goes back to it.
        mode_ = Mode::kCommand;
        Result(result::kOk);
      }
      return;
    case 2:
    case 3:
      if (mode_ == Mode::kDialing) {
        dialer_.Cancel();
        mode_ = Mode::kCommand;
        Result(result::kNoCarrier);
      } else if (fd_ >= 0) {
        HangUp();
        callGone_ = true;
        Result(result::kNoCarrier);
      }
      // The reset comes after the result, so NO CARRIER is still given in the old settings.
      if (profile_.dtr == 3) profile_ = HayesProfile();
      return;
    default:
      return;
  }
}

void Modem::DeliverToDte(BackendStep& step) {
  // With RTS/CTS flow control the modem holds its bytes while RTS is off.
  if (profile_.flow == 3 && !step.lines.rts) return;
  size_t n = std::min(step.room, toDte_.size());
  step.toDte->append(toDte_, 0, n);
  toDte_.erase(0, n);
  // Tells the backend that bytes are left over for want of room.
  step.wantsRoom = !toDte_.empty();
  consumed_ += n;
}

// --- the telephone line's side ----------------------------------------------

void Modem::Dial(const std::string& afterD) {
  if (fd_ >= 0) {  // online command mode: hang up first
    Result(result::kError);
    return;
  }
  std::string dialString = CleanDialString(afterD);
  if (dialString.empty()) {
    Result(result::kError);
    return;
  }
  std::string target;
  if (!LookUpDialString(phonebook_, dialString, target)) {
    Trace("modem: dial ", dialString, ": no such number in ", phonebook_);
    Result(result::kNoCarrier);
    return;
  }
  // calling_ is kept for the whole call: the dial steps, the choice of protocol and the traces
  // read it.
  if (!ParseDialAddress(target, calling_)) {
    Trace("modem: dial ", dialString, ": \"", target, "\" is no address");
    Result(result::kNoCarrier);
    return;
  }
  if (TraceOn()) Trace("modem: dial ", dialString, " = ", FormatDialAddress(calling_));
  dialer_.Start(calling_.host, calling_.port);
  mode_ = Mode::kDialing;
  swallowLf_ = true;
  // S7 is in seconds, and 0 counts as 1 so that a dial gets some time to connect.
  dialDeadline_ = now_ + std::max<uint64_t>(1, profile_.s[sreg::kCarrierWait]) * kSecond;
}

void Modem::StepDial() {
  dialer_.Step(*polls_);
  switch (dialer_.GetState()) {
    case TcpDialer::State::kConnected:
      Trace("modem: connected to ", calling_.host, " port ", calling_.port);
      // The descriptor now belongs to the modem, and HangUp or the destructor closes it.
      Connect(dialer_.TakeSocket(), TelnetLink::Role::kClient);
      return;
    case TcpDialer::State::kRefused:
      Trace("modem: ", calling_.host, " port ", calling_.port, " refused the call");
      dialer_.Cancel();
      mode_ = Mode::kCommand;
      Result(result::kBusy);
      return;
    case TcpDialer::State::kUnreachable:
    case TcpDialer::State::kNoHost:
      Trace("modem: ", calling_.host,
            dialer_.GetState() == TcpDialer::State::kNoHost ? ": no such host" : ": unreachable");
      dialer_.Cancel();
      mode_ = Mode::kCommand;
      Result(result::kNoCarrier);
      return;
    default:
      // The deadline is tested only while the dial is undecided, so a connection made in the same
      // step still counts.
      if (now_ >= dialDeadline_) {
        Trace("modem: ", calling_.host, " port ", calling_.port, ": no answer within S7's ",
              profile_.s[sreg::kCarrierWait], " s");
        dialer_.Cancel();
        mode_ = Mode::kCommand;
        Result(result::kNoAnswer);
      }
      return;
  }
}

// Takes over a connected descriptor, dialled or answered, and goes online. What the last call left
// in toNet_, link_ and ssh_ is cleared first, or its bytes would go to the new board.
void Modem::Connect(int fd, TelnetLink::Role role) {
  fd_ = fd;
  toNet_.clear();
  link_.reset();
  ssh_.reset();
  // A dialled call takes its protocol from the address; an incoming one has only telnet or plain
  // bytes, by the setting.
  if (role == TelnetLink::Role::kClient)
    StartLine(fd);
  else if (telnet_)
    link_ = std::make_unique<TelnetLink>(role);
  if (link_) link_->Start(toNet_);
  rate_ = HayesConnectRate(dteRate_);
  // The carrier held for the last call's remaining bytes ends here; from now on fd_ alone keeps it
  // up.
  carrierUntil_ = 0;
  mode_ = Mode::kOnline;
  // CONNECT is queued before anything is read from the board, so it comes ahead of the board's
  // first bytes.
  Result(HayesConnectCode(rate_, profile_.resultSet));
  pluses_ = 0;
  lastDteAt_ = now_;
}

// The protocol of the line that was dialled.
void Modem::StartLine(int fd) {
  const DialAddress& a = calling_;
  switch (a.kind) {
    case LineKind::kTelnet:
      Trace("modem: telnet ", telnet_ ? "on" : "off (modem.telnet)");
      if (telnet_) link_ = std::make_unique<TelnetLink>(TelnetLink::Role::kClient);
      return;
    case LineKind::kRaw:
      return;
    case LineKind::kRlogin: {
      std::string caller = CallerName(".");
      // An address without a user logs in under the caller's own name.
      std::string remote = a.user.empty() ? caller : a.user;
      Trace("rlogin: local user ", caller, ", remote user ", remote, ", ",
            RloginLink::kTerminalType);
      link_ = std::make_unique<RloginLink>(caller, remote);
      return;
    }
    case LineKind::kSsh: {
      SshLink::Options options{a.host,      a.port,       a.user.empty() ? CallerName(".") : a.user,
                               knownHosts_, sshIdentity_, UserSshDirectory()};
      Trace("ssh: as ", options.user, ", host keys in ", knownHosts_);
      // libssh closes the descriptor it was given; the modem keeps its own.
      ssh_ = std::make_unique<SshLink>(fcntl(fd, F_DUPFD_CLOEXEC, 0), options, now_);
      return;
    }
  }
}

void Modem::SshKeys(std::string& bytes, size_t& pos) {
  std::string said;
  ssh_->TakeKeys(bytes.data() + pos, bytes.size() - pos, now_, said);
  // All the bytes count as taken, so none typed during negotiation are left to reach the board
  // later.
  pos = bytes.size();
  // The text goes out before the test for failure, so the terminal sees the reason ahead of NO
  // CARRIER.
  Out(said);
  if (ssh_->Failed()) CarrierLost("the SSH call ended");
}

// Can be called with no call up, as the hang-up and reset commands do. Unsent bytes for the line
// are dropped, but toDte_ is kept so that the terminal still gets what the board sent.
void Modem::HangUp() {
  if (fd_ >= 0) Trace("modem: hangs up");
  ssh_.reset();
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  link_.reset();
  toNet_.clear();
  // While dialling, the mode is left to the code that cancels the dialer.
  if (mode_ != Mode::kDialing) mode_ = Mode::kCommand;
}

void Modem::CarrierLost(const char* why) {
  Trace("modem: carrier lost: ", why);
  HangUp();
  callGone_ = true;
  // Set before the result is queued, so that NO CARRIER itself does not hold the carrier. With
  // 5000 bytes produced and 4200 consumed, DCD stays on until the terminal has taken the other
  // 800.
  carrierUntil_ = produced_;
  Result(result::kNoCarrier);
}

void Modem::StepSsh(short revents) {
  if (!ssh_->Open()) {
    std::string said;
    ssh_->Negotiate(now_, said);
    Out(said);
    // A closed connection ends the call here only if the session did not open; an open one is
    // first read to its end below.
    if (ssh_->Failed() || (!ssh_->Open() && PeerGone(revents))) {
      CarrierLost(ssh_->Failed() ? "the SSH call ended" : "the board closed the connection");
      return;
    }
    if (!ssh_->Open()) return;
  }
  ssh_->Send(toNet_);
  if (mode_ != Mode::kOnline) {
    if (PeerGone(revents)) CarrierLost("the board closed the connection");
    return;
  }
  size_t before = toDte_.size();
  // A full buffer counts as open without a read, so the board is held back until the terminal
  // catches up.
  bool open = toDte_.size() >= kDteHigh || ssh_->Receive(toDte_, kDteHigh - toDte_.size());
  // Counted before the call is ended, so that the last bytes are covered by carrierUntil_.
  produced_ += toDte_.size() - before;
  if (!open) CarrierLost("the board ended the SSH session");
}

// rlogin's control byte, sent as TCP urgent data.
void Modem::TakeUrgent() {
  char byte;
  if (recv(fd_, &byte, 1, MSG_OOB | MSG_DONTWAIT) == 1)
    link_->Urgent(static_cast<uint8_t>(byte), toNet_);
}

void Modem::StepConnection() {
  if (fd_ < 0) return;
  short revents = polls_->Revents(fdIndex_);
  if (ssh_) return StepSsh(revents);
  if (link_ && link_->WantsUrgent() && (revents & POLLPRI)) TakeUrgent();
  if (!toNet_.empty()) {
    // MSG_NOSIGNAL turns a send to a closed connection into an error; without it SIGPIPE would by
    // default end the process.
    ssize_t n = WriteOutcome(send(fd_, toNet_.data(), toNet_.size(), MSG_NOSIGNAL | MSG_DONTWAIT));
    if (n == kPeerGone) {
      CarrierLost("the connection broke (a send failed)");
      return;
    }
    toNet_.erase(0, static_cast<size_t>(n));
  }
  if (mode_ != Mode::kOnline) {
    // Online command mode reads nothing, but sees the remote go.
    if (PeerGone(revents)) CarrierLost("the board closed the connection");
    return;
  }
  while (toDte_.size() < kDteHigh) {
    char buffer[kReadChunk];
    ssize_t n = ReadOutcome(
        recv(fd_, buffer, std::min(sizeof buffer, kDteHigh - toDte_.size()), MSG_DONTWAIT));
    if (n == kPeerGone) {
      CarrierLost("the board closed the connection");
      return;
    }
    if (n == 0) return;
    size_t before = toDte_.size();
    if (link_)
      link_->Receive(buffer, static_cast<size_t>(n), toDte_, toNet_);
    else
      toDte_.append(buffer, static_cast<size_t>(n));
    produced_ += toDte_.size() - before;
  }
  // The loop ends here only when toDte_ is full. A plain end of stream is then left for a later
  // recv to find after the bytes before it; only a hang-up or an error ends the call now.
  if (PeerGone(revents) && (revents & (POLLHUP | POLLERR))) CarrierLost("the connection broke");
}

void Modem::StepCalls() {
  if (listenFd_ >= 0 && (polls_->Revents(listenIndex_) & POLLIN)) {
    int fd;
    // Takes every waiting connection: the first may ring if the modem is idle, and the others are
    // closed as busy.
    while ((fd = AcceptConnection(listenFd_)) >= 0) {
      if (caller_ < 0 && fd_ < 0 && mode_ == Mode::kCommand) {
        Trace("modem: an incoming call rings");
        caller_ = fd;
        rings_ = 0;
        nextRing_ = now_;
      } else {
        Trace("modem: an incoming call refused: busy");
        close(fd);  // busy
      }
    }
  }
  if (caller_ >= 0 && PeerGone(polls_->Revents(callerIndex_))) DropCaller();
  if (caller_ >= 0 && now_ >= nextRing_) {
    // Rings come 0, 6 and so on to 54 s after the call; at 60 s the count is 10 and the caller is
    // dropped.
    if (rings_ >= kRingsBeforeDrop) {
      DropCaller();
    } else {
      ++rings_;
      profile_.s[sreg::kRings] = static_cast<uint8_t>(std::min(rings_, 255));
      Result(result::kRing);
      ri_ = true;
      riOffAt_ = now_ + kRingOn;
      nextRing_ = now_ + kRingPeriod;
      int autoAnswer = profile_.s[sreg::kAutoAnswer];
      // S0 at 2 answers on the second ring and 0 leaves it to ATA. RING is already queued, so it
      // comes before CONNECT.
      if (autoAnswer > 0 && rings_ >= autoAnswer) Answer();
    }
  }
  if (ri_ && now_ >= riOffAt_) ri_ = false;
}

void Modem::DropCaller() {
  if (caller_ >= 0) {
    Trace("modem: the caller is let go unanswered");
    close(caller_);
  }
  caller_ = -1;
  rings_ = 0;
  ri_ = false;
  profile_.s[sreg::kRings] = 0;
}

void Modem::Answer() {
  if (caller_ < 0 || fd_ >= 0) {
    Result(result::kNoCarrier);
    return;
  }
  Trace("modem: answers the incoming call");
  int fd = caller_;
  // The descriptor passes from caller_ to fd_; left in both it would be closed twice.
  caller_ = -1;
  ri_ = false;
  rings_ = 0;
  profile_.s[sreg::kRings] = 0;
  Connect(fd, TelnetLink::Role::kServer);
}

// --- the backend -------------------------------------------------------------

void Modem::AddPollFds(PollSet& polls) {
  listenIndex_ = listenFd_ >= 0 ? polls.Add(listenFd_, POLLIN) : -1;
  // A waiting caller is watched only for going away; what it sends stays in the socket until the
  // call is answered.
  callerIndex_ = caller_ >= 0 ? polls.Add(caller_, POLLRDHUP) : -1;
  dialer_.AddPollFds(polls);
  fdIndex_ = -1;
  if (fd_ >= 0 && ssh_) {
    // An SSH call reads while it negotiates with the board, and online while
    // there is room; while it asks the terminal it only watches for a hang-up.
    bool asking = ssh_->Asking();
    bool reading = ssh_->Open() ? mode_ == Mode::kOnline && toDte_.size() < kDteHigh : !asking;
    short events = ssh_->WantsWrite() && !asking ? POLLOUT : 0;
    events |= reading ? POLLIN : POLLRDHUP;
    fdIndex_ = polls.Add(fd_, events);
  } else if (fd_ >= 0) {
    // POLLOUT is asked for only with bytes to send, as a writable socket would otherwise wake the
    // poll at once each time.
    short events = toNet_.empty() ? 0 : POLLOUT;
    if (mode_ == Mode::kOnline && toDte_.size() < kDteHigh) events |= POLLIN;
    if (mode_ != Mode::kOnline) events |= POLLRDHUP;
    if (link_ && link_->WantsUrgent()) events |= POLLPRI;
    fdIndex_ = polls.Add(fd_, events);
  }
}

void Modem::Step(BackendStep& step) {
  now_ = step.now;
  polls_ = step.polls;
  // The rate is held while online, so CONNECT reports the speed in use before the call went up.
  if (mode_ != Mode::kOnline) dteRate_ = step.lines.bitRate;
  if (step.lines.dtrDropped) DtrDropped();
  TakeFromDte(*step.fromDte);
  if (mode_ == Mode::kDialing) StepDial();
  StepConnection();
  StepCalls();
  // Tested after the terminal's bytes are taken, so a byte that arrives in this step has already
  // cleared the count.
  if (mode_ == Mode::kOnline && pluses_ == 3 && now_ - lastPlusAt_ >= GuardMicros()) {
    Trace("modem: +++: online command mode");
    pluses_ = 0;
    mode_ = Mode::kCommand;
    Result(result::kOk);
  }
  // Delivery comes last so that results and data from this very step go out without waiting for
  // another.
  DeliverToDte(step);
  step.callGone = callGone_;
  // The loss of a call is reported to the backend in one step only.
  callGone_ = false;
}

// Gives the earliest time at which Step has something to do without any input. Each timed test in
// the step methods needs its match here, or it would wait for some other event to wake it.
uint64_t Modem::NextTimer() const {
  uint64_t next = kNoTimer;
  if (mode_ == Mode::kDialing) next = std::min(next, dialDeadline_);
  if (mode_ == Mode::kOnline && pluses_ == 3) next = std::min(next, lastPlusAt_ + GuardMicros());
  if (ssh_ && !ssh_->Open()) next = std::min(next, ssh_->Deadline());
  if (caller_ >= 0) next = std::min(next, nextRing_);
  if (ri_) next = std::min(next, riOffAt_);
  return next;
}

LineInputs Modem::Inputs() const {
  // The carrier outlasts the connection until the terminal has taken the board's last bytes; a
  // program that watches DCD would otherwise stop reading too soon.
  bool carrier = fd_ >= 0 || consumed_ < carrierUntil_;
  LineInputs in;
  // CTS matters only with &K3: it drops at 16384 waiting bytes, well before toNet_ is full at
  // 65536, which leaves room for what the terminal still sends.
  in.cts = profile_.flow != 3 || toNet_.size() < kCtsOffAbove;
  in.dsr = profile_.dsr == 0 || carrier;
  in.dcd = profile_.dcd == 0 || carrier;
  in.ri = ri_;
  return in;
}

LinePacing Modem::Pacing() const {
  // &K4: the UART itself stops the line at the terminal's XOFF, at once;
  // what the board sends meanwhile waits in the modem, and once that is full
  // the modem reads no more: the board's TCP stream is held.
  bool xonXoff = profile_.flow == 4 && mode_ == Mode::kOnline;
  if (!pace_) return {false, 0, true, xonXoff};
  // Ten bits to a byte, in microseconds and rounded up so as not to run faster than the line: at
  // 2400 this is 4167.
  uint64_t floor = mode_ == Mode::kOnline ? static_cast<uint64_t>(std::ceil(1e7 / rate_)) : 0;
  return {true, floor, true, xonXoff};
}

bool Modem::Busy() const {
  // A caller that is still ringing counts as busy too.
  return mode_ == Mode::kDialing || fd_ >= 0 || caller_ >= 0;
}
