// The capture file: what the interpreter shows, kept in NAME.CAP in the
// current directory from CapOn until CapOf or the shutdown.
#pragma once
#include <cstdint>
#include <string>

// The capture-file window: asks for a name of up to 8 characters (OK with
// an empty field keeps asking) and creates name + ".CAP", emptying a file
// of that name. name gets the file's name. cancelled (0 on entry) becomes 1
// when no file is open afterwards: Cancel, or a file that could not be
// created, which a window reports.
void CaptureFileDialog(std::string& name, int16_t& cancelled);
// The interpreter's capture echo hook: the byte to the file, a carriage
// return as 13, 10. A write that fails (a full disk) closes the file with
// what it holds, switches capture off and says so in a window.
void CaptureEcho(uint8_t byte);
// Closes the capture file, if one is open (CapOf, CapOn, the shutdown).
void CloseCaptureFile();
bool CaptureFileOpen();
// Whether DOS can create a file of that name (without extension) in the
// current directory: 1 to 8 characters, none of them blanks, control
// characters or . " * + , / : ; < = > ? [ \ ] |
bool ValidCaptureName(const std::string& name);
