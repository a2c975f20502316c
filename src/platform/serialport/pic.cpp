#include "platform/serialport/pic.h"

namespace {
uint8_t Bit(int irq) {
  return static_cast<uint8_t>(1 << irq);
}
}  // namespace

uint8_t Pic::Read(uint16_t port) const {
  if (port == 0x21) return mask_;
  return readInService_ ? inService_ : requests_;
}

void Pic::Write(uint16_t port, uint8_t value) {
  if (port == 0x21) {
    if (initWordsLeft_ > 0) {
      // ICW2 (vector base), ICW3 (cascade), ICW4: the PC's layout stays.
      --initWordsLeft_;
      return;
    }
    mask_ = value;
    return;
  }
  if (value & 0x10) {  // ICW1: starts the initialisation sequence
    mask_ = 0;
    inService_ = 0;
    requests_ = 0;
    readInService_ = false;
    initWordsLeft_ = 1 + ((value & 0x02) ? 0 : 1) + ((value & 0x01) ? 1 : 0);
    return;
  }
  if (value & 0x08) {  // OCW3: which register port 20h reads
    if (value & 0x02) readInService_ = value & 0x01;
    return;
  }
  // OCW2: end of interrupt, non-specific (0x20) or specific (0x60 + n).
  uint8_t command = value & 0xE0;
  if (command == 0x20) {
    for (int irq = 0; irq < 8; ++irq)
      if (inService_ & Bit(irq)) {
        inService_ &= static_cast<uint8_t>(~Bit(irq));
        break;
      }
  } else if (command == 0x60) {
    inService_ &= static_cast<uint8_t>(~Bit(value & 0x07));
  }
}

void Pic::SetLines(uint8_t levels) {
  requests_ |= levels & ~levels_;
  requests_ &= levels;
  levels_ = levels;
}

int Pic::NextToDeliver() const {
  unsigned ready = requests_ & ~mask_ & 0xFF;
  if (ready == 0) return -1;
  int irq = __builtin_ctz(ready);
  // An IRQ in service blocks itself and every one of lower priority.
  if (inService_ && __builtin_ctz(inService_) <= irq) return -1;
  return irq;
}

void Pic::Acknowledge(int irq) {
  requests_ &= static_cast<uint8_t>(~Bit(irq));
  inService_ |= Bit(irq);
}

void Pic::Unacknowledge(int irq) {
  inService_ &= static_cast<uint8_t>(~Bit(irq));
  if (levels_ & Bit(irq)) requests_ |= Bit(irq);
}

void Pic::Unclaimed(int irq) {
  inService_ &= static_cast<uint8_t>(~Bit(irq));
  mask_ |= Bit(irq);
}
