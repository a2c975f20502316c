// Internal: one 8250/16450 UART without FIFO, register by register, with the
// timing of its serial line. No clock of its own: the caller passes the time
// (microseconds on the platform clock). The registers belong to the program's
// thread; the far side puts bytes into Incoming() and takes them from
// Outgoing() from a thread of its own.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/serialport/byte_ring.h"

namespace uart_reg {
constexpr int kData = 0;  // RBR / THR, divisor low with DLAB
constexpr int kIer = 1;   // divisor high with DLAB
constexpr int kIir = 2;
constexpr int kLcr = 3;
constexpr int kMcr = 4;
constexpr int kLsr = 5;
constexpr int kMsr = 6;
constexpr int kScratch = 7;
}  // namespace uart_reg

namespace lsr {
constexpr uint8_t kDataReady = 0x01, kOverrun = 0x02, kParity = 0x04, kFraming = 0x08,
                  kBreak = 0x10, kThre = 0x20, kTemt = 0x40;
}

namespace lsr {
constexpr uint8_t kLineErrors = kOverrun | kParity | kFraming | kBreak;
}

namespace mcr {
constexpr uint8_t kDtr = 0x01, kRts = 0x02, kOut1 = 0x04, kOut2 = 0x08, kLoop = 0x10;
}

// The far side's modem-status lines as the UART pins see them.
struct LineInputs {
  bool cts = false, dsr = false, ri = false, dcd = false;
  bool operator==(const LineInputs&) const = default;
};

// How fast bytes may cross between the far side and the UART.
struct LinePacing {
  // false: as fast as the UART takes them (no character time, no overrun).
  bool paced = true;
  // The far side's own slowest character time (a modem's connect rate); the
  // line runs at the slower of this and the UART's.
  uint64_t floorMicros = 0;
  // The far side keeps a byte back while the receive buffer register holds
  // an unread one (a backend with buffers of its own); false: it streams on
  // and the UART overruns, as a wire does.
  bool holdsBack = true;
  // The far side obeys XON/XOFF from the terminal (a modem set to &K4): the
  // XOFF the UART sends stops what comes back at once (a byte already on the
  // wire still lands), XON lets it go again; neither goes down the line.
  bool xonXoff = false;
  bool operator==(const LinePacing&) const = default;
};

class Uart {
 public:
  static constexpr size_t kIncomingCapacity = 16384, kOutgoingCapacity = 4096;

  explicit Uart(bool present = true) : present_(present) { Retime(); }
  Uart(const Uart&) = delete;
  Uart& operator=(const Uart&) = delete;

  bool Present() const { return present_; }
  void SetPresent(bool present) { present_ = present; }
  [[gnu::always_inline]] uint8_t Read(int reg, uint64_t now);
  void Write(int reg, uint8_t value, uint64_t now);

  // Lets what is due by `now` cross the line (an unpaced line needs no
  // time: everything is due at once). Reads and writes do this themselves.
  void Advance(uint64_t now);
  // When Advance next has something to do (UINT64_MAX: nothing on the way).
  uint64_t NextDue() const {
    if (!present_ || frozen_) return UINT64_MAX;
    uint64_t next = UINT64_MAX;
    if (txBusy_ && txOut_) next = txDoneAt_;
    if (rxCrossing_ && RxCanLand()) next = std::min(next, rxDoneAt_);
    return next;
  }
  // The INTR output as the PC's OUT2 gate passes it to the interrupt
  // controller (never in loop mode, whose OUT2 pin is forced off).
  bool InterruptRequest() const {
    return present_ && (mcr_ & mcr::kOut2) && !(mcr_ & mcr::kLoop) && Iir() != 0x01;
  }

  // Line side. Bytes from the far side queue here before they cross (the
  // far side puts them in; Advance sees them).
  ByteRing& Incoming() { return incoming_; }
  // Puts the bytes that fit and lets them cross: answers how many fit.
  size_t AddIncoming(const char* data, size_t size, uint64_t now);
  // Bytes that have crossed to the far side, for it to take.
  ByteRing& Outgoing() { return outgoing_; }
  void SetInputs(const LineInputs& inputs);
  // The lines as they are when the machine starts (no deltas latched).
  void PowerOn(const LineInputs& inputs, const LinePacing& pacing);
  void SetPacing(const LinePacing& pacing);
  const LinePacing& Pacing() const { return pacing_; }
  // A read of the line or modem status now changes nothing: the line is
  // unpaced (a read does not step the clock) and no latched bit is set.
  bool StatusReadIsQuiet(int reg) const {
    if (pacing_.paced) return false;
    if (reg == uart_reg::kMsr) return !(msr_ & 0x0F);
    return reg == uart_reg::kLsr && !(lsr_ & lsr::kLineErrors);
  }
  // While frozen (the port is lent to a program) nothing crosses.
  void SetFrozen(bool frozen) { frozen_ = frozen; }
  // While held, received bytes wait before the receive buffer register (an
  // interrupt handler has taken its share for now).
  void HoldReceive(bool held) { rxHeld_ = held; }

  // Outputs the far side sees (forced off in loop mode).
  bool Dtr() const { return !(mcr_ & mcr::kLoop) && (mcr_ & mcr::kDtr); }
  bool Rts() const { return !(mcr_ & mcr::kLoop) && (mcr_ & mcr::kRts); }
  bool BreakOn() const { return (lcr_ & 0x40) && !(mcr_ & mcr::kLoop); }
  uint8_t Lcr() const { return lcr_; }
  uint16_t Divisor() const { return divisor_; }
  // Bits per second from the divisor (115200 / divisor; divisor 0 = 65536).
  double BitRate() const;
  // One character on the UART's own clock: start, data, parity, stop bits.
  uint64_t CharMicros() const;
  // The character time the line runs at (0 when unpaced).
  uint64_t LineCharMicros() const { return lineCharMicros_; }
  // DTR went from on to off since the last call.
  bool TakeDtrDrop();
  // An unpaced far side that was held by XOFF does not start again the
  // instant XON comes, but when the serial hardware lets it (a few of the
  // program's steps later, as a modem turns round): otherwise the terminal,
  // which sends XOFF above a count and XON below it, would stop and start
  // it with every byte.
  bool XonHeld() const { return xonHeld_; }
  // The program has stopped the far side with XOFF at least once since
  // XON/XOFF was turned on: it keeps the flow back by a count of its own.
  bool ProgramUsesXoff() const { return xoffUsed_; }
  void ReleaseXon(uint64_t now);
  // Bytes put into Outgoing() so far.
  uint64_t SentCount() const { return sentCount_; }

 private:
  uint8_t Iir() const {
    if ((ier_ & 0x04) && (lsr_ & lsr::kLineErrors)) return 0x06;
    if ((ier_ & 0x01) && (lsr_ & lsr::kDataReady)) return 0x04;
    if ((ier_ & 0x02) && thrPending_) return 0x02;
    if ((ier_ & 0x08) && (msr_ & 0x0F)) return 0x00;
    return 0x01;
  }
  void Retime();
  void UpdateMsr();
  void FlowControl(bool xoff);
  void AdvanceTransmit(uint64_t now);
  void AdvanceReceive(uint64_t now);
  void AdvanceReceiveUnpaced();
  void Receive(uint8_t byte);
  bool RxWaitsForRead() const { return pacing_.holdsBack || !pacing_.paced; }
  bool RxCanLand() const { return !rxHeld_ && !(RxWaitsForRead() && (lsr_ & lsr::kDataReady)); }

  bool present_;
  uint16_t divisor_ = 12;  // as the BIOS leaves it: 9600 bits/s, 8N1
  uint8_t lcr_ = 0x03;
  uint8_t ier_ = 0, mcr_ = 0, scratch_ = 0;
  uint8_t lsr_ = lsr::kThre | lsr::kTemt;
  uint8_t msr_ = 0;  // status bits from the effective inputs, delta bits latched
  uint8_t rbr_ = 0;
  bool thrPending_ = false;  // the THRE interrupt condition
  bool dtrDropped_ = false;
  bool frozen_ = false;
  bool rxHeld_ = false;
  // Unpaced: a byte that would land at once waits for the IIR read that
  // reports a pending transmit interrupt, so that a flood of received bytes
  // cannot starve the transmitter.
  bool rxAwaitsIir_ = false;
  bool xoffSent_ = false;    // with pacing_.xonXoff: the far side holds its bytes
  bool xoffUsed_ = false;    // see ProgramUsesXoff
  bool xonHeld_ = false;     // XON has come; the unpaced far side starts on ReleaseXon
  bool txFlowByte_ = false;  // with pacing_.xonXoff: the byte crossing is XON or XOFF
  LineInputs inputs_;
  LinePacing pacing_;
  uint64_t lineCharMicros_ = 1042;

  // Transmitter: one byte crossing, done at txDoneAt_; txOut_ once the far
  // side has it.
  bool txBusy_ = false;
  bool txOut_ = false;
  uint8_t txByte_ = 0;
  uint64_t txDoneAt_ = 0;
  ByteRing outgoing_{kOutgoingCapacity};
  uint64_t sentCount_ = 0;

  // Receiver: the head of incoming_ has crossed at rxDoneAt_ when crossing.
  ByteRing incoming_{kIncomingCapacity};
  bool rxIdle_ = true;  // incoming_ was empty when last looked at
  bool rxCrossing_ = false;
  uint64_t rxDoneAt_ = 0;
  uint64_t rxQueuedAt_ = 0;    // when the queue was first seen non-empty
  uint64_t rxLastDone_ = 0;    // when the previous byte finished crossing
  uint64_t rxLastLanded_ = 0;  // when it reached the receive buffer register
  uint64_t rbrFreedAt_ = 0;    // when the receive buffer register was last read
};

// Register access, inline: the program's every port access comes here.
inline uint8_t Uart::Read(int reg, uint64_t now) {
  if (!present_) return 0xFF;
  if (pacing_.paced) Advance(now);
  bool dlab = lcr_ & 0x80;
  switch (reg) {
    case uart_reg::kData: {
      if (dlab) return divisor_ & 0xFF;
      uint8_t value = rbr_;
      lsr_ &= ~lsr::kDataReady;
      rbrFreedAt_ = now;
      if (!pacing_.paced && (ier_ & 0x02) && thrPending_) rxAwaitsIir_ = true;
      if (!frozen_) AdvanceReceive(now);  // a byte that waited may land now
      return value;
    }
    case uart_reg::kIer:
      return dlab ? divisor_ >> 8 : ier_;
    case uart_reg::kIir: {
      uint8_t iir = Iir();
      if (iir == 0x02) thrPending_ = false;
      if (rxAwaitsIir_) {
        rxAwaitsIir_ = false;
        if (!frozen_) AdvanceReceive(now);
      }
      return iir;
    }
    case uart_reg::kLcr:
      return lcr_;
    case uart_reg::kMcr:
      return mcr_;
    case uart_reg::kLsr: {
      uint8_t value = lsr_;
      lsr_ &= ~lsr::kLineErrors;
      return value;
    }
    case uart_reg::kMsr: {
      uint8_t value = msr_;
      msr_ &= 0xF0;
      return value;
    }
    default:
      return scratch_;
  }
}

inline void Uart::Write(int reg, uint8_t value, uint64_t now) {
  if (!present_) return;
  if (pacing_.paced) Advance(now);
  bool dlab = lcr_ & 0x80;
  switch (reg) {
    case uart_reg::kData:
      if (dlab) {
        divisor_ = static_cast<uint16_t>((divisor_ & 0xFF00) | value);
        Retime();
        return;
      }
      txByte_ = value & static_cast<uint8_t>(0xFF >> (3 - (lcr_ & 0x03)));
      txFlowByte_ = pacing_.xonXoff && (txByte_ == 0x13 || txByte_ == 0x11);
      if (txFlowByte_) FlowControl(txByte_ == 0x13);
      thrPending_ = false;
      lsr_ &= ~(lsr::kThre | lsr::kTemt);
      if (!txBusy_) {
        // A line kept busy runs back to back, so late service does not
        // slow it below its rate; an idle one starts now.
        uint64_t lastDone = txDoneAt_;
        uint64_t start = now <= lastDone + LineCharMicros() ? lastDone : now;
        txDoneAt_ = start + LineCharMicros();
        txBusy_ = true;
      }
      txOut_ = false;
      Advance(now);
      return;
    case uart_reg::kIer:
      if (dlab) {
        divisor_ = static_cast<uint16_t>((divisor_ & 0x00FF) | (value << 8));
        Retime();
        return;
      }
      ier_ = value & 0x0F;
      if ((ier_ & 0x02) && (lsr_ & lsr::kThre)) thrPending_ = true;
      return;
    case uart_reg::kIir:
      return;  // FIFO control: there is no FIFO
    case uart_reg::kLcr:
      lcr_ = value;
      Retime();
      return;
    case uart_reg::kMcr: {
      bool dtrBefore = Dtr();
      mcr_ = value & 0x1F;
      if (dtrBefore && !Dtr()) dtrDropped_ = true;
      UpdateMsr();
      return;
    }
    case uart_reg::kLsr:
    case uart_reg::kMsr:
      return;
    default:
      scratch_ = value;
      return;
  }
}
