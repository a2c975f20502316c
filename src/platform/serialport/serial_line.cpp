// The line half of the serial hardware: the backends on the far side of the
// UARTs, the pseudo-terminal bridges of lent ports, and the line thread that
// moves bytes between them and the UARTs' rings (see serial_machine.h).
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>

#include "platform/machine/idle.h"
#include "platform/serialport/serial_hardware.h"
#include "platform/serialport/serial_machine.h"
#include "platform/timer.h"
#include "platform/trace.h"

namespace serial {
namespace {
void WriteEvent(int fd) {
  uint64_t one = 1;
  ssize_t ignored = write(fd, &one, sizeof one);
  (void)ignored;
}

uint64_t NextLineTimer(uint64_t now) {
  uint64_t next = kNoTimer;
  for (auto& port : M().ports) {
    Port& p = *port;
    if (!p.backend) continue;
    next = std::min(next, p.backend->NextTimer());
    if (p.bridge)
      next = std::min(next, p.bridge->NextTimer(now, p.bridgeCharMicros, !p.toDte.empty()));
  }
  return next;
}

void RunJobs() {
  Machine& m = M();
  std::unique_lock<std::mutex> lock(m.jobsLock);
  while (!m.jobs.empty()) {
    std::function<void()> job = std::move(m.jobs.front());
    m.jobs.pop_front();
    lock.unlock();
    job();
    lock.lock();
    ++m.jobsDone;
  }
  m.jobDone.notify_all();
}

void LineThread() {
  Machine& m = M();
  PollSet polls;
  while (!m.stopping.load()) {
    // Whoever asks for the line thread from here on wakes the next wait;
    // what was asked before is looked at below.
    m.lineWakePending.store(false);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    RunJobs();
    uint64_t now = PlatformMicros();
    bool news = false;
    for (auto& port : m.ports) news |= PumpPort(*port, now, polls);
    if (news) {
      TellNews();
      PlatformWake();
    }
    polls.Clear();
    polls.Add(m.lineWakeFd, POLLIN);
    AddPollFds(polls, now);
    uint64_t wait = 1000000;
    uint64_t due = NextLineTimer(now);
    if (due != kNoTimer) wait = std::min(wait, due > now ? due - now : 0);
    for (auto& port : m.ports) {
      // A line that hangs up waits for its program to read: look again soon.
      if (port->hangingUp) wait = std::min(wait, kHangUpCheckMicros);
      if (port->bridgeWantsMore) wait = 0;
    }
    timespec timeout{static_cast<time_t>(wait / 1000000), static_cast<long>(wait % 1000000) * 1000};
    ppoll(polls.Fds().data(), polls.Fds().size(), &timeout, nullptr);
    uint64_t drained;
    while (read(m.lineWakeFd, &drained, sizeof drained) > 0) {
    }
  }
}

void LendAll(std::vector<std::string>& environment) {
  for (int com = 0; com < 4; ++com) {
    Port& p = *M().ports[com];
    if (!p.backend) continue;
    std::string path = p.bridge ? p.bridge->Path() : p.backend->DevicePath();
    std::string name = "COM" + std::to_string(com + 1);
    std::string entry = name + "=";
    // A program that knows of them may take a bridged line on its socket.
    auto offerSocket = [&] {
      if (!p.bridge) return;
      environment.push_back(name + "_SOCKET=" + std::to_string(p.bridge->ProgramSocket()));
      environment.push_back(name + "_SOCKET_CONTROL=" + std::to_string(p.bridge->ProgramControl()));
    };
    if (p.lent) {  // lent already
      environment.push_back(entry + path);
      offerSocket();
      continue;
    }
    // The program's thread is parked until this is done: the UART may be
    // looked at and frozen from here.
    if (path.empty()) {
      p.bridge = PtyBridge::Open(p.uart.BitRate(), p.uart.Lcr());
      if (!p.bridge) continue;
      p.bridgeCharMicros = p.uart.LineCharMicros();
      path = p.bridge->Path();
    }
    Trace(name, ": lent to a program on ", path, p.bridge ? " and its socket" : "");
    p.backend->Lend(true);
    p.lent = true;
    p.carrierWhenLent = p.backend->Inputs().dcd;
    p.droppedAt = 0;
    p.uart.SetFrozen(true);
    if (p.bridge) {
      // Bytes that had not reached the UART yet are the program's now.
      std::string waiting;
      p.uart.Incoming().Take(waiting);
      p.toDte.insert(0, waiting);
    }
    environment.push_back(entry + path);
    offerSocket();
  }
}

void ReturnAll() {
  for (auto& port : M().ports) {
    Port& p = *port;
    if (!p.lent) continue;
    Trace("COM", p.com + 1, ": back from the program");
    if (p.bridge) {
      // What the program left unread comes first, then what had not reached it.
      std::string unread = p.bridge->Finish(p.toBackend);
      p.toDte.insert(0, unread);
      p.bridge.reset();
    }
    p.backend->Lend(false);
    p.lent = false;
    p.uart.SetFrozen(false);
    p.pumpWanted = true;
  }
}
}  // namespace

void WakeLineSide(Port& p) {
  Machine& m = M();
  if (m.service == LineService::kProgramPolls) {
    p.pumpWanted = true;
    m.quietUntil = 0;
    return;
  }
  // The work is published before the flag is looked at; the line thread
  // clears the flag before it looks at the work: one of the two sees the
  // other, so no wake-up is lost, and a run of requests costs one write.
  std::atomic_thread_fence(std::memory_order_seq_cst);
  if (m.lineWakePending.load(std::memory_order_relaxed)) return;
  if (!m.lineWakePending.exchange(true)) WriteEvent(m.lineWakeFd);
}

namespace {
// What the terminal sent, for the backend: from the UART, or from the
// program that has the port. True when the UART's ring gave bytes, which is
// news for a transmitter that waits for room there.
bool TakeFromTerminal(Port& p, uint64_t now, const PollSet& polls) {
  if (p.lent) {
    if (p.bridge) p.bridge->Read(polls, now, p.bridgeCharMicros, p.toBackend, kToBackendLimit);
    return false;
  }
  if (p.toBackend.size() >= kToBackendLimit) return false;
  return p.uart.Outgoing().Take(p.toBackend, kToBackendLimit - p.toBackend.size()) > 0;
}

// What the backend gave, for the terminal: into the UART's ring, or to the
// program that has the port. True when the ring got bytes.
bool GiveToTerminal(Port& p, uint64_t now, size_t limit) {
  if (p.lent) {
    if (!p.bridge) return false;
    p.bridge->Write(now, p.bridgeCharMicros, p.toDte);
    // A call that drops hangs the program's line up, as a serial port does.
    // Not at once: what came before the drop (the last ACK of a transfer
    // often comes with it) is read first, and a program that has just done
    // its work gets a moment to end as it would have. What the program sends
    // meanwhile is lost with the line.
    if (p.carrierWhenLent && !p.backend->Inputs().dcd && !p.bridge->HungUp()) {
      if (p.droppedAt == 0) p.droppedAt = now;
      p.toBackend.clear();
      bool read = p.toDte.empty() && p.bridge->Unread() == 0;
      uint64_t since = now - p.droppedAt;
      if ((read && since >= kHangUpSettleMicros) || since >= kHangUpLatestMicros) {
        Trace("COM", p.com + 1, ": the call has gone: the program's line hangs up");
        p.bridge->HangUp();
      }
    }
    // A hung-up line takes nothing until the program has given it back.
    if (p.bridge->HungUp()) p.toDte.clear();
    return false;
  }
  if (p.toDte.empty()) return false;
  ByteRing& incoming = p.uart.Incoming();
  size_t inRing = incoming.Size();
  size_t room = inRing < limit ? limit - inRing : 0;
  size_t put = incoming.Put(p.toDte.data(), std::min(room, p.toDte.size()));
  p.toDte.erase(0, put);
  return put > 0;
}

// What the terminal had sent toward a call that has gone (a board that
// stopped reading leaves plenty) would reach the modem's command line.
void DropWhatWasForTheCall(Port& p) {
  p.toBackend.clear();
  std::string gone;
  p.uart.Outgoing().Take(gone);
}

// "COM1: carrier up", "COM1: CTS off": the far side's lines that changed.
void TraceInputs(const Port& p, const LineInputs& before, const LineInputs& now) {
  if (!TraceOn()) return;
  if (now.dcd != before.dcd) Trace("COM", p.com + 1, ": carrier ", now.dcd ? "up" : "down");
  if (now.cts != before.cts) Trace("COM", p.com + 1, ": CTS ", now.cts ? "on" : "off");
  if (now.dsr != before.dsr) Trace("COM", p.com + 1, ": DSR ", now.dsr ? "on" : "off");
}

// The far side's lines, for the UART when they changed.
bool TellInputs(Port& p) {
  LineInputs inputs = p.backend->Inputs();
  LinePacing pacing = p.backend->Pacing();
  if (inputs == p.inputsTold && pacing == p.pacingTold) return false;
  TraceInputs(p, p.inputsTold, inputs);
  p.inputsTold = inputs;
  p.pacingTold = pacing;
  std::lock_guard<std::mutex> lock(p.exchange.lock);
  p.exchange.inputs = inputs;
  p.exchange.pacing = pacing;
  p.exchange.inputsChanged.store(true, std::memory_order_release);
  return true;
}

// The program took everything the backend gave, and the backend holds more:
// nothing it polls will say so, so it must be asked again at once.
bool BridgeWantsMore(const Port& p, const BackendStep& step) {
  return p.lent && p.bridge && !p.bridge->HungUp() && p.toDte.empty() && step.wantsRoom;
}
}  // namespace

bool PumpPort(Port& p, uint64_t now, const PollSet& polls) {
  if (!p.backend) return false;
  Exchange& x = p.exchange;
  BackendStep step;
  step.now = now;
  step.polls = &polls;
  step.fromDte = &p.toBackend;
  step.toDte = &p.toDte;
  {
    std::lock_guard<std::mutex> lock(x.lock);
    step.lines = x.lines;
    x.lines.dtrDropped = false;
  }
  size_t limit = p.lent ? kUnpacedIncoming : IncomingLimit(p.backend->Pacing());
  bool news = false;
  // A backend that takes what it was given may take more: a few rounds, so
  // that bytes left in the ring do not wait for the next wake-up.
  for (int round = 0; round < 4; ++round) {
    news |= TakeFromTerminal(p, now, polls);
    size_t queued = (p.lent ? 0 : p.uart.Incoming().Size()) + p.toDte.size();
    step.room = queued < limit ? limit - queued : 0;
    size_t offered = p.toBackend.size();
    p.backend->Step(step);
    if (step.callGone && !p.lent) DropWhatWasForTheCall(p);
    step.callGone = false;
    news |= GiveToTerminal(p, now, limit);
    bool tookAll = p.toBackend.size() < offered && p.toBackend.empty();
    if (p.lent) {
      if (!BridgeWantsMore(p, step)) break;
      continue;
    }
    if (!tookAll || p.uart.Outgoing().Empty()) break;
  }
  x.wantsRoom.store(step.wantsRoom || (!p.lent && !p.toDte.empty()), std::memory_order_relaxed);
  p.bridgeWantsMore = BridgeWantsMore(p, step);
  p.hangingUp = p.lent && p.bridge && !p.bridge->HungUp() && p.droppedAt != 0;
  news |= TellInputs(p);
  return news;
}

void AddPollFds(PollSet& polls, uint64_t now) {
  for (auto& port : M().ports) {
    Port& p = *port;
    if (!p.backend) continue;
    size_t before = polls.Fds().size();
    p.backend->AddPollFds(polls);
    if (p.bridge) p.bridge->AddPollFds(polls, now, p.bridgeCharMicros, !p.toDte.empty());
    p.waitsOnFds = polls.Fds().size() > before;
  }
}

void StartLineThread() {
  Machine& m = M();
  m.lineWakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  m.lineThread = std::thread(LineThread);
}

void StopLineThread() {
  Machine& m = M();
  {
    std::lock_guard<std::mutex> lock(m.jobsLock);
    m.stopping = true;
  }
  m.jobDone.notify_all();
  WriteEvent(m.lineWakeFd);
  m.lineThread.join();
  close(m.lineWakeFd);
}

void RunOnLineSide(std::function<void()> fn) {
  Machine& m = M();
  if (m.service == LineService::kProgramPolls) {
    fn();
    return;
  }
  std::unique_lock<std::mutex> lock(m.jobsLock);
  m.jobs.push_back(std::move(fn));
  uint64_t mine = ++m.jobsQueued;
  lock.unlock();
  m.lineWakePending.store(true);
  WriteEvent(m.lineWakeFd);
  lock.lock();
  m.jobDone.wait(lock, [&] { return m.jobsDone >= mine || m.stopping; });
}
}  // namespace serial

std::vector<std::string> SerialLendPorts() {
  std::vector<std::string> environment;
  if (serial::Running()) serial::RunOnLineSide([&] { serial::LendAll(environment); });
  return environment;
}

void SerialReturnPorts() {
  if (serial::Running()) serial::RunOnLineSide(serial::ReturnAll);
}
