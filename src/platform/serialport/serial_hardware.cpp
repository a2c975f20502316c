// The program's half of the serial hardware: the UARTs' registers, the
// interrupt controller and the delivery of their interrupts at the
// program's boundaries (see serial_machine.h for the two halves).
#include "platform/serialport/serial_hardware.h"

#include <algorithm>
#include <cmath>

#include "platform/interrupts.h"
#include "platform/machine/idle.h"
#include "platform/machine/interrupts_internal.h"
#include "platform/machine/port_bus.h"
#include "platform/serialport/serial_machine.h"
#include "platform/timer.h"
#include "platform/trace.h"

using namespace serial;

namespace {
// Received bytes one interrupt may take in a row before the handler has to
// return and let the program go on. On an unpaced line whose program stops
// the far side with XOFF when its buffer holds so many bytes (the
// terminal's main loop), the next byte then waits as many of the program's
// boundaries if another burst is waiting: the flood comes at about a byte a
// step, so the program finds it only a burst past its count, not a burst for
// every boundary it made since it last looked. The end of a short message
// lands at once, and a program that takes what comes without XOFF gets the
// line's full speed.
constexpr int kBurst = 16;
// The program's boundaries between XON and the unpaced far side starting
// again (see Uart::XonHeld): long enough for the terminal's main loop to
// take a few hundred bytes meanwhile.
constexpr int kXonTurnaround = 2048;

struct SerialHardware {
  std::unique_ptr<Machine> machine;
};
SerialHardware g;

bool IsStatusRegister(int reg) {
  return reg == uart_reg::kIir || reg == uart_reg::kLsr || reg == uart_reg::kMsr;
}

int ComOfPort(uint16_t port) {
  switch (port & ~7) {
    case 0x3F8:
      return 0;
    case 0x2F8:
      return 1;
    case 0x3E8:
      return 2;
    default:
      return 3;
  }
}

void UpdateDeliverable() {
  Machine& m = M();
  m.deliverable = m.pic.NextToDeliver() >= 0;
  if (m.deliverable) m.armed.store(true, std::memory_order_relaxed);
}

// The IRQ lines as the ports' requests drive them: IRQ 4 from COM1 and COM3,
// IRQ 3 from COM2 and COM4.
void SetLevels() {
  Machine& m = M();
  uint8_t levels = static_cast<uint8_t>(((m.requesting & 0x05) ? 1 << 4 : 0) |
                                        ((m.requesting & 0x0A) ? 1 << 3 : 0));
  m.pic.SetLines(levels);
  UpdateDeliverable();
}

void NoteRequest(int com, bool requesting) {
  uint8_t bit = static_cast<uint8_t>(1 << com);
  uint8_t before = M().requesting;
  M().requesting = requesting ? before | bit : before & ~bit;
  if (M().requesting != before) SetLevels();
}

// After anything that may change the interrupt requests of all ports.
void RefreshRequests() {
  uint8_t requesting = 0;
  for (int com = 0; com < 4; ++com)
    if (M().ports[com]->uart.InterruptRequest()) requesting |= static_cast<uint8_t>(1 << com);
  M().requesting = requesting;
  SetLevels();
}

void TakeNewsNow();

// What the line half brought: bytes, the far side's lines (the fast path is
// one load of a flag).
inline void TakeNews() {
  if (M().news.load(std::memory_order_acquire)) TakeNewsNow();
}

// "8N1" for a line control register.
std::string LineFormat(uint8_t lcr) {
  char parity = !(lcr & 0x08)  ? 'N'
                : (lcr & 0x20) ? ((lcr & 0x10) ? 'S' : 'M')
                               : ((lcr & 0x10) ? 'E' : 'O');
  return {static_cast<char>('5' + (lcr & 3)), parity, (lcr & 4) ? '2' : '1'};
}

// "COM1: DTR off", "COM1: 9600 bits/s 8N1": the terminal's lines that
// changed (the speed once the divisor latch is closed again).
void TraceLines(const Port& p, const DteLines& before, const DteLines& now, bool dropped) {
  if (!TraceOn()) return;
  int com = p.com + 1;
  if (dropped && now.dtr) Trace("COM", com, ": DTR dropped and raised again");
  if (now.dtr != before.dtr) Trace("COM", com, ": DTR ", now.dtr ? "on" : "off");
  if (now.rts != before.rts) Trace("COM", com, ": RTS ", now.rts ? "on" : "off");
  if (now.breakOn != before.breakOn) Trace("COM", com, ": break ", now.breakOn ? "on" : "off");
  bool latchOpen = now.lcr & 0x80;
  if (!latchOpen && (now.bitRate != before.bitRate || (now.lcr & 0x3F) != (before.lcr & 0x3F) ||
                     (before.lcr & 0x80)))
    Trace("COM", com, ": ", std::lround(now.bitRate), " bits/s ", LineFormat(now.lcr));
}

// The lines the far side sees, for the line half when they changed.
void TellLines(Port& p) {
  DteLines lines;
  lines.dtr = p.uart.Dtr();
  lines.rts = p.uart.Rts();
  lines.breakOn = p.uart.BreakOn();
  lines.bitRate = p.uart.BitRate();
  lines.lcr = p.uart.Lcr();
  bool dropped = p.uart.TakeDtrDrop();
  if (!dropped && lines.dtr == p.told.dtr && lines.rts == p.told.rts &&
      lines.breakOn == p.told.breakOn && lines.bitRate == p.told.bitRate && lines.lcr == p.told.lcr)
    return;
  TraceLines(p, p.told, lines, dropped);
  p.told = lines;
  {
    std::lock_guard<std::mutex> lock(p.exchange.lock);
    bool droppedBefore = p.exchange.lines.dtrDropped;
    p.exchange.lines = lines;
    p.exchange.lines.dtrDropped = droppedBefore || dropped;
  }
  WakeLineSide(p);
}

void AdvanceAll() {
  for (auto& port : M().ports) {
    Port& p = *port;
    if (!p.uart.Present()) continue;
    p.uart.Advance(NowFor(p.uart));
    AfterUartStep(p);
  }
}

void EndBurstRest();
void ReleaseXon();

// Work counted in the program's boundaries (a held XON's release, the end of
// a burst's rest) waits on the boundaries' countdown, not on the hook, so a
// rest costs the boundaries nothing.
void BoundaryWorkDue();
void ScheduleBoundaryWork() {
  Machine& m = M();
  uint64_t at = UINT64_MAX;
  if (m.xonHeld) at = m.xonReleaseAt;
  if (m.burstsResting) at = std::min(at, m.burstsRestUntil);
  if (at == UINT64_MAX) {
    CallAfterBoundaries(0, nullptr);
    return;
  }
  uint64_t now = BoundariesTaken();
  CallAfterBoundaries(at > now ? static_cast<int>(at - now) : 1, BoundaryWorkDue);
}

void BoundaryWorkDue() {
  Machine& m = M();
  uint64_t now = BoundariesTaken();
  if (m.burstsResting && now >= m.burstsRestUntil) EndBurstRest();
  if (m.xonHeld && now >= m.xonReleaseAt) ReleaseXon();
  ScheduleBoundaryWork();
}

// An unpaced port of a program that uses XOFF, whose handler used up its
// burst with another one waiting, rests until the program has made kBurst
// more boundaries.
void RestAfterBursts() {
  Machine& m = M();
  for (auto& port : m.ports) {
    Port& p = *port;
    uint8_t bit = static_cast<uint8_t>(1 << p.com);
    bool flood = p.burstLeft <= 0 && !p.uart.Pacing().paced && p.uart.ProgramUsesXoff() &&
                 p.uart.Incoming().Size() >= kBurst;
    if (!flood) {
      if (!(m.burstsResting & bit)) p.uart.HoldReceive(false);
      continue;
    }
    p.burstLeft = kBurst;  // counted once
    m.burstsResting |= bit;
    m.burstsRestUntil = BoundariesTaken() + kBurst;
    ScheduleBoundaryWork();
  }
}

void EndBurstRest() {
  Machine& m = M();
  uint8_t resting = m.burstsResting;
  m.burstsResting = 0;
  for (auto& port : m.ports) {
    Port& p = *port;
    if (!(resting & (1 << p.com))) continue;
    p.uart.HoldReceive(false);
    p.uart.Advance(NowFor(p.uart));
    AfterUartStep(p);
  }
}

void DeliverOne(int irq) {
  Machine& m = M();
  m.pic.Acknowledge(irq);
  UpdateDeliverable();
  for (int com = 0; com < 4; ++com)
    if (kIrqOfCom[com] == irq) m.ports[com]->burstLeft = kBurst;
  m.delivering = true;
  bool claimed = RunHardwareInterrupt(static_cast<uint8_t>(8 + irq));
  m.delivering = false;
  if (!claimed) m.pic.Unclaimed(irq);
  // The handler's register accesses kept no books: the IRQ lines as it left
  // them first (a handler leaves once its UART requests nothing), then the
  // bytes the burst held back, then timers and the line half.
  RefreshRequests();
  RestAfterBursts();
  AdvanceAll();
  UpdateDeliverable();
}

// Lets the far side of the ports whose XON is held go again.
void ReleaseXon() {
  Machine& m = M();
  uint8_t held = m.xonHeld;
  m.xonHeld = 0;
  for (int com = 0; com < 4; ++com) {
    if (!(held & (1 << com))) continue;
    Port& p = *m.ports[com];
    p.uart.ReleaseXon(NowFor(p.uart));
    AfterUartStep(p);
  }
}

// The program has nothing to do: a held XON lets the far side go at once,
// and resting bytes come in.
void ReleaseWhenIdle() {
  if (!Running()) return;
  Machine& m = M();
  if (!m.burstsResting && !m.xonHeld) return;
  if (m.burstsResting) EndBurstRest();
  if (m.xonHeld) ReleaseXon();
  ScheduleBoundaryWork();
  PlatformNoteActivity();
}

// Disarms the boundary hook when it has nothing left to do. The line half
// sets its news before it arms, and the news is looked at after disarming:
// one of the two sees the other, so no news waits for a later boundary.
void Rearm() {
  Machine& m = M();
  if (m.deliverable || m.dueAt != UINT64_MAX) return;
  m.armed.store(false, std::memory_order_seq_cst);
  if (m.news.load(std::memory_order_seq_cst)) m.armed.store(true, std::memory_order_relaxed);
}

// At the program's boundaries while interrupts are enabled and the hook is
// armed: what the line half brought, what fell due on a timed line, and each
// IRQ that is ready, once.
void Boundary() {
  if (!Running()) return;
  Machine& m = M();
  TakeNews();
  if (m.dueAt != UINT64_MAX && PlatformMicros() >= m.dueAt) AdvanceAll();
  uint8_t served = 0;
  while (m.deliverable && InterruptsEnabled()) {
    int irq = m.pic.NextToDeliver();
    if (irq < 0 || (served & (1 << irq))) break;
    served |= static_cast<uint8_t>(1 << irq);
    DeliverOne(irq);
  }
  Rearm();
}

// The earliest time at which the serial hardware has something to do.
uint64_t NextEvent() {
  if (!Running()) return UINT64_MAX;
  Machine& m = M();
  uint64_t now = PlatformMicros();
  uint64_t next = m.dueAt;
  if (m.deliverable && InterruptsEnabled()) next = now;
  if (m.service == LineService::kProgramPolls) {
    // Backends in virtual time: their timers, and small steps while one talks
    // to the outside world.
    constexpr uint64_t kBusyStepMicros = 1000;
    for (auto& port : m.ports) {
      if (!port->backend) continue;
      next = std::min(next, port->backend->NextTimer());
      if (port->backend->Busy()) next = std::min(next, now + kBusyStepMicros);
    }
  }
  return next;
}

// A status poll by the program: a poll (the access is its boundary).
[[gnu::noinline]] uint8_t PollUart(Port& p, int reg) {
  PlatformServiceHost();
  TakeNews();
  // The carrier poll of every pass of the terminal's main loop: most such
  // reads change nothing to keep books on.
  bool quiet = p.uart.StatusReadIsQuiet(reg);
  uint8_t value = p.uart.Read(reg, NowFor(p.uart));
  if (!quiet) AfterUartStep(p);
  bool changed = value != p.lastRead[reg];
  p.lastRead[reg] = value;
  PlatformPoll(changed || (reg == uart_reg::kIir && !(value & 1)));
  return value;
}

uint8_t ReadUart(uint16_t port) {
  Machine& m = M();
  Port& p = *m.ports[ComOfPort(port)];
  int reg = port & 7;
  bool receiveBuffer = reg == uart_reg::kData && !(p.uart.Lcr() & 0x80);
  if (m.delivering) {
    // A handler takes so many received bytes in a row, then has to return.
    if (receiveBuffer && --p.burstLeft <= 0) p.uart.HoldReceive(true);
    return p.uart.Read(reg, NowFor(p.uart));
  }
  if (IsStatusRegister(reg) && p.uart.Present()) return PollUart(p, reg);
  if (!receiveBuffer) return p.uart.Read(reg, 0);  // IER, LCR, MCR, scratch: a plain read
  TakeNews();
  uint8_t value = p.uart.Read(reg, NowFor(p.uart));
  AfterUartStep(p);
  return value;
}

void WriteUart(uint16_t port, uint8_t value) {
  Machine& m = M();
  Port& p = *m.ports[ComOfPort(port)];
  if (!p.uart.Present()) return;
  int reg = port & 7;
  bool divisor = (p.uart.Lcr() & 0x80) && reg <= uart_reg::kIer;
  if (!m.delivering) TakeNews();
  p.uart.Write(reg, value, NowFor(p.uart));
  if (!m.delivering) AfterUartStep(p);
  if (divisor || reg == uart_reg::kLcr || reg == uart_reg::kMcr) TellLines(p);
}

uint8_t ReadPic(uint16_t port) {
  return M().pic.Read(port);
}

void WritePic(uint16_t port, uint8_t value) {
  M().pic.Write(port, value);
  // A handler's end of interrupt; the requests catch up once it returns.
  if (M().delivering)
    UpdateDeliverable();
  else
    RefreshRequests();
}

Port* BackendPort(int com) {
  if (!Running() || com < 1 || com > 4) return nullptr;
  Port* p = M().ports[com - 1].get();
  return p->backend ? p : nullptr;
}
}  // namespace

namespace serial {
Machine& M() {
  return *g.machine;
}

bool Running() {
  return g.machine != nullptr;
}

uint64_t NowFor(const Uart& uart) {
  return uart.Pacing().paced ? PlatformMicros() : 0;
}

}  // namespace serial

namespace {
void TakeNewsNow() {
  Machine& m = M();
  m.news.store(false, std::memory_order_relaxed);
  for (auto& port : m.ports) {
    Port& p = *port;
    if (!p.uart.Present()) continue;
    if (p.exchange.inputsChanged.exchange(false, std::memory_order_acquire)) {
      std::lock_guard<std::mutex> lock(p.exchange.lock);
      p.uart.SetPacing(p.exchange.pacing);
      p.uart.SetInputs(p.exchange.inputs);
    }
    p.uart.Advance(NowFor(p.uart));
    AfterUartStep(p);
  }
}
}  // namespace

namespace serial {
// After every step of a UART: its interrupt request, its next timed event,
// and whether the line half has work now.
void AfterUartStep(Port& p) {
  Machine& m = M();
  NoteRequest(p.com, p.uart.InterruptRequest());
  uint64_t due = p.uart.NextDue();
  if (due != p.due) {
    p.due = due;
    m.dueAt = UINT64_MAX;
    for (auto& port : m.ports) m.dueAt = std::min(m.dueAt, port->due);
    if (m.dueAt != UINT64_MAX) m.armed.store(true, std::memory_order_relaxed);
  }
  uint8_t bit = static_cast<uint8_t>(1 << p.com);
  if (p.uart.XonHeld() && !(m.xonHeld & bit)) {
    if (!m.xonHeld) m.xonReleaseAt = BoundariesTaken() + kXonTurnaround;
    m.xonHeld |= bit;
    ScheduleBoundaryWork();
  }
  if (p.uart.SentCount() != p.sentSeen) {
    p.sentSeen = p.uart.SentCount();
    WakeLineSide(p);
  }
  if (p.exchange.wantsRoom.load(std::memory_order_relaxed) &&
      p.uart.Incoming().Size() <= IncomingLimit(p.uart.Pacing()) / 2) {
    p.exchange.wantsRoom.store(false, std::memory_order_relaxed);
    WakeLineSide(p);
  }
}
}  // namespace serial

void SerialHardwareStart(const Settings& settings, LineService service,
                         const ComBackendMaker& maker) {
  SerialHardwareStop();
  g.machine = std::make_unique<Machine>();
  Machine& m = M();
  m.service = service;
  uint64_t now = PlatformMicros();
  for (int com = 0; com < 4; ++com) {
    m.ports[com] = std::make_unique<Port>();
    Port& p = *m.ports[com];
    p.com = com;
    p.burstLeft = kBurst;
    p.backend = maker(settings.com[com], com);
    bool present = p.backend && p.backend->Present();
    if (!present) p.backend.reset();
    p.uart.SetPresent(present);
    if (present) {
      p.inputsTold = p.backend->Inputs();
      p.pacingTold = p.backend->Pacing();
      p.exchange.inputs = p.inputsTold;
      p.exchange.pacing = p.pacingTold;
      p.uart.PowerOn(p.inputsTold, p.pacingTold);
      p.uart.Advance(now);
    }
    ConnectPorts(kBaseOfCom[com], 8, ReadUart, WriteUart);
  }
  ConnectPorts(0x20, 2, ReadPic, WritePic);
  SetInterruptBoundaryHook(Boundary, &m.armed);
  AddEventSource(NextEvent);
  AddIdleHook(ReleaseWhenIdle);
  if (service == LineService::kOwnThread) StartLineThread();
}

void SerialHardwareStop() {
  if (!Running()) return;
  if (M().service == LineService::kOwnThread) StopLineThread();
  g.machine.reset();
}

void SerialHardwareService() {
  if (!Running() || M().service != LineService::kProgramPolls || M().inService) return;
  Machine& m = M();
  uint64_t now = PlatformMicros();
  if (now < m.quietUntil) return;
  m.inService = true;
  PollSet& polls = m.polls;
  polls.Clear();
  AddPollFds(polls, now);
  if (!polls.Fds().empty()) {
    timespec none{0, 0};
    ppoll(polls.Fds().data(), polls.Fds().size(), &none, nullptr);
  }
  // The program's half first, so that what crossed by now is in the rings.
  AdvanceAll();
  uint64_t quiet = m.dueAt;
  for (auto& port : m.ports) {
    Port& p = *port;
    if (!p.backend) continue;
    // A backend that waits on the outside world steps at every service.
    bool step = p.pumpWanted || p.waitsOnFds || p.backend->Busy() || p.backend->NextTimer() <= now;
    if (!step) {
      quiet = std::min(quiet, p.backend->NextTimer());
      continue;
    }
    p.pumpWanted = false;
    if (PumpPort(p, now, polls)) TellNews();
    quiet = 0;
  }
  TakeNews();
  m.inService = false;
  for (auto& port : m.ports)
    if (port->pumpWanted) quiet = 0;
  m.quietUntil = quiet;
}

void SerialHardwarePump(int com) {
  Port* p = BackendPort(com);
  if (!p || M().service != LineService::kProgramPolls) return;
  uint64_t now = PlatformMicros();
  p->uart.Advance(NowFor(p->uart));
  AfterUartStep(*p);
  PollSet none;
  p->pumpWanted = false;
  if (PumpPort(*p, now, none)) TellNews();
  TakeNews();
  M().quietUntil = 0;
}
