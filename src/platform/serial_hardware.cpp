// The serial hardware: four virtual UARTs, the interrupt controller and the
// threads that serve them.
//
// One mutex guards the UARTs and the controller. The real platform has two
// threads: the line thread waits on the backends' descriptors and the
// UARTs' next due times and moves bytes; the interrupt thread delivers IRQs
// through RunHardwareInterrupt, whose handler reads and writes the UARTs
// again, so it never holds the mutex across a handler. Backends belong to
// the line thread alone. Under the headless platform the main thread does
// both jobs in SerialHardwareService, in virtual time.
#include "platform/serial_hardware.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/com_backend.h"
#include "platform/headless.h"
#include "platform/idle.h"
#include "platform/interrupts.h"
#include "platform/interrupts_internal.h"
#include "platform/pic.h"
#include "platform/pty_bridge.h"
#include "platform/script_backend.h"
#include "platform/settings.h"
#include "platform/timer.h"

namespace {
constexpr int kIrqOfCom[4] = {4, 3, 4, 3};
// Bytes queued before the UART: a few on a paced line (so that what follows
// them, such as a dropped carrier, keeps its time), many on an unpaced one.
constexpr size_t kPacedIncoming = 32;
constexpr size_t kUnpacedIncoming = 16384;
constexpr size_t kToBackendLimit = 16384;
// Received bytes one interrupt may take in a row on an unpaced line before
// the handler has to return and let the main thread in.
constexpr int kUnpacedBurst = 256;
// Headless: how far the virtual clock may jump while a backend talks to
// the outside world.
constexpr uint64_t kBusyStepMicros = 1000;

thread_local bool t_lineThread = false;
thread_local bool t_interruptThread = false;

struct Port {
  Uart uart{false};
  std::unique_ptr<ComBackend> backend;  // line thread only
  ScriptBackend* script = nullptr;
  // Line thread only: bytes on their way between the UART and the backend.
  std::string toBackend, toDte;
  std::unique_ptr<PtyBridge> bridge;
  bool carrierWhenLent = false;  // line thread only
  // Under the mutex.
  bool lent = false;
  int burstLeft = 0;
  uint8_t lastRead[8] = {};
  bool requesting = false;  // the UART's interrupt request as last seen
  bool wantsRoom = false;   // the backend has bytes waiting for room
};

struct Machine {
  bool headless = false;
  std::mutex m;
  Pic pic;
  std::array<Port, 4> ports;
  // Real platform.
  std::condition_variable irqWake, jobDone;
  std::atomic<bool> stopping{false};  // set under the mutex, read without it too
  bool lineWakePending = false;
  int lineWakeFd = -1;
  std::deque<std::function<void()>> jobs;
  uint64_t jobsQueued = 0, jobsDone = 0;
  std::thread lineThread, interruptThread;
  // Headless.
  bool inService = false;
  // Nothing can happen before this time unless a register is touched.
  uint64_t quietUntil = 0;
};
std::unique_ptr<Machine> g;

uint8_t LineLevels() {
  uint8_t levels = 0;
  for (int com = 0; com < 4; ++com)
    if (g->ports[com].requesting) levels |= static_cast<uint8_t>(1 << kIrqOfCom[com]);
  return levels;
}

// Under the mutex, after anything that may change an interrupt request:
// of one port, or of any (nullptr).
void NoteChange(Port* changed = nullptr) {
  g->quietUntil = 0;
  if (changed) {
    bool requesting = changed->uart.InterruptRequest();
    if (requesting == changed->requesting) return;
    changed->requesting = requesting;
  } else {
    for (Port& p : g->ports) p.requesting = p.uart.InterruptRequest();
  }
  g->pic.SetLines(LineLevels());
  if (!g->headless && g->pic.NextToDeliver() >= 0) g->irqWake.notify_one();
}

// The clock, for a line that is timed.
uint64_t NowFor(const Uart& uart) {
  return uart.Pacing().paced ? PlatformMicros() : 0;
}

// Under the mutex: the line thread has something to look at.
void WakeLineThread() {
  if (g->headless || g->lineWakePending) return;
  g->lineWakePending = true;
  uint64_t one = 1;
  ssize_t ignored = write(g->lineWakeFd, &one, sizeof one);
  (void)ignored;
}

bool IsStatusRegister(int reg) {
  return reg == uart_reg::kIir || reg == uart_reg::kLsr || reg == uart_reg::kMsr;
}

// A poll by the program's main thread (not by a handler or our threads).
bool IsProgramPoll(int reg) {
  return IsStatusRegister(reg) && !t_lineThread && !t_interruptThread && !InHardwareInterrupt();
}

DteLines LinesOf(Uart& uart) {
  DteLines lines;
  lines.dtr = uart.Dtr();
  lines.rts = uart.Rts();
  lines.breakOn = uart.BreakOn();
  lines.dtrDropped = uart.TakeDtrDrop();
  lines.bitRate = uart.BitRate();
  lines.lcr = uart.Lcr();
  return lines;
}

size_t IncomingLimit(const LinePacing& pacing) {
  return pacing.paced ? kPacedIncoming : kUnpacedIncoming;
}

// One step of a port's backend (line thread, or the main thread headless);
// answers whether anything the program can see has changed.
bool PumpPort(Port& p, uint64_t now, const PollSet& polls) {
  if (!p.backend) return false;
  uint64_t before;
  BackendStep step;
  step.now = now;
  step.polls = &polls;
  uint64_t charMicros = 0;
  bool lent = false;
  {
    std::lock_guard<std::mutex> lock(g->m);
    before = p.uart.Signature();
    p.uart.Advance(now);
    lent = p.lent;
    if (!lent && p.toBackend.size() < kToBackendLimit)
      p.uart.Outgoing().MoveTo(p.toBackend, kToBackendLimit - p.toBackend.size());
    step.lines = LinesOf(p.uart);
    charMicros = p.uart.LineCharMicros();
    size_t queued = (lent ? 0 : p.uart.Incoming().size()) + p.toDte.size();
    size_t limit = lent ? kUnpacedIncoming : IncomingLimit(p.backend->Pacing());
    step.room = queued < limit ? limit - queued : 0;
  }
  if (lent && p.bridge) p.bridge->Read(polls, now, charMicros, p.toBackend, kToBackendLimit);
  step.fromDte = &p.toBackend;
  step.toDte = &p.toDte;
  p.backend->Step(step);
  if (lent && p.bridge) {
    // A call that drops hangs the program's line up, as a serial port does:
    // what was on its way either way is lost with the line.
    if (p.carrierWhenLent && !p.backend->Inputs().dcd && !p.bridge->HungUp()) {
      p.bridge->HangUp();
      p.toBackend.clear();
    }
    p.bridge->Write(now, charMicros, p.toDte);
    // A hung-up line takes nothing until the program has given it back.
    if (p.bridge->HungUp()) p.toDte.clear();
  }
  std::lock_guard<std::mutex> lock(g->m);
  p.wantsRoom = step.wantsRoom;
  // The program took bytes: the backend's next ones follow at once.
  if (lent && p.bridge && step.wantsRoom && p.toDte.size() < kUnpacedIncoming) WakeLineThread();
  p.uart.SetPacing(p.backend->Pacing());
  p.uart.SetInputs(p.backend->Inputs());
  if (!lent && !p.toDte.empty()) {
    p.uart.AddIncoming(p.toDte.data(), p.toDte.size(), now);
    p.toDte.clear();
  }
  p.uart.Advance(now);
  NoteChange(&p);
  // A byte that crossed just now waits for the next step.
  if (!lent && !p.uart.Outgoing().empty() && p.toBackend.size() < kToBackendLimit) WakeLineThread();
  return p.uart.Signature() != before;
}

void AddPollFds(PollSet& polls, uint64_t now) {
  for (Port& p : g->ports) {
    if (!p.backend) continue;
    p.backend->AddPollFds(polls);
    if (p.bridge) {
      uint64_t charMicros;
      {
        std::lock_guard<std::mutex> lock(g->m);
        charMicros = p.uart.LineCharMicros();
      }
      p.bridge->AddPollFds(polls, now, charMicros, !p.toDte.empty());
    }
  }
}

uint64_t NextDue(uint64_t now) {
  uint64_t next = kNoTimer;
  for (Port& p : g->ports) {
    if (!p.backend) continue;
    next = std::min(next, p.backend->NextTimer());
    std::lock_guard<std::mutex> lock(g->m);
    next = std::min(next, p.uart.NextDue());
    if (p.bridge)
      next = std::min(next, p.bridge->NextTimer(now, p.uart.LineCharMicros(), !p.toDte.empty()));
  }
  return next;
}

// Runs fn where the backends live: at once headless, else on the line
// thread, waiting until it is done.
void RunOnLineThread(std::function<void()> fn) {
  if (g->headless) {
    fn();
    return;
  }
  std::unique_lock<std::mutex> lock(g->m);
  g->jobs.push_back(std::move(fn));
  uint64_t mine = ++g->jobsQueued;
  WakeLineThread();
  g->jobDone.wait(lock, [&] { return g->jobsDone >= mine || g->stopping; });
}

void RunJobs() {
  std::unique_lock<std::mutex> lock(g->m);
  while (!g->jobs.empty()) {
    std::function<void()> job = std::move(g->jobs.front());
    g->jobs.pop_front();
    lock.unlock();
    job();
    lock.lock();
    ++g->jobsDone;
  }
  g->jobDone.notify_all();
}

void LineThread() {
  t_lineThread = true;
  PollSet polls;
  while (true) {
    uint64_t now = PlatformMicros();
    polls.Clear();
    polls.Add(g->lineWakeFd, POLLIN);
    AddPollFds(polls, now);
    uint64_t due = NextDue(now);
    timespec timeout{1, 0};
    if (due != kNoTimer) {
      uint64_t wait = due > now ? due - now : 0;
      if (wait < 1000000) timeout = {0, static_cast<long>(wait * 1000)};
    }
    ppoll(polls.Fds().data(), polls.Fds().size(), &timeout, nullptr);
    {
      // Whatever asks for the line thread from here on wakes the next wait.
      std::lock_guard<std::mutex> lock(g->m);
      if (g->stopping) break;
      g->lineWakePending = false;
      uint64_t drained;
      while (read(g->lineWakeFd, &drained, sizeof drained) > 0) {
      }
    }
    RunJobs();
    now = PlatformMicros();
    bool changed = false;
    for (Port& p : g->ports) changed |= PumpPort(p, now, polls);
    if (changed) PlatformWake();
  }
}

// Runs one interrupt the PIC has ready. Called with the lock held; returns
// with it held again.
void DeliverOne(std::unique_lock<std::mutex>& lock, int irq) {
  g->pic.Acknowledge(irq);
  for (int com = 0; com < 4; ++com)
    if (kIrqOfCom[com] == irq) g->ports[com].burstLeft = kUnpacedBurst;
  lock.unlock();
  bool claimed = true;
  RunHardwareInterrupt(static_cast<uint8_t>(8 + irq), &claimed);
  lock.lock();
  if (!claimed) g->pic.Unclaimed(irq);
  // Bytes the burst limit held back land now.
  uint64_t now = PlatformMicros();
  for (Port& p : g->ports) {
    p.uart.HoldReceive(false);
    p.uart.Advance(now);
  }
  NoteChange();
}

// One processor: the program cannot take interrupts faster than it runs.
// After each interrupt this thread waits until the program has moved on (a
// poll, an STI, or going to sleep) or a long while has passed.
// While the system has put the program's thread aside, a line running as fast
// as the UART takes bytes would otherwise fill the receive buffer before the
// program could send XOFF.
bool WaitForTheProgram(uint64_t lastProgress) {
  constexpr auto kAbsentProgram = std::chrono::milliseconds(20);
  auto start = std::chrono::steady_clock::now();
  for (int spins = 0; !g->stopping; ++spins) {
    if (MainThreadProgress() != lastProgress) return true;
    if (std::chrono::steady_clock::now() - start >= kAbsentProgram) return true;
    if (spins < 16)
      std::this_thread::yield();
    else
      std::this_thread::sleep_for(std::chrono::microseconds(50));
  }
  return false;
}

void InterruptThread() {
  t_interruptThread = true;
  std::unique_lock<std::mutex> lock(g->m);
  uint64_t lastProgress = MainThreadProgress() - 1;
  while (!g->stopping) {
    if (g->pic.NextToDeliver() < 0) {
      g->irqWake.wait(lock);
      continue;
    }
    lock.unlock();
    bool go = WaitForTheProgram(lastProgress);
    lock.lock();
    if (!go) continue;
    int irq = g->pic.NextToDeliver();
    if (irq < 0) continue;
    lastProgress = MainThreadProgress();
    DeliverOne(lock, irq);
    PlatformWake();
  }
}

// Headless: IRQs at the program's polls, while interrupts are enabled.
void DeliverHeadless() {
  while (true) {
    int irq;
    {
      std::lock_guard<std::mutex> lock(g->m);
      irq = g->pic.NextToDeliver();
      if (irq < 0) return;
      g->pic.Acknowledge(irq);
    }
    bool claimed = true;
    bool ran = RunHardwareInterrupt(static_cast<uint8_t>(8 + irq), &claimed);
    std::lock_guard<std::mutex> lock(g->m);
    if (!ran) {
      g->pic.Unacknowledge(irq);
      return;
    }
    if (!claimed) g->pic.Unclaimed(irq);
    NoteChange();
  }
}

Port* PortAt(int com) {
  return g && com >= 0 && com < 4 ? &g->ports[com] : nullptr;
}

Port* ScriptPort(int com) {
  Port* p = PortAt(com - 1);
  return p && p->script ? p : nullptr;
}

void LendAll(std::vector<std::string>& environment) {
  for (int com = 0; com < 4; ++com) {
    Port& p = g->ports[com];
    if (!p.backend || !p.backend->Present() || p.script) continue;
    std::string path = p.bridge ? p.bridge->Path() : p.backend->DevicePath();
    std::string entry = "COM" + std::to_string(com + 1) + "=";
    if (p.lent) {  // lent already
      environment.push_back(entry + path);
      continue;
    }
    double rate;
    uint8_t lcr;
    {
      std::lock_guard<std::mutex> lock(g->m);
      rate = p.uart.BitRate();
      lcr = p.uart.Lcr();
    }
    if (path.empty()) {
      p.bridge = PtyBridge::Open(rate, lcr);
      if (!p.bridge) continue;
      path = p.bridge->Path();
    }
    p.backend->Lend(true);
    p.carrierWhenLent = p.backend->Inputs().dcd;
    std::lock_guard<std::mutex> lock(g->m);
    p.lent = true;
    p.uart.SetFrozen(true);
    if (p.bridge) {
      // Bytes that had not reached the UART yet are the program's now.
      std::string waiting;
      p.uart.Incoming().MoveTo(waiting);
      p.toDte.insert(0, waiting);
    }
    environment.push_back(entry + path);
  }
}

void ReturnAll() {
  uint64_t now = PlatformMicros();
  for (Port& p : g->ports) {
    if (!p.lent) continue;
    std::string unread;
    if (p.bridge) {
      unread = p.bridge->Finish(p.toBackend);
      unread += p.toDte;
      p.toDte.clear();
      p.bridge.reset();
    }
    p.backend->Lend(false);
    std::lock_guard<std::mutex> lock(g->m);
    p.lent = false;
    p.uart.SetFrozen(false);
    p.uart.AddIncoming(unread.data(), unread.size(), now);
    NoteChange();
  }
}
}  // namespace

uint8_t UartRead(int com, int reg) {
  Port* p = PortAt(com);
  if (!p) return 0xFF;
  bool poll = IsProgramPoll(reg);
  if (poll) PlatformService();
  uint8_t value;
  bool changed = false;
  {
    std::lock_guard<std::mutex> lock(g->m);
    if (!p->uart.Present()) return 0xFF;
    bool receiveBuffer = reg == uart_reg::kData && !(p->uart.Lcr() & 0x80);
    // An interrupt takes so many bytes in a row, then has to return.
    if (receiveBuffer && t_interruptThread && --p->burstLeft <= 0) p->uart.HoldReceive(true);
    value = p->uart.Read(reg, NowFor(p->uart));
    if (receiveBuffer) {
      // The line thread refills the queue once it is half empty, and times
      // a byte that waited for this read.
      bool refill =
          p->wantsRoom && p->uart.Incoming().size() <= IncomingLimit(p->uart.Pacing()) / 2;
      if (refill) p->wantsRoom = false;
      if (refill || (p->uart.Pacing().paced && p->uart.NextDue() != kNoTimer)) WakeLineThread();
    }
    NoteChange(p);
    if (poll) {
      changed = value != p->lastRead[reg];
      p->lastRead[reg] = value;
    }
  }
  if (poll) PlatformPoll(changed || (reg == uart_reg::kIir && !(value & 1)));
  return value;
}

void UartWrite(int com, int reg, uint8_t value) {
  Port* p = PortAt(com);
  if (!p) return;
  std::lock_guard<std::mutex> lock(g->m);
  if (!p->uart.Present()) return;
  bool transmit = reg == uart_reg::kData && !(p->uart.Lcr() & 0x80);
  bool wasIdle = p->uart.Outgoing().empty();
  p->uart.Write(reg, value, NowFor(p->uart));
  NoteChange(p);
  if (transmit) {
    // Once per burst: the line thread takes everything queued by then.
    if ((wasIdle && !p->uart.Outgoing().empty()) ||
        (p->uart.Pacing().paced && p->uart.NextDue() != kNoTimer))
      WakeLineThread();
  } else if (reg != uart_reg::kScratch && reg != uart_reg::kIer) {
    WakeLineThread();
  }
}

uint8_t PicRead(uint16_t port) {
  if (!g) return port == 0x21 ? 0xB8 : 0;
  std::lock_guard<std::mutex> lock(g->m);
  return g->pic.Read(port);
}

void PicWrite(uint16_t port, uint8_t value) {
  if (!g) return;
  std::lock_guard<std::mutex> lock(g->m);
  g->pic.Write(port, value);
  NoteChange();
}

void SerialHardwareStart(bool headless) {
  SerialHardwareStop();
  g = std::make_unique<Machine>();
  g->headless = headless;
  const Settings& settings = PlatformSettings();
  uint64_t now = PlatformMicros();
  for (int com = 0; com < 4; ++com) {
    Port& p = g->ports[com];
    p.backend = MakeComBackend(settings.com[com], com, settings, headless);
    bool present = p.backend && p.backend->Present();
    if (!present) p.backend.reset();
    p.script = present ? AsScript(p.backend.get()) : nullptr;
    p.uart = Uart(present);
    if (present) {
      p.uart.PowerOn(p.backend->Inputs(), p.backend->Pacing());
      p.uart.Advance(now);
    }
  }
  if (headless) return;
  g->lineWakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  g->lineThread = std::thread(LineThread);
  g->interruptThread = std::thread(InterruptThread);
}

void SerialHardwareStop() {
  if (!g) return;
  if (!g->headless) {
    // A handler waiting for the interrupt lock must be able to finish.
    if (!InterruptsEnabled()) EnableInterrupts();
    {
      std::lock_guard<std::mutex> lock(g->m);
      g->stopping = true;
      g->irqWake.notify_all();
      g->jobDone.notify_all();
      WakeLineThread();
      uint64_t one = 1;
      ssize_t ignored = write(g->lineWakeFd, &one, sizeof one);
      (void)ignored;
    }
    g->lineThread.join();
    g->interruptThread.join();
    close(g->lineWakeFd);
  }
  g.reset();
}

void SerialHardwareService() {
  if (!g || !g->headless || g->inService) return;
  uint64_t now = PlatformMicros();
  if (now < g->quietUntil) return;
  g->inService = true;
  static PollSet polls;
  polls.Clear();
  AddPollFds(polls, now);
  if (!polls.Fds().empty()) {
    timespec none{0, 0};
    ppoll(polls.Fds().data(), polls.Fds().size(), &none, nullptr);
  }
  for (Port& p : g->ports) {
    if (p.script) {
      // The scripted peer only needs a step when the UART has sent something.
      std::lock_guard<std::mutex> lock(g->m);
      p.uart.Advance(now);
      NoteChange();
      if (p.uart.Outgoing().empty()) continue;
    }
    PumpPort(p, now, polls);
  }
  if (InterruptsEnabled() && !InHardwareInterrupt()) DeliverHeadless();
  g->inService = false;
  // Scripted peers only act when the test or the program does something.
  uint64_t quiet = kNoTimer;
  std::lock_guard<std::mutex> lock(g->m);
  for (Port& p : g->ports) {
    if (p.backend && !p.script) quiet = 0;
    if (!p.uart.Outgoing().empty()) quiet = 0;
    quiet = std::min(quiet, p.uart.NextDue());
  }
  if (g->pic.NextToDeliver() >= 0) quiet = 0;
  g->quietUntil = quiet;
}

uint64_t SerialHardwareNextEvent() {
  if (!g || !g->headless) return kNoTimer;
  uint64_t now = PlatformMicros();
  uint64_t next = NextDue(now);
  for (Port& p : g->ports)
    if (p.backend && p.backend->Busy()) next = std::min(next, now + kBusyStepMicros);
  std::lock_guard<std::mutex> lock(g->m);
  if (g->pic.NextToDeliver() >= 0 && InterruptsEnabled()) next = now;
  return next;
}

std::vector<std::string> SerialLendPorts() {
  std::vector<std::string> environment;
  if (g) RunOnLineThread([&] { LendAll(environment); });
  return environment;
}

void SerialReturnPorts() {
  if (g) RunOnLineThread(ReturnAll);
}

void HeadlessComSend(int com, const std::string& bytes) {
  Port* p = ScriptPort(com);
  if (!p) return;
  std::lock_guard<std::mutex> lock(g->m);
  p->uart.AddIncoming(bytes.data(), bytes.size(), PlatformMicros());
  NoteChange();
}

std::string HeadlessComTake(int com) {
  Port* p = ScriptPort(com);
  if (!p) return "";
  std::string sent;
  {
    std::lock_guard<std::mutex> lock(g->m);
    p->uart.Advance(PlatformMicros());
    p->uart.Outgoing().MoveTo(p->toBackend);
    NoteChange();
  }
  std::string taken = p->script->TakeSent() + p->toBackend;
  p->toBackend.clear();
  return taken;
}

void HeadlessComLines(int com, bool cts, bool dsr, bool dcd, bool ri) {
  Port* p = ScriptPort(com);
  if (!p) return;
  LineInputs lines{cts, dsr, ri, dcd};
  p->script->SetLines(lines);
  std::lock_guard<std::mutex> lock(g->m);
  p->uart.SetInputs(lines);
  NoteChange();
}
