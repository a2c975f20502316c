// Internal: the master 8259 interrupt controller as the serial IRQs see it:
// mask register at 21h, end of interrupt and the IRR/ISR reads at 20h,
// edge-triggered requests as on the PC. No locking: the caller serialises.
#pragma once
#include <cstdint>

class Pic {
 public:
  uint8_t Read(uint16_t port) const;
  void Write(uint16_t port, uint8_t value);

  // The IRQ lines' levels now (bit n = IRQ n). A rising edge latches a
  // request; a line that falls before it is served withdraws it.
  void SetLines(uint8_t levels);
  // The IRQ to deliver now: requested, unmasked and not blocked by an IRQ of
  // the same or higher priority in service; -1 for none.
  int NextToDeliver() const;
  // The CPU took the IRQ: it is in service until its end of interrupt.
  void Acknowledge(int irq);
  // The IRQ could not be taken after all (interrupts were disabled).
  void Unacknowledge(int irq);
  // The default handler's answer to an IRQ nobody claims: end it and mask
  // the line, as the PC BIOS does.
  void Unclaimed(int irq);

 private:
  uint8_t mask_ = 0xB8;  // as the BIOS leaves it: IRQ 3, 4, 5 and 7 masked
  uint8_t requests_ = 0, inService_ = 0, levels_ = 0;
  bool readInService_ = false;
  int initWordsLeft_ = 0;  // initialisation words still expected at 21h
};
