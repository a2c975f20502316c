// DOS file, drive and directory services (INT 21h) over the drive mapping:
// each drive letter stands for a Linux directory (settings drive.a .. drive.z).
//
// Names are DOS names: an optional drive letter and colon, components joined
// by "\" (a "/" is taken as well), each found without regard to case; a name
// ending in "." has no extension. "*" and "?" match DOS-style (8.3 halves)
// on the Linux names. Attributes: directory 16, archive 32 for regular
// files, read-only 1 when not writable, hidden 2 for dot-files.
//
// Every call answers 0 on success or a DOS error code (also kept for
// DosExtendedError). An unmapped A: or B: raises the critical error "drive
// not ready" (code 2) through the INT 24h vector; the handler's answer
// decides: ignore or fail -> the call fails (error 21, or 83 for fail),
// retry -> the call is tried again, abort -> the program ends (exit status
// 2). Without a handler of the program's the answer is fail.
//
// ".." never leads above a drive's root (error 3), so a DOS name stays inside
// the mapped directories; symbolic links inside them are followed.
//
// Handles 0-4 are the standard devices: 4 (PRN) prints, the others read and
// write nothing. Files get handles 5-19; a 16th open file gives error 4.
#pragma once
#include <cstdint>
#include <string>

namespace dos_error {
constexpr uint16_t kInvalidFunction = 1, kFileNotFound = 2, kPathNotFound = 3,
                   kTooManyOpenFiles = 4, kAccessDenied = 5, kInvalidHandle = 6,
                   kInvalidAccess = 12, kInvalidData = 13, kInvalidDrive = 15, kNotSameDevice = 17,
                   kNoMoreFiles = 18, kWriteProtected = 19, kNotReady = 21, kSeekError = 25,
                   kGeneralFailure = 31, kSharingViolation = 32, kDiskFull = 39, kFileExists = 80,
                   kFailOnInt24 = 83;
}
namespace dos_attr {
constexpr uint8_t kReadOnly = 1, kHidden = 2, kSystem = 4, kVolume = 8, kDirectory = 16,
                  kArchive = 32;
}

// Function 3Dh: access mode low bits 0 read, 1 write, 2 read/write; sharing
// bits (0x10-0x40) are accepted and not enforced.
uint16_t DosOpen(const std::string& name, uint8_t accessMode, uint16_t& handle);
// Function 3Ch: creates or truncates; a new file keeps the name's case.
// The read-only attribute makes the file read-only after the close.
uint16_t DosCreate(const std::string& name, uint8_t attributes, uint16_t& handle);
uint16_t DosRead(uint16_t handle, void* buffer, uint16_t count, uint16_t& bytesRead);
// A short write (bytesWritten < count) means the disk is full. A count of 0
// cuts the file at the current position.
uint16_t DosWrite(uint16_t handle, const void* buffer, uint16_t count, uint16_t& bytesWritten);
// Function 42h: origin 0 start, 1 current, 2 end.
uint16_t DosSeek(uint16_t handle, int32_t offset, uint8_t origin, uint32_t& position);
uint16_t DosClose(uint16_t handle);
// Function 56h: files and directories, within one drive (else error 17); an
// existing target gives error 5.
uint16_t DosRename(const std::string& oldName, const std::string& newName);
// Function 41h. A pattern in the last component deletes every matching file
// as DEL does (not directories, read-only, hidden or system files); error 2
// when none matched.
uint16_t DosDelete(const std::string& name);
// Not a DOS call: moves source over target in one step (a Linux rename), so
// that the target holds either its old or its new contents, never a part.
// An existing target must be a writable file (else error 5); the source
// takes its permissions, and a symbolic link keeps leading to the new file.
// Within one drive (else error 17); a target in another file system than
// the source gives error 17 too.
uint16_t DosReplaceFile(const std::string& source, const std::string& target);
// Function 57h, packed DOS time (h<<11 | m<<5 | s/2) and date ((y-1980)<<9 | m<<5 | d).
// A time that is no date (month 13, 31 February, hour 24) gives error 13.
// Files older than 1980 show 1 January 1980.
uint16_t DosGetFileTime(uint16_t handle, uint16_t& time, uint16_t& date);
uint16_t DosSetFileTime(uint16_t handle, uint16_t time, uint16_t date);

// The disk transfer area of find first/next: 43 bytes; attribute at offset
// 21, time at 22, date at 24, size at 26, zero-terminated name (at most 12
// characters) at 30. A Linux name that does not fit 8.3 is shown under a
// short alias (NAME~1.EXT) that the other calls accept.
constexpr int kDtaSize = 43;
void DosSetDta(uint8_t* area);  // function 1Ah
uint8_t* DosGetDta();           // function 2Fh
// Functions 4Eh / 4Fh. Attributes: hidden, system and directory entries are
// found only when asked for; others always. "." and ".." are found in a
// subdirectory as on DOS, not at a drive's root. Entries come sorted by
// their DOS names. A search for the volume label alone (8) finds nothing.
uint16_t DosFindFirst(const std::string& pattern, uint16_t attributes);
uint16_t DosFindNext();

uint8_t DosGetCurrentDrive();  // function 19h: 0 = A
// Function 0Eh: answers the number of drives (26). A and B can always be
// selected (an unmapped one is a floppy drive without a disk); another
// letter only when mapped, else the current drive stays.
uint8_t DosSelectDrive(uint8_t drive);
// Function 47h: drive 0 = current, 1 = A. The path without drive and leading
// "\" ("" at the root), at most 64 bytes.
uint16_t DosGetCurrentDirectory(uint8_t drive, std::string& path);
// Function 3Bh: the drive's own current directory (each drive keeps one);
// a path longer than 64 bytes in DOS form gives error 3.
uint16_t DosChangeDirectory(const std::string& path);
// Function 36h: drive 0 = current. Answers AX: sectors per cluster, or 0xFFFF
// for an invalid drive. The free space is capped below 2 GB as DOS reports it.
uint16_t DosGetFreeSpace(uint8_t drive, uint16_t& availableClusters, uint16_t& bytesPerSector,
                         uint16_t& totalClusters);
void DosGetVersion(uint8_t& major, uint8_t& minor);  // function 30h: 6.22
// Function 59h: the code of the last failed call.
uint16_t DosExtendedError();

// The Linux path that a DOS name stands for ("" when it maps to no drive);
// DosToHostPath(".") is the current directory. Raises no critical error.
// For the platform and tests; the terminal itself never needs it.
std::string DosToHostPath(const std::string& name);
