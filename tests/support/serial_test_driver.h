// A small interrupt-driven driver for one COM port, built the way the
// terminal's own is: the handler moves bytes between the UART and two
// buffers, the main thread touches the buffers only with interrupts off.
#pragma once
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

#include "platform/headless.h"
#include "platform/interrupts.h"
#include "platform/platform.h"
#include "platform/ports.h"
#include "platform/timer.h"

namespace test_serial {
inline constexpr uint16_t kBases[4] = {0x3F8, 0x2F8, 0x3E8, 0x2E8};
inline constexpr int kIrqs[4] = {4, 3, 4, 3};

struct State {
  uint16_t base = 0x3F8;
  std::string received;
  std::string toSend;
  size_t sendPos = 0;
  bool honourCts = false;
  int interrupts = 0;
};
inline State g_state;

inline void Handler(Registers&) {
  State& s = g_state;
  ++s.interrupts;
  while (true) {
    uint8_t iir = InPortByte(s.base + 2);
    if (iir & 1) break;
    switch ((iir >> 1) & 3) {
      case 2:
        s.received.push_back(static_cast<char>(InPortByte(s.base)));
        break;
      case 1:
        if (s.sendPos == s.toSend.size()) {
          OutPortByte(s.base + 1, InPortByte(s.base + 1) & ~0x02);
        } else if ((InPortByte(s.base + 5) & 0x20) &&
                   (!s.honourCts || (InPortByte(s.base + 6) & 0x10))) {
          OutPortByte(s.base, static_cast<uint8_t>(s.toSend[s.sendPos++]));
        }
        break;
      case 3:
        InPortByte(s.base + 5);
        break;
      default:
        InPortByte(s.base + 6);
        break;
    }
  }
  OutPortByte(0x20, 0x20);
}

inline void SetDivisor(uint16_t base, uint16_t divisor) {
  uint8_t lcr = InPortByte(base + 3);
  OutPortByte(base + 3, lcr | 0x80);
  OutPortWord(base, divisor);
  OutPortByte(base + 3, lcr & 0x7F);
}

// Opens COMn (1-4) at the divisor with the line format, DTR, RTS and OUT2 on
// and the received-data interrupt enabled.
inline void Open(int com, uint16_t divisor = 12, uint8_t lcr = 0x03) {
  DisableInterrupts();
  g_state = State{};
  g_state.base = kBases[com - 1];
  uint16_t base = g_state.base;
  int irq = kIrqs[com - 1];
  DosSetVector(static_cast<uint8_t>(8 + irq), HandlerAddress(Handler));
  OutPortByte(base + 3, lcr);
  SetDivisor(base, divisor);
  InPortByte(base + 5);
  InPortByte(base + 6);
  InPortByte(base);
  OutPortByte(base + 4, 0x0B);
  OutPortByte(base + 1, 0x01);
  OutPortByte(0x21, InPortByte(0x21) & ~(1 << irq));
  EnableInterrupts();
}

inline void Close() {
  DisableInterrupts();
  uint16_t base = g_state.base;
  OutPortByte(base + 1, 0);
  OutPortByte(0x21, InPortByte(0x21) | (1 << (base == 0x3F8 || base == 0x3E8 ? 4 : 3)));
  EnableInterrupts();
}

inline void Send(const std::string& bytes) {
  DisableInterrupts();
  g_state.toSend.append(bytes);
  OutPortByte(g_state.base + 1, InPortByte(g_state.base + 1) | 0x02);
  EnableInterrupts();
}

// What arrived since the last call.
inline std::string Take() {
  DisableInterrupts();
  std::string taken;
  taken.swap(g_state.received);
  EnableInterrupts();
  return taken;
}

inline size_t Unsent() {
  DisableInterrupts();
  size_t left = g_state.toSend.size() - g_state.sendPos;
  EnableInterrupts();
  return left;
}

// Forgets what the handler has not sent yet.
inline void DropUnsent() {
  DisableInterrupts();
  g_state.toSend.clear();
  g_state.sendPos = 0;
  EnableInterrupts();
}

inline void SetDtr(bool on) {
  uint16_t base = g_state.base;
  DisableInterrupts();
  uint8_t mcr = InPortByte(base + 4);
  OutPortByte(base + 4, on ? (mcr | 0x01) : (mcr & ~0x01));
  EnableInterrupts();
}

inline uint8_t Msr() {
  return InPortByte(g_state.base + 6);
}

// Waits until cond holds: in virtual time under the headless platform, in
// real time otherwise, polling the platform as a program's wait loop does
// (the interrupts are taken at those polls). False when the time ran out.
inline bool WaitUntil(const std::function<bool()>& cond, double seconds) {
  if (PlatformIsHeadless()) {
    uint64_t end = HeadlessNow() + static_cast<uint64_t>(seconds * 1e6);
    while (!cond()) {
      if (HeadlessNow() >= end) return false;
      HeadlessAdvance(1000);
    }
    return true;
  }
  auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!cond()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    BiosTickCount();
  }
  return true;
}

// Waits until the handler has handed every queued byte to the UART (the
// interrupts that send them are taken at the wait's polls).
inline bool Drain(double seconds = 10) {
  return WaitUntil([] { return Unsent() == 0; }, seconds);
}

// Collects received bytes until `text` has arrived (answers everything
// collected, from the start of the wait) or the time runs out.
inline std::string ReceiveUntil(const std::string& text, double seconds) {
  std::string got;
  // Only what came since the last look is searched (with the text's length
  // less one before it): a search of the whole would make a long wait for a
  // text at the end of a megabyte quadratic.
  size_t searched = 0;
  WaitUntil(
      [&] {
        got += Take();
        size_t from = searched >= text.size() ? searched - text.size() + 1 : 0;
        searched = got.size();
        return got.find(text, from) != std::string::npos;
      },
      seconds);
  return got;
}
// Collects received bytes until at least `size` have arrived or the time
// runs out.
inline std::string ReceiveCount(size_t size, double seconds) {
  std::string got;
  WaitUntil(
      [&] {
        got += Take();
        return got.size() >= size;
      },
      seconds);
  return got;
}

// Reads a non-blocking descriptor until `size` bytes have come or the time
// runs out.
inline std::string ReadFd(int fd, size_t size, double seconds = 20) {
  std::string got;
  WaitUntil(
      [&] {
        char buffer[4096];
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n > 0) got.append(buffer, static_cast<size_t>(n));
        return got.size() >= size;
      },
      seconds);
  return got;
}
}  // namespace test_serial
