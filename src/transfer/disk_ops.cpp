/*
 * Queries drives and files and copies a file through DOS calls while interrupt vector 0x24 points
 * at a handler that records the failure and lets DOS carry on. The public functions share one
 * pattern: InstallGuard, the DOS calls, then RemoveGuard on each way out. Checked lets a recorded
 * failure override the call's own answer. The saved vector, the paths and the copy block live in
 * one shared state, so an operation must finish before the next begins.
 */
#include "transfer/disk_ops.h"

#include <cstring>

#include "platform/disk.h"
#include "platform/interrupts.h"
#include "platform/lowmem.h"

namespace {
constexpr uint16_t kVectorOffset = 0x24 * 4;  // 0000:0090
constexpr int kPathLimit = 79;
constexpr int kBlock = 2048;
constexpr uint16_t kFirstCriticalError = 19;  // write protected
// Open modes: read access with the sharing modes of DOS 3 and later.
constexpr uint8_t kReadOnly = 0x00, kReadDenyWrite = 0x20, kReadDenyNone = 0x40;

struct DiskOps {
  // The critical-error guard: the handler it replaced and what it caught.
  FarAddress savedVector;
  uint8_t criticalError = 0;     // 0 none, else the critical error code + 1
  std::string path, secondPath;  // the 80-byte path buffers
  uint8_t copyBuffer[kBlock] = {};
};
DiskOps g;

void CriticalHandler(Registers& regs) {
  // Stored plus 1 so that code 0, write protected, differs from no error. A drive not ready gives
  // DI 2, is stored as 3, and Checked turns it into 3 - 1 + 19 = 21.
  g.criticalError = static_cast<uint8_t>((regs.di & 0xFF) + 1);
  regs.set_al(0);  // ignore
}

void InstallGuard() {
  // Installing twice without RemoveGuard in between would save CriticalHandler as the old handler
  // and lose the real one.
  g.savedVector = {PeekWord(0, kVectorOffset + 2), PeekWord(0, kVectorOffset)};
  FarAddress handler = HandlerAddress(CriticalHandler);
  PokeWord(0, kVectorOffset, handler.offset);
  PokeWord(0, kVectorOffset + 2, handler.segment);
  g.criticalError = 0;
}

void RemoveGuard() {
  PokeWord(0, kVectorOffset, g.savedVector.offset);
  PokeWord(0, kVectorOffset + 2, g.savedVector.segment);
}

// A DOS call's outcome with the guard's check: a critical error fails the
// call whatever DOS answered.
uint16_t Checked(uint16_t error) {
  if (g.criticalError) return static_cast<uint16_t>(g.criticalError - 1 + kFirstCriticalError);
  return error;
}

// A name as DOS gets it: up to its first zero byte, at most 79 characters.
std::string PathBuffer(const std::string& name) {
  size_t length = strnlen(name.c_str(), name.size());
  return name.substr(0, length < kPathLimit ? length : kPathLimit);
}

uint8_t DriveNumber(const std::string& drive) {
  return drive.empty() ? 0 : static_cast<uint8_t>(drive[0] & 31);
}

bool Dos3OrLater() {
  uint8_t major = 0, minor = 0;
  DosGetVersion(major, minor);
  return major >= 3;
}

// Steps of the copy after the source is open; the result.
int CopyOpenSource(uint16_t source) {
  uint16_t time = 0, date = 0, target = 0;
  uint16_t error = Checked(DosGetFileTime(source, time, date));
  if (!error) error = Checked(DosCreate(g.secondPath, 0, target));
  if (error) {
    DosClose(source);
    return error;
  }
  for (;;) {
    uint16_t got = 0, written = 0;
    error = Checked(DosRead(source, g.copyBuffer, kBlock, got));
    if (error || got == 0) break;
    error = Checked(DosWrite(target, g.copyBuffer, got, written));
    // DOS reports a full disk as a successful write of fewer bytes than asked, so the counts must
    // be compared.
    if (!error && written < got) error = dos_error::kDiskFull;
    // A short block is the last: 5000 bytes arrive as 2048, 2048 and 904. A file of 4096 bytes
    // needs a third read, which gets 0 and ends the loop above.
    if (error || got < kBlock) break;
  }
  if (error) {
    DosClose(target);
    DosClose(source);
    return error;
  }
  DosClose(source);
  // Set after the last write, while the handle is still open, so that writing does not restamp the
  // file.
  DosSetFileTime(target, time, date);
  return Checked(DosClose(target));
}
}  // namespace

int16_t DiskCurrentDir(const std::string& drive) {
  InstallGuard();
  uint16_t error = Checked(DosGetCurrentDirectory(DriveNumber(drive), g.path));
  RemoveGuard();
  switch (error) {
    case 0:
      return 0;
    case dos_error::kInvalidDrive:
      return 3;
    case dos_error::kNotReady:
    case 92:
      return 2;
    default:
      return 1;
  }
}

void DiskCopyFile(const std::string& source, const std::string& target, int& result) {
  InstallGuard();
  if (source.empty() || target.empty()) {
    result = 2;
    RemoveGuard();
    return;
  }
  g.path = PathBuffer(source);
  g.secondPath = PathBuffer(target);
  uint16_t handle = 0;
  uint8_t mode = Dos3OrLater() ? kReadDenyWrite : kReadOnly;
  uint16_t error = Checked(DosOpen(g.path, mode, handle));
  result = error ? error : CopyOpenSource(handle);
  RemoveGuard();
}

int32_t DiskFreeSpace(const std::string& drive) {
  InstallGuard();
  uint16_t available = 0, bytesPerSector = 0, total = 0;
  uint16_t sectorsPerCluster =
      DosGetFreeSpace(DriveNumber(drive), available, bytesPerSector, total);
  int32_t result = -1;
  // The call returns sectors per cluster, not an error code, so Checked(0) asks only about a
  // critical error. For example, 8 sectors of 512 bytes and 1000 free clusters give 4096000.
  if (!Checked(0) && sectorsPerCluster != 0xFFFF)
    result =
        static_cast<int32_t>(static_cast<uint32_t>(sectorsPerCluster) * bytesPerSector * available);
  RemoveGuard();
  return result;
}

void DiskFileExists(const std::string& name, int& result) {
  InstallGuard();
  result = 0;
  if (!name.empty()) {
    g.path = PathBuffer(name);
    uint16_t handle = 0;
    uint8_t mode = Dos3OrLater() ? kReadDenyNone : kReadOnly;
    if (!Checked(DosOpen(g.path, mode, handle))) {
      DosClose(handle);
      result = -1;
    }
  }
  RemoveGuard();
}
