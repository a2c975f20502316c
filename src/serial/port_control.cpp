/*
 * Turns the terminal's port choices into the values the COM driver takes and hands its open code
 * back unchanged; whether a port is open is known only to the driver, so nothing here checks it.
 */
#include "serial/port_control.h"

#include <cctype>

#include "platform/timer.h"
#include "platform/trace.h"
#include "serial/com.h"

std::array<std::string, 7> SpeedTable;
std::array<std::string, 5> PortTable;

void FillPortTables() {
  SpeedTable = {"", "  300", " 1200", " 2400", " 9600", "14400", "16800"};
  PortTable = {"", "1", "2", "3", "4"};
}

bool PortTakesSpeed(int32_t speed) {
  for (int32_t rate : {300, 600, 1200, 2400, 4800, 9600, 14400, 16800, 19200, 38400, 57600})
    if (speed == rate) return true;
  return false;
}

// The driver's buffers come from the C++ heap, so no memory moves between
// the terminal and DOS around the open and the close.
void PortOpen(int16_t port, uint16_t receiveSize, uint16_t transmitSize, int16_t& result) {
  result = ComOpen(port, receiveSize, transmitSize);
}

void PortClose() {
  ComClose();
}

void PortSetLine(const std::string& parity, int16_t dataBits, int16_t stopBits) {
  int16_t code = 0;
  // Empty text falls to the default, no parity; the cast keeps toupper defined for characters
  // above 127.
  switch (parity.empty() ? 0 : std::toupper(static_cast<unsigned char>(parity[0]))) {
    case 'S':
      code = 4;
      break;
    case 'M':
      code = 3;
      break;
    case 'E':
      code = 2;
      break;
    case 'O':
      code = 1;
      break;
    default:
      code = 0;
      break;
  }
  ComSetLine(code, dataBits, stopBits);
}

void HangUp() {
  Trace("hang-up: DTR off for a second");
  // On a closed port both DTR calls do nothing, but the wait between them still runs.
  ComSetDTR(0);
  SleepSeconds(1);
  ComSetDTR(1);
}

void AnswerCall() {
  // A closed port also reads as no carrier; ComWriteLine then sends nothing.
  if (ComCarrier() != -1) ComWriteLine("ATA");
}
