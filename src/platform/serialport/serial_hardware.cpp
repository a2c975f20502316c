// The program's half of the serial hardware: the UARTs' registers, the
// interrupt controller and the delivery of their interrupts at the
// program's boundaries (see serial_machine.h for the two halves).
#include "platform/serialport/serial_hardware.h"

#include <algorithm>

#include "platform/interrupts.h"
#include "platform/machine/idle.h"
#include "platform/machine/interrupts_internal.h"
#include "platform/machine/port_bus.h"
#include "platform/serialport/serial_machine.h"
#include "platform/timer.h"

using namespace serial;

namespace {
// Received bytes one interrupt may take in a row on an unpaced line before
// the handler has to return and let the program go on.
constexpr int kBurst = 128;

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
  M().deliverable = M().pic.NextToDeliver() >= 0;
}

// After anything that may change the interrupt requests of all ports.
void RefreshRequests() {
  uint8_t levels = 0;
  for (int com = 0; com < 4; ++com) {
    Port& p = *M().ports[com];
    p.requesting = p.uart.InterruptRequest();
    if (p.requesting) levels |= static_cast<uint8_t>(1 << kIrqOfCom[com]);
  }
  M().pic.SetLines(levels);
  UpdateDeliverable();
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

void DeliverOne(int irq) {
  Machine& m = M();
  m.pic.Acknowledge(irq);
  UpdateDeliverable();
  for (int com = 0; com < 4; ++com)
    if (kIrqOfCom[com] == irq) m.ports[com]->burstLeft = kBurst;
  if (!RunHardwareInterrupt(static_cast<uint8_t>(8 + irq))) m.pic.Unclaimed(irq);
  // Bytes the burst held back land now.
  for (auto& port : m.ports) port->uart.HoldReceive(false);
  AdvanceAll();
  UpdateDeliverable();
}

// At each of the program's boundaries while interrupts are enabled: what the
// line half brought, what fell due on a timed line, and each IRQ that is
// ready once.
void Boundary() {
  if (!Running()) return;
  TakeNews();
  Machine& m = M();
  if (m.dueAt != UINT64_MAX && PlatformMicros() >= m.dueAt) AdvanceAll();
  uint8_t served = 0;
  while (m.deliverable && InterruptsEnabled()) {
    int irq = m.pic.NextToDeliver();
    if (irq < 0 || (served & (1 << irq))) break;
    served |= static_cast<uint8_t>(1 << irq);
    DeliverOne(irq);
  }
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

uint8_t ReadUart(uint16_t port) {
  Port& p = *M().ports[ComOfPort(port)];
  if (!p.uart.Present()) return 0xFF;
  int reg = port & 7;
  // A status poll by the program (not by a handler) counts as a poll.
  bool poll = IsStatusRegister(reg) && !InHardwareInterrupt();
  if (poll) PlatformService();
  TakeNews();
  bool receiveBuffer = reg == uart_reg::kData && !(p.uart.Lcr() & 0x80);
  if (receiveBuffer && InHardwareInterrupt() && --p.burstLeft <= 0) p.uart.HoldReceive(true);
  uint8_t value = p.uart.Read(reg, NowFor(p.uart));
  AfterUartStep(p);
  if (poll) {
    bool changed = value != p.lastRead[reg];
    p.lastRead[reg] = value;
    PlatformPoll(changed || (reg == uart_reg::kIir && !(value & 1)));
  }
  return value;
}

void WriteUart(uint16_t port, uint8_t value) {
  Port& p = *M().ports[ComOfPort(port)];
  if (!p.uart.Present()) return;
  int reg = port & 7;
  bool divisor = (p.uart.Lcr() & 0x80) && reg <= uart_reg::kIer;
  TakeNews();
  p.uart.Write(reg, value, NowFor(p.uart));
  AfterUartStep(p);
  if (divisor || reg == uart_reg::kLcr || reg == uart_reg::kMcr) TellLines(p);
}

uint8_t ReadPic(uint16_t port) {
  return M().pic.Read(port);
}

void WritePic(uint16_t port, uint8_t value) {
  M().pic.Write(port, value);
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

void TakeNews() {
  Machine& m = M();
  if (!m.news.load(std::memory_order_acquire)) return;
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

// After every step of a UART: its interrupt request, its next timed event,
// and whether the line half has work now.
void AfterUartStep(Port& p) {
  Machine& m = M();
  bool requesting = p.uart.InterruptRequest();
  if (requesting != p.requesting) RefreshRequests();
  m.dueAt = UINT64_MAX;
  for (auto& port : m.ports)
    if (port->uart.Present()) m.dueAt = std::min(m.dueAt, port->uart.NextDue());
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
  SetInterruptBoundaryHook(Boundary);
  AddEventSource(NextEvent);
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
  static PollSet polls;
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
    if (PumpPort(p, now, polls)) m.news.store(true, std::memory_order_release);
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
  if (PumpPort(*p, now, none)) M().news.store(true, std::memory_order_release);
  TakeNews();
  M().quietUntil = 0;
}
