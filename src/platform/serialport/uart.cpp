#include "platform/serialport/uart.h"

#include <algorithm>
#include <cmath>

double Uart::BitRate() const {
  return 115200.0 / (divisor_ ? divisor_ : 65536);
}

uint64_t Uart::CharMicros() const {
  int dataBits = 5 + (lcr_ & 0x03);
  double stopBits = (lcr_ & 0x04) ? (dataBits == 5 ? 1.5 : 2.0) : 1.0;
  double bits = 1 + dataBits + ((lcr_ & 0x08) ? 1 : 0) + stopBits;
  return static_cast<uint64_t>(std::ceil(bits * 1e6 / BitRate()));
}

void Uart::Retime() {
  lineCharMicros_ = pacing_.paced ? std::max(CharMicros(), pacing_.floorMicros) : 0;
}

void Uart::UpdateMsr() {
  LineInputs in = inputs_;
  if (mcr_ & mcr::kLoop)
    in = {(mcr_ & mcr::kRts) != 0, (mcr_ & mcr::kDtr) != 0, (mcr_ & mcr::kOut1) != 0,
          (mcr_ & mcr::kOut2) != 0};
  uint8_t status =
      (in.cts ? 0x10 : 0) | (in.dsr ? 0x20 : 0) | (in.ri ? 0x40 : 0) | (in.dcd ? 0x80 : 0);
  uint8_t old = msr_ & 0xF0;
  uint8_t delta = msr_ & 0x0F;
  if ((old ^ status) & 0x10) delta |= 0x01;
  if ((old ^ status) & 0x20) delta |= 0x02;
  if ((old & 0x40) && !(status & 0x40)) delta |= 0x04;  // trailing edge of RI
  if ((old ^ status) & 0x80) delta |= 0x08;
  msr_ = status | delta;
}

void Uart::SetInputs(const LineInputs& inputs) {
  inputs_ = inputs;
  UpdateMsr();
}

void Uart::PowerOn(const LineInputs& inputs, const LinePacing& pacing) {
  pacing_ = pacing;
  Retime();
  SetInputs(inputs);
  msr_ &= 0xF0;
}

void Uart::SetPacing(const LinePacing& pacing) {
  if (!pacing.xonXoff) xoffSent_ = xonHeld_ = xoffUsed_ = false;
  if (pacing.paced == pacing_.paced && pacing.floorMicros == pacing_.floorMicros &&
      pacing.holdsBack == pacing_.holdsBack) {
    pacing_.xonXoff = pacing.xonXoff;
    return;
  }
  pacing_ = pacing;
  Retime();
}

void Uart::FlowControl(bool xoff) {
  if (xoff) {
    xoffSent_ = xoffUsed_ = true;
    xonHeld_ = false;
  } else if (xoffSent_ && !pacing_.paced) {
    xonHeld_ = true;
  } else {
    xoffSent_ = false;
  }
}

void Uart::ReleaseXon(uint64_t now) {
  if (!xonHeld_) return;
  xonHeld_ = xoffSent_ = false;
  Advance(now);
}

bool Uart::TakeDtrDrop() {
  bool dropped = dtrDropped_;
  dtrDropped_ = false;
  return dropped;
}

void Uart::Receive(uint8_t byte) {
  if (lsr_ & lsr::kDataReady) lsr_ |= lsr::kOverrun;
  rbr_ = byte & static_cast<uint8_t>(0xFF >> (3 - (lcr_ & 0x03)));
  lsr_ |= lsr::kDataReady;
}

size_t Uart::AddIncoming(const char* data, size_t size, uint64_t now) {
  size_t put = incoming_.Put(data, size);
  Advance(now);
  return put;
}

void Uart::Advance(uint64_t now) {
  if (!present_ || frozen_) return;
  AdvanceTransmit(now);
  AdvanceReceive(now);
}

void Uart::AdvanceTransmit(uint64_t now) {
  if (!txBusy_) return;
  // The far side has the byte as it starts to cross, so that it goes on
  // even while the program does not look; THRE follows the clock.
  if (!txOut_) {
    if (!(mcr_ & mcr::kLoop) && !txFlowByte_) {
      if (!outgoing_.Put(txByte_)) return;  // the far side takes nothing now: the byte stays
      ++sentCount_;
    }
    txOut_ = true;
  }
  // An unpaced line does not look at the clock.
  if (pacing_.paced && now < txDoneAt_) return;
  if (mcr_ & mcr::kLoop) Receive(txByte_);
  txBusy_ = false;
  lsr_ |= lsr::kThre | lsr::kTemt;
  thrPending_ = true;
}

// No clock: a byte lands as soon as the receive buffer register is free, so
// the crossing times stay as the last paced byte left them.
void Uart::AdvanceReceiveUnpaced() {
  for (;;) {
    if (!rxCrossing_) {
      if (incoming_.Empty()) {
        rxIdle_ = true;
        return;
      }
      rxIdle_ = false;
      if ((mcr_ & mcr::kLoop) || xoffSent_) return;
      rxCrossing_ = true;
    }
    if (!RxCanLand()) return;
    Receive(incoming_.Front());
    incoming_.Pop();
    rxCrossing_ = false;
  }
}

void Uart::AdvanceReceive(uint64_t now) {
  if (rxAwaitsIir_) return;
  if (!pacing_.paced) {
    AdvanceReceiveUnpaced();
    return;
  }
  uint64_t charTime = LineCharMicros();
  while (true) {
    if (!rxCrossing_) {
      if (incoming_.Empty()) {
        rxIdle_ = true;
        break;
      }
      if (rxIdle_) rxQueuedAt_ = now;
      rxIdle_ = false;
      if ((mcr_ & mcr::kLoop) || xoffSent_) break;
      // Back to back after the previous byte. A byte that had to wait for
      // the receive buffer register lets the next one follow at once, but
      // the line never catches up faster than that.
      uint64_t start = std::max(rxQueuedAt_, rxLastDone_);
      if (rxLastLanded_ > charTime) start = std::max(start, rxLastLanded_ - charTime);
      rxDoneAt_ = start + charTime;
      rxCrossing_ = true;
    }
    if ((charTime > 0 && now < rxDoneAt_) || !RxCanLand()) break;
    Receive(incoming_.Front());
    incoming_.Pop();
    rxLastDone_ = rxDoneAt_;
    rxLastLanded_ = RxWaitsForRead() ? std::max(rxDoneAt_, rbrFreedAt_) : rxDoneAt_;
    rxCrossing_ = false;
  }
}
