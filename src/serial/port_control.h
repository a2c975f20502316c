// The wrappers through which the terminal opens, closes and sets up the
// serial port, the speed and port choices, hanging up and answering.
#pragma once
#include <array>
#include <cstdint>
#include <string>

// Texts 1 to 6 ("  300" ... "16800") and 1 to 4 ("1" ... "4"); index 0 is
// unused so that the lists can be handed to the window kit as they are.
extern std::array<std::string, 7> SpeedTable;
extern std::array<std::string, 5> PortTable;
void FillPortTables();
// A line speed the port can be set to: the speeds of SpeedTable and the
// other standard rates up to 57600.
bool PortTakesSpeed(int32_t speed);

// Opens the port with the buffer sizes; result is the driver's open code.
void PortOpen(int16_t port, uint16_t receiveSize, uint16_t transmitSize, int16_t& result);
void PortClose();
// Parity from the first letter of the text, upper-cased: S space, M mark,
// E even, O odd, anything else none.
void PortSetLine(const std::string& parity, int16_t dataBits, int16_t stopBits);

// Drops DTR for one second (a key ends the wait early and stays waiting).
void HangUp();
// Sends "ATA" unless the modem reports carrier.
void AnswerCall();
