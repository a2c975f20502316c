#include "platform/interrupts.h"

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/machine/idle.h"
#include "platform/machine/interrupts_internal.h"
#include "platform/keyboard.h"
#include "platform/lowmem.h"
#include "platform/machine/lowmem_internal.h"
#include "platform/mouse_driver.h"
#include "platform/platform.h"
#include "platform/printer.h"
#include "platform/serialport/serial_hardware.h"
#include "platform/video.h"

namespace {
// Handlers written in C++ live at C800:0000, C800:0010, ...
constexpr uint16_t kHandlerSegment = 0xC800;
constexpr FarAddress kIretStub{0xF000, 0xFF53};
constexpr FarAddress kMouseEntry{0xF000, 0xE033};

std::vector<InterruptHandler> g_handlers;  // index = offset / 16
std::mutex g_handlersLock;                 // the serial thread looks handlers up too
// "Interrupts disabled": held for a few instructions at a time by the
// program and for one handler run by the serial thread, so a waiter spins
// (and then yields) rather than sleeping in the kernel.
class CliLock {
 public:
  void lock() {
    int spins = 0;
    while (locked_.exchange(true, std::memory_order_acquire)) {
      while (locked_.load(std::memory_order_relaxed)) {
        if (++spins < 64) {
#if defined(__x86_64__) || defined(__i386__)
          __builtin_ia32_pause();
#endif
        } else {
          std::this_thread::yield();
        }
      }
    }
  }
  void unlock() {
    locked_.store(false, std::memory_order_release);
  }

 private:
  std::atomic<bool> locked_{false};
};
CliLock g_cli;
bool g_disabled = false;  // main thread only
std::atomic<bool> g_inHandler{false};
// This thread is running a hardware-interrupt handler: CLI and STI inside it
// change nothing (handlers do not nest).
thread_local bool t_inHandler = false;
// The main thread is waiting in DisableInterrupts: the serial thread lets it
// in before it takes the lock again, so a stream of interrupts cannot starve it.
std::atomic<int> g_mainWaiting{0};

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
  std::lock_guard<std::mutex> lock(g_handlersLock);
  for (size_t i = 0; i < g_handlers.size(); ++i)
    if (g_handlers[i] == handler) return {kHandlerSegment, static_cast<uint16_t>(i * 16)};
  g_handlers.push_back(handler);
  return {kHandlerSegment, static_cast<uint16_t>((g_handlers.size() - 1) * 16)};
}

InterruptHandler HandlerAt(FarAddress address) {
  if (address.segment != kHandlerSegment || address.offset % 16 != 0) return nullptr;
  std::lock_guard<std::mutex> lock(g_handlersLock);
  size_t index = address.offset / 16;
  return index < g_handlers.size() ? g_handlers[index] : nullptr;
}

FarAddress MouseDriverEntry() {
  return kMouseEntry;
}

bool HandlerEntryByte(uint32_t linear, uint8_t& value) {
  if (linear == Linear(kIretStub)) {
    value = 0xCF;  // IRET
    return true;
  }
  if (linear == Linear(kMouseEntry)) {
    value = 0xEB;  // a driver's entry jump
    return true;
  }
  std::lock_guard<std::mutex> lock(g_handlersLock);
  for (size_t i = 0; i < g_handlers.size(); ++i)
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
  WriteVector(0x33, MouseDriverLoaded() ? kMouseEntry : FarAddress{});
}

void DisableInterrupts() {
  if (g_disabled || t_inHandler) return;
  ++g_mainWaiting;
  g_cli.lock();
  --g_mainWaiting;
  g_disabled = true;
}

void EnableInterrupts() {
  if (!g_disabled || t_inHandler) return;
  g_disabled = false;
  g_cli.unlock();
  // A program that takes bytes out of its buffers is busy: its polls must
  // not put it to sleep meanwhile.
  NoteMainThreadProgress();
  PlatformNoteActivity();
  // On a PC a pending interrupt is taken right after STI.
  if (PlatformIsHeadless() && !g_inHandler) SerialHardwareService();
}

bool InterruptsEnabled() {
  return !g_disabled && !t_inHandler;
}

bool InHardwareInterrupt() {
  return g_inHandler;
}

bool RunHardwareInterrupt(uint8_t vector, bool* claimed) {
  Registers regs;
  if (PlatformIsHeadless()) {
    if (g_disabled || g_inHandler) return false;
    InterruptHandler handler = HandlerAt(DosGetVector(vector));
    if (claimed) *claimed = handler != nullptr;
    if (!handler) return true;
    std::lock_guard<CliLock> lock(g_cli);
    g_disabled = true;
    g_inHandler = true;
    t_inHandler = true;
    handler(regs);
    t_inHandler = false;
    g_inHandler = false;
    g_disabled = false;
    return true;
  }
  while (g_mainWaiting.load() > 0) std::this_thread::yield();
  std::lock_guard<CliLock> lock(g_cli);
  // Looked up under the lock: the program changes vectors with interrupts off.
  InterruptHandler handler = HandlerAt(DosGetVector(vector));
  if (claimed) *claimed = handler != nullptr;
  if (!handler) return true;
  g_inHandler = true;
  t_inHandler = true;
  handler(regs);
  t_inHandler = false;
  g_inHandler = false;
  return true;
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

namespace {
void VideoInterrupt(Registers& r) {
  switch (r.ah()) {
    case 0x00:
      VideoSetMode(r.al());
      break;
    case 0x01:
      VideoSetCursorShape(r.ch(), r.cl());
      break;
    case 0x02:
      VideoSetCursorPosition(r.bh(), r.dh(), r.dl());
      break;
    case 0x03: {
      uint8_t row = 0, col = 0;
      VideoGetCursorPosition(r.bh(), row, col);
      r.dx = static_cast<uint16_t>(row << 8 | col);
      r.cx = BiosWord(bios::kCursorShape);
      break;
    }
    case 0x05:
      VideoSelectPage(r.al());
      break;
    case 0x06:
      VideoScrollUp(r.al(), r.bh(), r.ch(), r.cl(), r.dh(), r.dl());
      break;
    case 0x07:
      VideoScrollDown(r.al(), r.bh(), r.ch(), r.cl(), r.dh(), r.dl());
      break;
    case 0x0F: {
      uint8_t mode = 0, cols = 0, page = 0;
      VideoGetMode(mode, cols, page);
      r.ax = static_cast<uint16_t>(cols << 8 | mode);
      r.set_bh(page);
      break;
    }
    case 0x10:
      if (r.al() == 0x03) VideoSetBlink(r.bl() != 0);
      break;
    case 0x11:
      if (r.al() == 0x12) VideoLoad8x8Font();
      break;
    case 0x12:
      if (r.bl() == 0x10) {
        uint8_t bl = r.bl(), bh = r.bh(), cl = r.cl();
        VideoEgaInformation(bl, bh, cl);
        r.set_bl(bl);
        r.set_bh(bh);
        r.cx = (r.cx & 0xFF00) | cl;
      }
      break;
    case 0x1A:
      if (r.al() == 0x00) {
        uint8_t al = 0, bl = 0;
        VideoDisplayCombination(al, bl);
        r.set_al(al);
        r.set_bl(bl);
      }
      break;
    default:
      break;
  }
}

void KeyboardInterrupt(Registers& r) {
  auto toWord = [](const std::string& key) -> uint16_t {
    if (key.empty()) return 0;
    if (key[0] == '\0' && key.size() > 1) return static_cast<uint16_t>(uint8_t(key[1]) << 8);
    return static_cast<uint8_t>(key[0]);
  };
  if (r.ah() == 0x00) {
    r.ax = toWord(WaitKey());
  } else if (r.ah() == 0x01) {
    if (KeyAvailable()) {
      r.flags &= ~0x40;  // ZF clear: a key waits (left in the buffer)
    } else {
      r.flags |= 0x40;
    }
  }
}

void PrinterInterrupt(Registers& r) {
  uint8_t printer = r.dl();
  if (r.ah() == 0x00)
    r.set_ah(BiosPrinterWrite(printer, r.al()));
  else if (r.ah() == 0x02 || r.ah() == 0x01)
    r.set_ah(BiosPrinterStatus(printer));
}
}  // namespace

void CallInterrupt(uint8_t number, const Registers& in, Registers& out) {
  out = in;
  switch (number) {
    case 0x10:
      VideoInterrupt(out);
      break;
    case 0x16:
      KeyboardInterrupt(out);
      break;
    case 0x17:
      PrinterInterrupt(out);
      break;
    case 0x33: {
      FarAddress vector = DosGetVector(0x33);
      if (vector == kMouseEntry && MouseDriverLoaded()) {
        MouseInterrupt(out);
      } else if (InterruptHandler handler = HandlerAt(vector)) {
        handler(out);
      }
      break;
    }
    default:
      if (InterruptHandler handler = HandlerAt(DosGetVector(number))) handler(out);
      break;
  }
}
