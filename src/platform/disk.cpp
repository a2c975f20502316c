// Placeholder until the DOS disk services land: every drive is invalid.
#include "platform/disk.h"

#include "platform/services_internal.h"

namespace {
// Borrowed from the caller: it is only stored and handed back, and the find calls here write
// nothing to it.
uint8_t* g_dta = nullptr;
}

void DiskStart(const Settings&, const std::string&) {}
void DiskStop() {}
// The handle is not written, here or in DosCreate, so a caller must test the code before using it.
uint16_t DosOpen(const std::string&, uint8_t, uint16_t&) { return dos_error::kPathNotFound; }
uint16_t DosCreate(const std::string&, uint8_t, uint16_t&) { return dos_error::kPathNotFound; }
uint16_t DosRead(uint16_t, void*, uint16_t, uint16_t&) { return dos_error::kInvalidHandle; }
uint16_t DosWrite(uint16_t, const void*, uint16_t, uint16_t&) { return dos_error::kInvalidHandle; }
uint16_t DosSeek(uint16_t, int32_t, uint8_t, uint32_t&) { return dos_error::kInvalidHandle; }
uint16_t DosClose(uint16_t) { return dos_error::kInvalidHandle; }
uint16_t DosRename(const std::string&, const std::string&) { return dos_error::kPathNotFound; }
uint16_t DosDelete(const std::string&) { return dos_error::kPathNotFound; }
uint16_t DosGetFileTime(uint16_t, uint16_t&, uint16_t&) { return dos_error::kInvalidHandle; }
uint16_t DosSetFileTime(uint16_t, uint16_t, uint16_t) { return dos_error::kInvalidHandle; }
void DosSetDta(uint8_t* area) { g_dta = area; }
uint8_t* DosGetDta() { return g_dta; }
uint16_t DosFindFirst(const std::string&, uint16_t) { return dos_error::kPathNotFound; }
uint16_t DosFindNext() { return dos_error::kNoMoreFiles; }
// Drives count from 0 for A, so this is C.
uint8_t DosGetCurrentDrive() { return 2; }
// The request is ignored and the current drive stays C; the answer is the number of drives.
uint8_t DosSelectDrive(uint8_t) { return 26; }
// Succeeds with an empty path, which stands for the drive's root.
uint16_t DosGetCurrentDirectory(uint8_t, std::string& path) {
  path.clear();
  return 0;
}
uint16_t DosChangeDirectory(const std::string&) { return dos_error::kPathNotFound; }
// 0xFFFF is the answer for an invalid drive; the three outputs are left untouched.
uint16_t DosGetFreeSpace(uint8_t, uint16_t&, uint16_t&, uint16_t&) { return 0xFFFF; }
void DosGetVersion(uint8_t& major, uint8_t& minor) {
  major = 6;
  minor = 22;
}
uint16_t DosExtendedError() { return 0; }
std::string DosToHostPath(const std::string&) { return ""; }
