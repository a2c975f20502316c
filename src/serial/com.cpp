#include "serial/com.h"

#include <atomic>
#include <new>

#include "platform/ports.h"
#include "platform/timer.h"

namespace {
struct PortEntry {
  uint16_t base;
  uint8_t vector;
  uint8_t irq;
};
constexpr PortEntry kPorts[4] = {
    {0x3F8, 0x0C, 4}, {0x2F8, 0x0B, 3}, {0x3E8, 0x0C, 4}, {0x2E8, 0x0B, 3}};

// UART registers, as offsets from the base.
constexpr uint16_t kData = 0, kIer = 1, kIir = 2, kLcr = 3, kMcr = 4, kLsr = 5, kMsr = 6;
constexpr uint8_t kIerReceive = 0x01, kIerTransmit = 0x02;
constexpr uint8_t kMcrDtr = 0x01, kMcrOpen = 0x0B;  // DTR, RTS, OUT2
constexpr uint8_t kLcrDlab = 0x80;
constexpr uint8_t kLsrTransmitEmpty = 0x20;
constexpr uint8_t kMsrCts = 0x10, kMsrDcd = 0x80;
// The master interrupt controller.
constexpr uint16_t kPicCommand = 0x20, kPicMask = 0x21;
constexpr uint8_t kEndOfInterrupt = 0x20;

// The bytes are touched only with interrupts disabled or inside the
// handler; head, tail and count are also read by the waits outside those
// sections, hence atomics. The handler runs on the program's thread, so
// only that thread changes them: the count is stored, not changed by a
// locked read-modify-write, which would cost more than the rest of a byte.
struct Ring {
  uint8_t* data = nullptr;
  uint16_t size = 0;
  std::atomic<uint16_t> head{0}, tail{0}, count{0};

  void Clear() {
    head.store(0, std::memory_order_relaxed);
    tail.store(0, std::memory_order_relaxed);
    count.store(0, std::memory_order_relaxed);
  }
  bool Full() const { return count.load(std::memory_order_relaxed) >= size; }
  bool Empty() const { return count.load(std::memory_order_relaxed) == 0; }
  void Put(uint8_t byte) {
    uint16_t h = head.load(std::memory_order_relaxed);
    data[h] = byte;
    head.store(h + 1u == size ? 0 : h + 1, std::memory_order_relaxed);
    count.store(static_cast<uint16_t>(count.load(std::memory_order_relaxed) + 1),
                std::memory_order_relaxed);
  }
  uint8_t Take() {
    uint16_t t = tail.load(std::memory_order_relaxed);
    uint8_t byte = data[t];
    tail.store(t + 1u == size ? 0 : t + 1, std::memory_order_relaxed);
    count.store(static_cast<uint16_t>(count.load(std::memory_order_relaxed) - 1),
                std::memory_order_relaxed);
    return byte;
  }
};

uint8_t* AllocateWithNew(size_t bytes) {
  return new (std::nothrow) uint8_t[bytes];
}

struct Driver {
  bool open = false;
  uint16_t base = 0;
  uint8_t vector = 0;
  uint8_t irqBit = 0;
  uint8_t savedIer = 0, savedMcr = 0, savedMask = 0;
  FarAddress savedVector;
  Ring receive, transmit;
  std::atomic<bool> ctsFlow{false};
  ComBufferAllocator allocate = AllocateWithNew;
};
Driver g;

uint8_t In(uint16_t reg) {
  return InPortByte(static_cast<uint16_t>(g.base + reg));
}
void Out(uint16_t reg, uint8_t value) {
  OutPortByte(static_cast<uint16_t>(g.base + reg), value);
}

// A buffer of size / 16 + 1 paragraphs, as DOS would hand it out.
uint8_t* AllocateBuffer(uint16_t size) {
  return g.allocate((size / 16 + 1) * 16u);
}

void AttachBuffer(Ring& ring, uint8_t* data, uint16_t size) {
  ring.data = data;
  ring.size = size;
  ring.Clear();
}

// Asks for a transmit interrupt: the handler sends the next byte if it may.
void ArmTransmit() {
  Out(kIer, In(kIer) | kIerTransmit);
}

// Waits for room in the transmit buffer; false when it stayed full too long.
// While waiting it asks for a transmit interrupt once a tick, so bytes held
// back by CTS go out as soon as CTS returns.
bool WaitForRoom() {
  if (!g.transmit.Full()) return true;
  if (g.transmit.size == 0) return false;
  uint32_t start = BiosTickCount(), armed = start;
  while (g.transmit.Full()) {
    uint32_t waited = TicksSince(start);
    if (waited >= kComWriteTimeoutTicks) return false;
    if (waited != armed) {
      armed = waited;
      DisableInterrupts();
      ArmTransmit();
      EnableInterrupts();
    }
  }
  return true;
}

bool QueueByte(uint8_t byte) {
  if (!WaitForRoom()) return false;
  DisableInterrupts();
  g.transmit.Put(byte);
  ArmTransmit();
  EnableInterrupts();
  return true;
}

bool QueueText(const std::string& text) {
  for (char c : text)
    if (!QueueByte(static_cast<uint8_t>(c))) return false;
  return true;
}

void SendNextByte() {
  if (g.transmit.Empty()) {
    Out(kIer, In(kIer) & ~kIerTransmit);
    return;
  }
  if (!(In(kLsr) & kLsrTransmitEmpty)) return;
  if (g.ctsFlow.load(std::memory_order_relaxed) && !(In(kMsr) & kMsrCts)) return;
  Out(kData, g.transmit.Take());
}
}  // namespace

int16_t ComOpen(int16_t port, uint16_t receiveSize, uint16_t transmitSize) {
  if (g.open) return kComAlreadyOpen;
  if (static_cast<uint16_t>(port - 1) > 3) return kComNoPort;
  const PortEntry& entry = kPorts[port - 1];
  g.base = entry.base;
  g.vector = entry.vector;
  g.irqBit = static_cast<uint8_t>(1u << entry.irq);
  g.savedIer = In(kIer);
  Out(kIer, 0);
  if (In(kIer) != 0) return kComNoPort;
  uint8_t* receive = AllocateBuffer(receiveSize);
  uint8_t* transmit = receive ? AllocateBuffer(transmitSize) : nullptr;
  if (!transmit) {
    // The port stays as it was found: its interrupts belong to whoever had them.
    delete[] receive;
    Out(kIer, g.savedIer);
    return kComNoMemory;
  }
  // The buffers are ready before the handler can run.
  AttachBuffer(g.receive, receive, receiveSize);
  AttachBuffer(g.transmit, transmit, transmitSize);
  g.savedVector = DosGetVector(g.vector);
  DosSetVector(g.vector, HandlerAddress(ComInterrupt));
  DisableInterrupts();
  g.savedMask = InPortByte(kPicMask);
  OutPortByte(kPicMask, g.savedMask | g.irqBit);
  g.savedMcr = In(kMcr);
  Out(kMcr, kMcrOpen);
  Out(kIer, kIerReceive);
  OutPortByte(kPicMask, InPortByte(kPicMask) & ~g.irqBit);
  EnableInterrupts();
  g.open = true;
  return kComOpened;
}

void ComClose() {
  if (!g.open) return;
  g.open = false;
  Out(kMcr, (In(kMcr) & kMcrDtr) | g.savedMcr);
  Out(kIer, g.savedIer);
  DisableInterrupts();
  uint8_t mask = InPortByte(kPicMask);
  OutPortByte(kPicMask, (mask & ~g.irqBit) | (g.savedMask & g.irqBit));
  DosSetVector(g.vector, g.savedVector);
  // A handler entry already under way finds no buffer to touch; the receive
  // count stays for ComReceiveCount.
  uint8_t* receive = g.receive.data;
  uint8_t* transmit = g.transmit.data;
  g.receive.data = g.transmit.data = nullptr;
  g.receive.size = g.transmit.size = 0;
  g.transmit.Clear();
  EnableInterrupts();
  delete[] receive;
  delete[] transmit;
}

void ComSetSpeed(int32_t speed) {
  if (!g.open || (speed >> 16) != 0 || speed < 2) return;
  uint16_t divisor = static_cast<uint16_t>(115200 / speed);
  DisableInterrupts();
  Out(kLcr, In(kLcr) | kLcrDlab);
  OutPortWord(g.base, divisor);
  Out(kLcr, In(kLcr) & ~kLcrDlab);
  EnableInterrupts();
}

void ComSetLine(int16_t parity, int16_t dataBits, int16_t stopBits) {
  if (!g.open) return;
  int lcr = ((dataBits - 5) & 3) | (((stopBits - 1) & 1) << 2);
  if (parity != 0) lcr |= (((parity - 1) & 3) << 4) | 8;
  Out(kLcr, static_cast<uint8_t>(lcr));
}

void ComSetFlowControl(int16_t value) {
  uint16_t v = static_cast<uint16_t>(value);
  g.ctsFlow.store(((v & 0xFF) | (v >> 8)) != 0, std::memory_order_relaxed);
}

void ComSetDTR(int16_t flag) {
  if (!g.open) return;
  uint8_t mcr = In(kMcr);
  Out(kMcr, flag != 0 ? mcr | kMcrDtr : mcr & ~kMcrDtr);
}

int16_t ComCarrier() {
  if (!g.open) return 0;
  return (In(kMsr) & kMsrDcd) ? -1 : 0;
}

int32_t ComReceiveCount() {
  return g.receive.count.load(std::memory_order_relaxed);
}

int32_t ComTransmitCount() {
  return g.open ? g.transmit.count.load(std::memory_order_relaxed) : 0;
}

std::string ComRead() {
  if (!g.open || g.receive.Empty()) return {};
  DisableInterrupts();
  uint8_t byte = g.receive.Take();
  EnableInterrupts();
  char text[1] = {static_cast<char>(byte)};
  return std::string(text, 1);
}

void ComWrite(const std::string& text) {
  if (!g.open || text.empty()) return;
  QueueText(text);
}

bool ComWriteIfRoom(const std::string& text, uint16_t keepFree) {
  if (!g.open || text.empty()) return false;
  size_t used = g.transmit.count.load(std::memory_order_relaxed);
  if (used + text.size() + keepFree <= g.transmit.size) return QueueText(text);
  // Bytes held back by CTS go out once it returns, at the transmit
  // interrupt this asks for.
  DisableInterrupts();
  ArmTransmit();
  EnableInterrupts();
  return false;
}

void ComWriteLine(const std::string& text) {
  if (!g.open || text.empty()) return;
  if (QueueText(text)) QueueText("\r\n");
}

void ComFlushReceive() {
  DisableInterrupts();
  g.receive.Clear();
  EnableInterrupts();
}

void ComFlushTransmit() {
  DisableInterrupts();
  g.transmit.Clear();
  EnableInterrupts();
}

void ComInterrupt(Registers&) {
  for (;;) {
    uint8_t iir = In(kIir);
    if (iir & 1) {
      OutPortByte(kPicCommand, kEndOfInterrupt);
      return;
    }
    // Bits 1-2 name the cause; a FIFO left on by another program sets bits
    // 3, 6 and 7 too (bit 3: a receive time-out, served as received data).
    switch ((iir >> 1) & 3) {
      case 2: {
        uint8_t byte = In(kData);
        if (!g.receive.Full()) g.receive.Put(byte);
        break;
      }
      case 1:
        SendNextByte();
        break;
      case 3:
        In(kLsr);
        break;
      default:
        In(kMsr);
        break;
    }
  }
}

void ComSetBufferAllocator(ComBufferAllocator allocator) {
  g.allocate = allocator ? allocator : AllocateWithNew;
}

void ComReset() {
  ComClose();
  ComFlushReceive();
  ComFlushTransmit();
  ComSetFlowControl(0);
  ComSetBufferAllocator(nullptr);
}
