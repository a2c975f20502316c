// Internal to the serial hardware: its state, in two halves.
//
// The program's half (serial_hardware.cpp): the UARTs' registers and the
// interrupt controller, touched only by the program's thread, which also
// takes the interrupts at its boundaries. The line half (serial_line.cpp):
// the backends, moved by the line thread (by the program's polls headless).
// Between them only the UARTs' byte rings and a few lines of state under a
// small lock, with flags that say when there is something to look at, so a
// register access takes no lock and no system call while nothing changed.
#pragma once
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/serialport/com_backend.h"
#include "platform/serialport/pic.h"
#include "platform/serialport/pty_bridge.h"
#include "platform/serialport/serial_hardware.h"
#include "platform/serialport/uart.h"

namespace serial {
constexpr int kIrqOfCom[4] = {4, 3, 4, 3};
constexpr uint16_t kBaseOfCom[4] = {0x3F8, 0x2F8, 0x3E8, 0x2E8};
// Bytes queued before the UART: a few on a paced line (so that what follows
// them, such as a dropped carrier, keeps its time), many on an unpaced one.
constexpr size_t kPacedIncoming = 32;
constexpr size_t kUnpacedIncoming = Uart::kIncomingCapacity;
constexpr size_t kToBackendLimit = 16384;
// After a dropped call, a program that has the port keeps its line until it
// has read what came before the drop and a moment more, or at the latest
// until the second time; the line thread looks this often meanwhile.
constexpr uint64_t kHangUpSettleMicros = 1000000;
constexpr uint64_t kHangUpLatestMicros = 3000000;
constexpr uint64_t kHangUpCheckMicros = 5000;

inline size_t IncomingLimit(const LinePacing& pacing) {
  return pacing.paced ? kPacedIncoming : kUnpacedIncoming;
}

// What the two halves tell each other, under `lock`. On cache lines of its
// own, as the line half writes it while the program's half works beside it.
struct alignas(64) Exchange {
  std::mutex lock;
  DteLines lines;     // the program's half: outputs and line format
  LineInputs inputs;  // the line half: the far side's lines...
  LinePacing pacing;  // ...and how it paces them
  std::atomic<bool> inputsChanged{false};
  // The line half has bytes that wait for room in the UART's queue.
  std::atomic<bool> wantsRoom{false};
};

struct Port {
  int com = 0;  // 0..3
  // The program's half.
  Uart uart{false};
  int burstLeft = 0;
  uint8_t lastRead[8] = {};
  uint64_t due = UINT64_MAX;  // the UART's next timed event as last seen
  DteLines told;              // the lines as the line half was last told
  uint64_t sentSeen = 0;      // the UART's SentCount when last looked at

  Exchange exchange;

  // The line half.
  alignas(64) std::unique_ptr<ComBackend> backend;
  std::unique_ptr<PtyBridge> bridge;
  uint64_t bridgeCharMicros = 0;
  std::string toBackend, toDte;  // bytes on their way between the UART and the backend
  bool lent = false;
  bool bridgeWantsMore = false;  // the backend holds bytes the program can take now
  bool carrierWhenLent = false;
  uint64_t droppedAt = 0;  // when the carrier dropped while lent (0: it has not)
  bool hangingUp = false;  // a drop after the lending hangs the program's line up
  LineInputs inputsTold;
  LinePacing pacingTold;
  bool pumpWanted = false;  // headless: step it at the next service
  bool waitsOnFds = false;  // it gave descriptors to the last wait
};

struct Machine {
  LineService service = LineService::kProgramPolls;
  std::array<std::unique_ptr<Port>, 4> ports;

  // The program's half.
  Pic pic;
  bool deliverable = false;      // the controller has an IRQ to deliver
  bool delivering = false;       // a handler runs: its register accesses keep no books
  uint8_t requesting = 0;        // bit n: COMn+1's UART requests an interrupt
  uint64_t dueAt = UINT64_MAX;   // the UARTs' next timed event (paced lines)
  uint8_t xonHeld = 0;           // ports whose XON is held (bit n: COMn+1)...
  uint64_t xonReleaseAt = 0;     // ...until this many boundaries
  uint8_t burstsResting = 0;     // unpaced ports held after a burst (bit n: COMn+1)...
  uint64_t burstsRestUntil = 0;  // ...until this many boundaries

  // The line half tells the program's half there is news (bytes, lines),
  // and arms the boundary hook for it.
  alignas(64) std::atomic<bool> news{false};
  // The boundary hook may have something to do (see Rearm).
  std::atomic<bool> armed{false};

  // The line thread.
  alignas(64) std::atomic<bool> lineWakePending{false};
  std::thread lineThread;
  int lineWakeFd = -1;
  std::atomic<bool> stopping{false};
  std::mutex jobsLock;
  std::condition_variable jobDone;
  std::deque<std::function<void()>> jobs;
  uint64_t jobsQueued = 0, jobsDone = 0;

  // Headless.
  PollSet polls;  // the backends' descriptors at the last service
  bool inService = false;
  uint64_t quietUntil = 0;  // nothing can happen before this unless asked
};
Machine& M();
bool Running();

// The program's half, for the line half under the headless platform.
void AfterUartStep(Port& p);
uint64_t NowFor(const Uart& uart);

// The line half.
// The program's half has news: its next boundary takes it.
inline void TellNews() {
  M().news.store(true, std::memory_order_seq_cst);
  M().armed.store(true, std::memory_order_seq_cst);
}
// The line half has work: wakes the line thread, or marks the port headless.
void WakeLineSide(Port& p);
// One step of a port's backend; true when the program's half has news.
bool PumpPort(Port& p, uint64_t now, const PollSet& polls);
void AddPollFds(PollSet& polls, uint64_t now);
void StartLineThread();
void StopLineThread();
// Runs fn where the backends live: at once headless, else on the line
// thread, waiting until it is done (the program's thread is parked meanwhile).
void RunOnLineSide(std::function<void()> fn);
}  // namespace serial
