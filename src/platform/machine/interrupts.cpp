// Interrupt vectors, handler addresses, the BIOS services behind INT n and
// the critical error. The interrupt flag and the boundaries at which
// hardware interrupts are taken are in boundary.cpp.
#include "platform/interrupts.h"

#include <array>
#include <cstddef>
#include <vector>

#include "platform/lowmem.h"
#include "platform/machine/interrupts_internal.h"
#include "platform/machine/lowmem_internal.h"

namespace {
// Handlers written in C++ live at C800:0000, C800:0010, ...
constexpr uint16_t kHandlerSegment = 0xC800;
constexpr FarAddress kIretStub{0xF000, 0xFF53};

struct BiosService {
  InterruptHandler service = nullptr;
  FarAddress entry;  // {0, 0}: reached whatever the vector holds
};

struct Interrupts {
  std::vector<InterruptHandler> handlers;  // index = offset / 16
  std::array<BiosService, 256> services{};
};
Interrupts g;

// Field by field: the caller has just written `in` so, and one wide copy
// would wait for those narrow stores to reach memory.
[[gnu::optimize("no-tree-slp-vectorize")]] void CopyRegisters(const Registers& in, Registers& out) {
  out.ax = in.ax;
  out.bx = in.bx;
  out.cx = in.cx;
  out.dx = in.dx;
  out.si = in.si;
  out.di = in.di;
  out.bp = in.bp;
  out.ds = in.ds;
  out.es = in.es;
  out.flags = in.flags;
}

uint32_t Linear(FarAddress a) {
  return (static_cast<uint32_t>(a.segment) << 4) + a.offset;
}

void WriteVector(uint8_t number, FarAddress address) {
  uint8_t* entry = LowMemory() + number * 4;
  entry[0] = address.offset & 0xFF;
  entry[1] = address.offset >> 8;
  entry[2] = address.segment & 0xFF;
  entry[3] = address.segment >> 8;
}
}  // namespace

FarAddress HandlerAddress(InterruptHandler handler) {
  for (size_t i = 0; i < g.handlers.size(); ++i)
    if (g.handlers[i] == handler) return {kHandlerSegment, static_cast<uint16_t>(i * 16)};
  g.handlers.push_back(handler);
  return {kHandlerSegment, static_cast<uint16_t>((g.handlers.size() - 1) * 16)};
}

InterruptHandler HandlerAt(FarAddress address) {
  if (address.segment != kHandlerSegment || address.offset % 16 != 0) return nullptr;
  size_t index = address.offset / 16;
  return index < g.handlers.size() ? g.handlers[index] : nullptr;
}

bool HandlerEntryByte(uint32_t linear, uint8_t& value) {
  if (linear == Linear(kIretStub)) {
    value = 0xCF;  // IRET
    return true;
  }
  for (const BiosService& s : g.services)
    if (s.service && s.entry != FarAddress{} && linear == Linear(s.entry)) {
      value = 0xEB;  // a driver's entry jump
      return true;
    }
  for (size_t i = 0; i < g.handlers.size(); ++i)
    if (linear == Linear({kHandlerSegment, static_cast<uint16_t>(i * 16)})) {
      value = 0x55;  // PUSH BP
      return true;
    }
  return false;
}

FarAddress DosGetVector(uint8_t number) {
  const uint8_t* entry = LowMemory() + number * 4;
  return {static_cast<uint16_t>(entry[2] | (entry[3] << 8)),
          static_cast<uint16_t>(entry[0] | (entry[1] << 8))};
}

void DosSetVector(uint8_t number, FarAddress address) {
  WriteVector(number, address);
}

void InterruptsReset() {
  for (int n = 0; n < 256; ++n) WriteVector(static_cast<uint8_t>(n), kIretStub);
  g.services = {};
  BoundaryReset();
}

void SetBiosService(uint8_t number, InterruptHandler service, FarAddress entry) {
  g.services[number] = {service, service ? entry : FarAddress{}};
}

uint8_t RaiseCriticalError(uint8_t errorCode, uint8_t drive) {
  InterruptHandler handler = HandlerAt(DosGetVector(0x24));
  if (!handler) return 3;
  Registers regs;
  regs.ax = drive;  // AH = 0: a read error on a disk; AL = drive (0 = A)
  regs.di = errorCode;
  handler(regs);
  return regs.al();
}

void CallInterrupt(uint8_t number, const Registers& in, Registers& out) {
  // One record for both, as the mouse polls of every pass pass it, needs no
  // copy.
  if (&in != &out) CopyRegisters(in, out);
  FarAddress vector = DosGetVector(number);
  const BiosService& bios = g.services[number];
  bool biosAnswers = bios.service && (bios.entry == FarAddress{} || vector == bios.entry);
  if (biosAnswers) {
    bios.service(out);
  } else if (InterruptHandler handler = HandlerAt(vector)) {
    handler(out);
  }
}
