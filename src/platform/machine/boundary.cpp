// The program's steps and the interrupts taken between them. A hardware
// interrupt is taken at a boundary between two of the program's steps, as a
// CPU takes one between two instructions, and never inside a disabled
// section or a handler: every port access, STI and poll is such a boundary.
// The real and the headless platform share this one path, on the program's
// own thread. Most boundaries find nothing to do, so that case costs a
// couple of loads.
#include <array>
#include <atomic>

#include "platform/interrupts.h"
#include "platform/machine/idle.h"
#include "platform/machine/interrupts_internal.h"
#include "platform/machine/port_bus.h"
#include "platform/ports.h"

namespace {
struct Device {
  PortReader reader = nullptr;
  PortWriter writer = nullptr;
  uint16_t first = 0, count = 0;
};

const std::atomic<bool> kNeverArmed{false};

struct Boundary {
  bool disabled = false;   // CLI
  bool inHandler = false;  // a hardware-interrupt handler runs
  // The interrupt controller: its hook runs at boundaries while it is armed.
  void (*hook)() = nullptr;
  const std::atomic<bool>* armed = &kNeverArmed;
  uint64_t taken = 0;  // boundaries outside handlers so far
  // A device's wait counted in boundaries: done runs once taken reaches
  // doneAt (0: none).
  uint64_t doneAt = 0;
  void (*countdownDone)() = nullptr;
  std::array<Device, 8192> devices{};  // by port / 8
};
Boundary g;

inline void Step() {
  if (g.inHandler) return;
  if (++g.taken == g.doneAt) {
    g.doneAt = 0;
    g.countdownDone();
  }
  if (!g.disabled && g.armed->load(std::memory_order_relaxed)) g.hook();
}

inline const Device* DeviceAt(uint16_t port) {
  const Device& d = g.devices[port >> 3];
  return d.reader && static_cast<uint16_t>(port - d.first) < d.count ? &d : nullptr;
}
}  // namespace

void BoundaryReset() {
  g.disabled = g.inHandler = false;
  g.hook = nullptr;
  g.armed = &kNeverArmed;
  g.doneAt = 0;
}

void SetInterruptBoundaryHook(void (*hook)(), const std::atomic<bool>* armed) {
  g.hook = hook;
  g.armed = hook && armed ? armed : &kNeverArmed;
}

void CallAfterBoundaries(int count, void (*done)()) {
  g.doneAt = count > 0 && done ? g.taken + static_cast<uint64_t>(count) : 0;
  g.countdownDone = done;
}

uint64_t BoundariesTaken() {
  return g.taken;
}

void InterruptBoundary() {
  Step();
}

void DisableInterrupts() {
  if (g.inHandler) return;
  g.disabled = true;
}

void EnableInterrupts() {
  if (!g.disabled || g.inHandler) return;
  g.disabled = false;
  // A program that takes bytes out of its buffers is busy: its polls must
  // not put it to sleep meanwhile.
  PlatformNoteActivity();
  // On a PC a pending interrupt is taken right after STI.
  Step();
}

bool InterruptsEnabled() {
  return !g.disabled && !g.inHandler;
}

bool InHardwareInterrupt() {
  return g.inHandler;
}

bool RunHardwareInterrupt(uint8_t vector) {
  InterruptHandler handler = HandlerAt(DosGetVector(vector));
  if (!handler) return false;
  Registers regs;
  bool wasDisabled = g.disabled;
  g.disabled = true;
  g.inHandler = true;
  handler(regs);
  g.inHandler = false;
  g.disabled = wasDisabled;
  return true;
}

void ConnectPorts(uint16_t first, uint16_t count, PortReader reader, PortWriter writer) {
  g.devices[first >> 3] = {reader, writer, first, count};
}

void DisconnectAllPorts() {
  g.devices.fill({});
}

// Every access by the program is a boundary: an interrupt it raises is taken
// right after it.
uint8_t InPortByte(uint16_t port) {
  const Device* d = DeviceAt(port);
  uint8_t value = d ? d->reader(port) : 0xFF;
  Step();
  return value;
}

namespace {
inline void WriteDevice(uint16_t port, uint8_t value) {
  if (const Device* d = DeviceAt(port)) d->writer(port, value);
}
}  // namespace

void OutPortByte(uint16_t port, uint8_t value) {
  WriteDevice(port, value);
  Step();
}

// One instruction on a PC, so one boundary after both bytes.
void OutPortWord(uint16_t port, uint16_t value) {
  WriteDevice(port, value & 0xFF);
  WriteDevice(static_cast<uint16_t>(port + 1), value >> 8);
  Step();
}
