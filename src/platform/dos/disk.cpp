// DOS files, drives and directories over the drive mapping: the handle
// table, file calls, drive and directory calls, free space.
#include "platform/disk.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>

#include "platform/dos/disk_internal.h"
#include "platform/printer.h"

namespace {
// Handles 0-4 are the standard devices (CON in, out, error, AUX, PRN); files
// get 5 and up, as many as a DOS program's default handle table holds.
constexpr int kHandles = 20;
// With 20 handles in the table this leaves 15 for files, 5 to 19.
constexpr int kFirstFileHandle = 5;
constexpr uint16_t kPrinterHandle = 4;

// A slot is free exactly when fd is -1, so a closed file must be put back to this default state.
struct OpenFile {
  int fd = -1;
  uint8_t access = 0;  // 0 read, 1 write, 2 both
  bool timeSet = false;
  struct timespec modified {};
};
struct Disk {
  std::array<OpenFile, kHandles> files;
};
Disk g;

// Error codes of the calls below leave through here to reach DiskFail; a success returns 0
// directly and skips it.
uint16_t Done(uint16_t code) {
  return DiskFail(code);
}

// Null for device handles, numbers past the table and free slots, so a pointer returned here has
// an open descriptor.
OpenFile* FileAt(uint16_t handle) {
  if (handle < kFirstFileHandle || handle >= kHandles || g.files[handle].fd < 0) return nullptr;
  return &g.files[handle];
}

bool IsDevice(uint16_t handle) {
  return handle < kFirstFileHandle;
}

// The lowest free handle is taken first; -1 means that all are in use.
int FreeHandle() {
  for (int h = kFirstFileHandle; h < kHandles; ++h)
    if (g.files[h].fd < 0) return h;
  return -1;
}

// stat, or lstat for a link that leads nowhere.
bool StatEntry(const std::string& path, struct stat& st) {
  // A dangling link is still a directory entry, and the lstat lets the delete calls see it.
  return stat(path.c_str(), &st) == 0 || lstat(path.c_str(), &st) == 0;
}

uint8_t AttributesAt(const ResolvedPath& p, const struct stat& st) {
  return DosAttributes(st, p.hostPath, p.leaf);
}

// A write past the file-size limit (ulimit -f) raises SIGXFSZ, which would
// end the program; caught, the write fails with EFBIG instead and counts as
// a full disk. A handler, unlike SIG_IGN, is not passed on to the programs
// the terminal runs.
void OnFileSizeLimit(int) {}
void CatchFileSizeLimit() {
  struct sigaction action {};
  action.sa_handler = OnFileSizeLimit;
  sigemptyset(&action.sa_mask);
  sigaction(SIGXFSZ, &action, nullptr);
}

// Only regular files open: a FIFO, a device or a socket under a file's name
// would hang the open or a read (the open does not wait for a FIFO's
// writer; what it opened is checked, not what a look before it saw).
uint16_t OpenInto(const std::string& hostPath, int flags, mode_t mode, uint8_t access,
                  uint16_t& handle, bool leafMissing) {
  int slot = FreeHandle();
  if (slot < 0) return Done(dos_error::kTooManyOpenFiles);
  int fd = open(hostPath.c_str(), flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, mode);
  // ENXIO: a FIFO that nobody reads, or a device that is not there.
  if (fd < 0 && errno == ENXIO) return Done(dos_error::kAccessDenied);
  if (fd < 0) return Done(DosErrorFromErrno(errno, leafMissing));
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
      fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
    close(fd);
    return Done(dos_error::kAccessDenied);
  }
  g.files[slot] = OpenFile{fd, access, false, {}};
  handle = static_cast<uint16_t>(slot);
  return 0;
}

// Goes through DosClose so that file times set by the program are still applied. Free slots just
// answer an invalid handle, which is ignored.
void CloseAll() {
  for (int h = kFirstFileHandle; h < kHandles; ++h) DosClose(static_cast<uint16_t>(h));
}

// Drive 0 = current, 1 = A; -1 for a number past Z.
int DriveFromNumber(uint8_t drive) {
  // For example 3 gives 2 (C), 26 gives 25 (Z) and 27 gives -1.
  return drive == 0 ? CurrentDrive() : drive <= 26 ? drive - 1 : -1;
}

// Deletes every plain file of a directory that matches a pattern, as DEL
// does: directories, read-only, hidden and system files are left.
uint16_t DeleteMatching(const ResolvedPath& p) {
  int deleted = 0;
  uint16_t firstError = 0;
  for (const DosDirEntry& e : ListDosNames(p.hostDirectory)) {
    // Either name may match, so a long Linux name is found by its short alias as well as by its
    // own text.
    if (!DosWildcardMatch(p.leaf, e.dosName) && !DosWildcardMatch(p.leaf, e.hostName)) continue;
    std::string path = p.hostDirectory + (p.hostDirectory == "/" ? "" : "/") + e.hostName;
    struct stat st {};
    // An entry that has gone since the listing was made is skipped, not reported.
    if (!StatEntry(path, st)) continue;
    if (DosAttributes(st, path, e.hostName) &
        (dos_attr::kDirectory | dos_attr::kReadOnly | dos_attr::kHidden | dos_attr::kSystem))
      continue;
    if (unlink(path.c_str()) == 0)
      ++deleted;
    else if (!firstError)
      firstError = DosErrorFromErrno(errno);
  }
  // One deleted file makes the call a success, even if others failed. The first failure is told
  // only when nothing was deleted.
  if (deleted > 0) return 0;
  return Done(firstError ? firstError : dos_error::kFileNotFound);
}
}  // namespace

// Files left open by an earlier start are closed before the drives are mapped anew.
void DiskStart(const Settings& settings, const std::string& startDirectory) {
  CatchFileSizeLimit();
  CloseAll();
  DrivesReset(settings.drive, startDirectory);
  DiskFindReset();
}

void DiskStop() {
  CloseAll();
}

uint16_t DosOpen(const std::string& name, uint8_t accessMode, uint16_t& handle) {
  // Mode 0x42 splits into access 2 and sharing 4. Bit 3 must be clear, and bit 7 is ignored.
  uint8_t access = accessMode & 7, sharing = (accessMode >> 4) & 7;
  if (access > 2 || sharing > 4 || (accessMode & 8)) return Done(dos_error::kInvalidAccess);
  ResolvedPath p;
  if (uint16_t error = ResolveDosPath(name, p)) return Done(error);
  if (!p.leafExists) return Done(dos_error::kFileNotFound);
  struct stat st {};
  // stat follows links, so a link that leads nowhere fails here and a link to a directory is
  // refused below.
  if (stat(p.hostPath.c_str(), &st) != 0) return Done(DosErrorFromErrno(errno));
  if (S_ISDIR(st.st_mode)) return Done(dos_error::kAccessDenied);
  // Checked here as well as by the host, which would let a privileged user write the file anyway.
  if (access != 0 && (AttributesAt(p, st) & dos_attr::kReadOnly))
    return Done(dos_error::kAccessDenied);
  int flags = access == 0 ? O_RDONLY : access == 1 ? O_WRONLY : O_RDWR;
  return OpenInto(p.hostPath, flags, 0, access, handle, true);
}

uint16_t DosCreate(const std::string& name, uint8_t attributes, uint16_t& handle) {
  if (attributes & (dos_attr::kDirectory | dos_attr::kVolume))
    return Done(dos_error::kAccessDenied);
  ResolvedPath p;
  if (uint16_t error = ResolveDosPath(name, p)) return Done(error);
  if (HasWildcards(p.leaf) || p.leaf.empty()) return Done(dos_error::kPathNotFound);
  if (p.leafExists) {
    struct stat st {};
    if (StatEntry(p.hostPath, st) &&
        (S_ISDIR(st.st_mode) || (AttributesAt(p, st) & dos_attr::kReadOnly)))
      return Done(dos_error::kAccessDenied);
  }
  // A read-only file is created without write permission; this handle can
  // still write it, as on DOS.
  mode_t mode = (attributes & dos_attr::kReadOnly) ? 0444 : 0666;
  return OpenInto(CreatedHostPath(p), O_RDWR | O_CREAT | O_TRUNC, mode, 2, handle, false);
}

// Reads on until count is reached or the file ends; at the end of the file the call succeeds with
// 0 bytes. An error after some bytes gives a short count, not a code.
uint16_t DosRead(uint16_t handle, void* buffer, uint16_t count, uint16_t& bytesRead) {
  bytesRead = 0;
  if (IsDevice(handle)) return 0;  // the standard devices have nothing to read
  OpenFile* f = FileAt(handle);
  if (!f) return Done(dos_error::kInvalidHandle);
  if (f->access == 1) return Done(dos_error::kAccessDenied);
  auto* bytes = static_cast<uint8_t*>(buffer);
  while (bytesRead < count) {
    ssize_t n = read(f->fd, bytes + bytesRead, count - bytesRead);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && bytesRead == 0) return Done(DosErrorFromErrno(errno));
    if (n <= 0) break;
    // Cannot overflow: each read asks for no more than the rest of count.
    bytesRead = static_cast<uint16_t>(bytesRead + n);
  }
  return 0;
}

uint16_t DosWrite(uint16_t handle, const void* buffer, uint16_t count, uint16_t& bytesWritten) {
  bytesWritten = 0;
  auto* bytes = static_cast<const uint8_t*>(buffer);
  if (IsDevice(handle)) {
    // PRN prints; the other standard devices take nothing (a short count).
    if (handle == kPrinterHandle)
      while (bytesWritten < count && DosPrinterWrite(bytes[bytesWritten])) ++bytesWritten;
    return 0;
  }
  OpenFile* f = FileAt(handle);
  if (!f) return Done(dos_error::kInvalidHandle);
  if (f->access == 0) return Done(dos_error::kAccessDenied);
  if (count == 0) {  // DOS: a write of no bytes sets the file's end here
    // Moves nothing, only asks for the position. If that lies past the end, ftruncate lengthens
    // the file to it.
    off_t here = lseek(f->fd, 0, SEEK_CUR);
    if (here < 0 || ftruncate(f->fd, here) != 0) return Done(DosErrorFromErrno(errno));
    return 0;
  }
  while (bytesWritten < count) {
    ssize_t n = write(f->fd, bytes + bytesWritten, count - bytesWritten);
    if (n < 0 && errno == EINTR) continue;
    // A full disk, or a file at its size limit: a short write.
    bool full = n < 0 && (errno == ENOSPC || errno == EDQUOT || errno == EFBIG);
    // A full disk is a success with a short count: if 600 of 1000 bytes fit, the next write fails
    // with ENOSPC and the call returns 0 with bytesWritten 600. Other errors are reported only
    // when nothing was written.
    if (n < 0 && !full && bytesWritten == 0) return Done(DosErrorFromErrno(errno));
    if (n <= 0) break;
    bytesWritten = static_cast<uint16_t>(bytesWritten + n);
  }
  return 0;
}

// The result must fit DOS's 32-bit position. In a 1000-byte file, origin 2 with offset -128 gives
// 872; a position past the end is allowed.
uint16_t DosSeek(uint16_t handle, int32_t offset, uint8_t origin, uint32_t& position) {
  position = 0;
  if (origin > 2) return Done(dos_error::kInvalidFunction);
  if (IsDevice(handle)) return 0;
  OpenFile* f = FileAt(handle);
  if (!f) return Done(dos_error::kInvalidHandle);
  off_t base = origin == 0 ? 0 : lseek(f->fd, 0, origin == 1 ? SEEK_CUR : SEEK_END);
  off_t target = base + offset;
  // A failed lseek leaves base at -1; base is tested by itself because a positive offset would
  // hide that in target.
  if (base < 0 || target < 0 || target > 0xFFFFFFFFLL) return Done(dos_error::kSeekError);
  if (lseek(f->fd, target, SEEK_SET) < 0) return Done(DosErrorFromErrno(errno));
  position = static_cast<uint32_t>(target);
  return 0;
}

uint16_t DosClose(uint16_t handle) {
  if (IsDevice(handle)) return 0;
  OpenFile* f = FileAt(handle);
  if (!f) return Done(dos_error::kInvalidHandle);
  // A time set through the handle is the file's time after the close, as on
  // DOS, even when bytes were written after it was set.
  if (f->timeSet) {
    // The first entry is the access time, left alone; the second is the modification time. This
    // needs the descriptor, so it comes before the close.
    struct timespec times[2] = {{0, UTIME_OMIT}, f->modified};
    futimens(f->fd, times);
  }
  // Clearing the slot forgets the descriptor, so the close has to come first.
  close(f->fd);
  *f = OpenFile{};
  return 0;
}

// Device handles have no file behind them, so here and in DosSetFileTime they are invalid, while
// read, write, seek and close accept them.
uint16_t DosGetFileTime(uint16_t handle, uint16_t& time, uint16_t& date) {
  time = date = 0;
  OpenFile* f = FileAt(handle);
  if (!f) return Done(dos_error::kInvalidHandle);
  struct stat st {};
  if (fstat(f->fd, &st) != 0) return Done(DosErrorFromErrno(errno));
  DosPackTime(st.st_mtime, time, date);
  return 0;
}

uint16_t DosSetFileTime(uint16_t handle, uint16_t time, uint16_t date) {
  OpenFile* f = FileAt(handle);
  if (!f) return Done(dos_error::kInvalidHandle);
  time_t when = 0;
  // Unpacked before anything is stored, so a bad date leaves the handle's earlier time in force.
  if (!DosUnpackTime(time, date, when)) return Done(dos_error::kInvalidData);
  f->modified = {when, 0};
  struct timespec times[2] = {{0, UTIME_OMIT}, f->modified};
  if (futimens(f->fd, times) != 0) return Done(DosErrorFromErrno(errno));
  // Makes DosClose apply the time again, since later writes would replace it.
  f->timeSet = true;
  return 0;
}

uint16_t DosRename(const std::string& oldName, const std::string& newName) {
  ResolvedPath from, to;
  // The source is judged completely before the target is resolved, so a missing source is reported
  // ahead of a bad target name.
  if (uint16_t error = ResolveDosPath(oldName, from)) return Done(error);
  if (from.isRoot) return Done(dos_error::kAccessDenied);
  if (!from.leafExists) return Done(dos_error::kFileNotFound);
  if (uint16_t error = ResolveDosPath(newName, to)) return Done(error);
  if (to.drive != from.drive) return Done(dos_error::kNotSameDevice);
  if (HasWildcards(to.leaf) || to.leaf.empty()) return Done(dos_error::kPathNotFound);
  // A rename to itself succeeds; without this line the existing target would refuse it.
  if (to.hostPath == from.hostPath) return 0;
  if (to.leafExists) return Done(dos_error::kAccessDenied);
  // RENAME_NOREPLACE makes the host refuse a target that appeared after the check above, instead
  // of overwriting it.
  int result =
      renameat2(AT_FDCWD, from.hostPath.c_str(), AT_FDCWD, to.hostPath.c_str(), RENAME_NOREPLACE);
  struct stat st {};
  // EINVAL can mean that the file system lacks the flag. Plain rename would replace a target, so
  // it is used only if lstat still finds none.
  if (result != 0 && errno == EINVAL && lstat(to.hostPath.c_str(), &st) != 0)
    result = rename(from.hostPath.c_str(), to.hostPath.c_str());  // no RENAME_NOREPLACE here
  return result == 0 ? 0 : Done(DosErrorFromErrno(errno, false));
}

uint16_t DosDelete(const std::string& name) {
  ResolvedPath p;
  if (uint16_t error = ResolveDosPath(name, p)) return Done(error);
  if (HasWildcards(p.leaf)) return DeleteMatching(p);
  if (!p.leafExists) return Done(dos_error::kFileNotFound);
  struct stat st {};
  if (p.isRoot || !StatEntry(p.hostPath, st)) return Done(dos_error::kAccessDenied);
  // On Linux, unlink asks for write permission on the directory, not on the file, so a read-only
  // file must be refused here. Unlike the pattern form, a single name may be a hidden file.
  if (AttributesAt(p, st) & (dos_attr::kDirectory | dos_attr::kReadOnly))
    return Done(dos_error::kAccessDenied);
  if (unlink(p.hostPath.c_str()) != 0) return Done(DosErrorFromErrno(errno));
  return 0;
}

uint8_t DosGetCurrentDrive() {
  return static_cast<uint8_t>(CurrentDrive());
}

// The answer is the same whether or not the drive changed; DosGetCurrentDrive tells which one is
// in force.
uint8_t DosSelectDrive(uint8_t drive) {
  // A and B always exist (an unmapped one holds no disk); other letters only
  // when mapped.
  if (drive < 2 || (drive < 26 && !DriveAt(drive).root.empty())) SetCurrentDrive(drive);
  return 26;
}

uint16_t DosGetCurrentDirectory(uint8_t drive, std::string& path) {
  path.clear();
  int d = DriveFromNumber(drive);
  // The number may be -1, so this check must pass before DriveAt is used.
  if (uint16_t error = CheckDriveReady(d)) return Done(error);
  path = DosDirectoryText(d, DriveAt(d).current);
  return 0;
}

// Sets the directory of the drive named in the path without selecting that drive: D:\WORK given on
// C leaves C current.
uint16_t DosChangeDirectory(const std::string& path) {
  ResolvedPath p;
  if (uint16_t error = ResolveDosPath(path, p)) return Done(error);
  struct stat st {};
  if (path.empty() || !p.leafExists || stat(p.hostPath.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    return Done(dos_error::kPathNotFound);
  // Measured before the assignment, so a path that is too long leaves the old directory in place.
  if (DosDirectoryText(p.drive, p.components).size() > kMaxDosDirectory)
    return Done(dos_error::kPathNotFound);
  DriveAt(p.drive).current = p.components;
  return 0;
}

// Doubles the cluster size until the cluster count fits 16 bits, stopping at 64 sectors (32 KB).
// For 1 GB, 32 sectors would give 65536 clusters, one too many, so it takes 64 sectors and 32768
// clusters.
DosDiskGeometry DosGeometryFor(uint64_t totalBytes, uint64_t freeBytes) {
  constexpr uint64_t kSector = 512, kMaxClusters = 65535;
  uint64_t sectors = 1;
  while (sectors < 64 && totalBytes / (sectors * kSector) > kMaxClusters) sectors *= 2;
  uint64_t cluster = sectors * kSector;
  // Larger disks are capped at 65535 clusters of 32 KB, 2147450880 bytes, just under 2 GB.
  return {static_cast<uint16_t>(sectors), static_cast<uint16_t>(kSector),
          static_cast<uint16_t>(std::min(freeBytes / cluster, kMaxClusters)),
          static_cast<uint16_t>(std::min(totalBytes / cluster, kMaxClusters))};
}

uint16_t DosGetFreeSpace(uint8_t drive, uint16_t& availableClusters, uint16_t& bytesPerSector,
                         uint16_t& totalClusters) {
  availableClusters = bytesPerSector = totalClusters = 0;
  int d = DriveFromNumber(drive);
  if (uint16_t error = CheckDriveReady(d)) {
    // AX can only say 0xFFFF, so the reason is passed on through Done.
    Done(error);
    return 0xFFFF;
  }
  struct statvfs fs {};
  // Measures the file system that holds the drive's root, even when the current directory lies on
  // another mount.
  if (statvfs(DriveAt(d).root.c_str(), &fs) != 0) {
    Done(DosErrorFromErrno(errno, false));
    return 0xFFFF;
  }
  // Both counts are in units of f_frsize. f_bavail leaves out the blocks reserved for privileged
  // users.
  DosDiskGeometry g = DosGeometryFor(static_cast<uint64_t>(fs.f_blocks) * fs.f_frsize,
                                     static_cast<uint64_t>(fs.f_bavail) * fs.f_frsize);
  availableClusters = g.freeClusters;
  bytesPerSector = g.bytesPerSector;
  totalClusters = g.totalClusters;
  return g.sectorsPerCluster;
}

void DosGetVersion(uint8_t& major, uint8_t& minor) {
  major = 6;
  minor = 22;
}

// A last component that does not exist still gives a path, as DosCreate needs from the same
// resolver. Failures bypass Done.
std::string DosToHostPath(const std::string& name) {
  ResolvedPath p;
  return ResolveDosPath(name, p, true) == 0 ? p.hostPath : "";
}
