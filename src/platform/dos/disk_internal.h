// Internal: the pieces behind the DOS disk services (disk.h): DOS names of
// Linux entries, wildcard matching, path resolution over the drive mapping.
#pragma once
#include <sys/stat.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/settings.h"

// The drive mapping and the current drive and directory, taken from the Linux
// directory startDirectory (the longest mapping that holds it).
void DiskStart(const Settings& settings, const std::string& startDirectory);
void DiskStop();  // closes every open file

// ---- Names (dos_names.cpp) ----

// A directory entry under the name DOS sees: the Linux name upper-cased when
// it fits 8.3, else a short alias (NAME~1.EXT), unique within the directory.
struct DosDirEntry {
  std::string hostName;
  std::string dosName;
};
// The entries of a Linux directory (without "." and ".."), sorted by Linux
// name; empty when it cannot be read. The same contents give the same aliases.
std::vector<DosDirEntry> ListDosNames(const std::string& hostDirectory);
// True when the Linux name can be shown as itself in 8.3 form.
bool FitsDos83(const std::string& name);
// DOS-style 8.3 wildcard match of a pattern against a name, case-blind: "*"
// ends its half, "?" matches one character or none at the end of a half.
bool DosWildcardMatch(const std::string& pattern, const std::string& name);
bool HasWildcards(const std::string& name);
bool SameNameIgnoringCase(const std::string& a, const std::string& b);
std::string DosUpper(std::string s);

// ---- Drives and paths (disk_paths.cpp) ----

struct DiskDrive {
  std::string root;                  // Linux directory, "" = unmapped
  std::vector<std::string> current;  // Linux names of the current directory's components
};
DiskDrive& DriveAt(int drive);  // 0 = A
// Maps the drives (roots[0] = A) and takes the current drive and directory
// from the Linux directory startDirectory (the longest mapping holding it).
void DrivesReset(const std::array<std::string, 26>& roots, const std::string& startDirectory);
int CurrentDrive();
void SetCurrentDrive(int drive);

// A DOS name resolved to a Linux path. The directory part always exists; the
// last component may not (leafExists false: hostPath is where it would be).
struct ResolvedPath {
  int drive = 0;
  std::vector<std::string> components;  // Linux names from the drive's root, leaf included
  std::string hostDirectory;            // the leaf's directory
  std::string leaf;                     // the Linux name, or the name as given
  std::string hostPath;
  bool leafExists = false;
  bool isRoot = false;  // the name is the drive's root itself
};
// 0 or a DOS error: 15 unknown drive, 3 a directory part missing or above
// the root, 21/83 a floppy that is not ready (after the program's INT 24h
// handler answered; retry is served here, abort ends the program). quiet:
// no critical error, nothing recorded.
uint16_t ResolveDosPath(const std::string& name, ResolvedPath& out, bool quiet = false);
// Where a file under that name is: the one that is there (found without
// regard to case), else a new entry named in upper case, as DOS names what it
// creates.
std::string CreatedHostPath(const ResolvedPath& p);
// Checks that a drive can be used, raising "drive not ready" for a floppy.
uint16_t CheckDriveReady(int drive, bool quiet = false);
// Raises the critical error of a DOS call and answers the DOS error it ends
// in (or 0 when the handler asks for a retry).
uint16_t CriticalErrorOutcome(uint8_t criticalCode, int drive, uint16_t dosError);
// The DOS form of a drive's directory, "" at the root ("SUB\TERM").
std::string DosDirectoryText(int drive, const std::vector<std::string>& components);
constexpr size_t kMaxDosDirectory = 63;  // 64 bytes with the terminating zero

// Records a failure for DosExtendedError and answers the code.
uint16_t DiskFail(uint16_t code);
// The DOS error for a failed Linux call (errno); leafMissing tells 2 from 3.
uint16_t DosErrorFromErrno(int error, bool leafMissing = true);

// Attributes of a Linux entry (directory 16, archive 32 for regular files,
// read-only 1 for files that cannot be written, hidden 2 for dot-files).
uint8_t DosAttributes(const struct stat& st, const std::string& hostPath,
                      const std::string& hostName);
// Packed DOS time and date of a Linux time, clamped to 1980..2107.
void DosPackTime(time_t when, uint16_t& time, uint16_t& date);
// False when a field is out of range (month 13, hour 24, ...).
bool DosUnpackTime(uint16_t time, uint16_t date, time_t& when);

// ---- Free space (disk.cpp) ----

struct DosDiskGeometry {
  uint16_t sectorsPerCluster, bytesPerSector, freeClusters, totalClusters;
};
// As DOS reports a disk: 512-byte sectors, the smallest cluster of up to 64
// sectors that counts the disk in 65535 clusters, counts capped at 65535 (so
// at most 2,147,450,880 bytes, below 2 GB).
DosDiskGeometry DosGeometryFor(uint64_t totalBytes, uint64_t freeBytes);

// ---- Searches (disk_find.cpp) ----
void DiskFindReset();
