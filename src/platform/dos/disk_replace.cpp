// Replacing a file in one step: the new contents are written to a file
// beside it, then renamed over it, so that a failure at any point leaves
// the old file whole.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>

#include "platform/disk.h"
#include "platform/dos/disk_internal.h"

namespace {
uint16_t Fail(uint16_t code) {
  return DiskFail(code);
}

// The file a path stands for: a symbolic link is followed, so that the
// file it leads to is replaced and the link stays.
std::string FinalPath(const std::string& hostPath) {
  char resolved[PATH_MAX];
  if (realpath(hostPath.c_str(), resolved) == nullptr) return hostPath;
  return resolved;
}

// The data on the disk before the name moves, so that a crash cannot leave
// an empty file under the old name.
// Answers 0 or the errno.
int SyncFile(const std::string& hostPath, mode_t mode, bool setMode) {
  int fd = open(hostPath.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno;
  int error = 0;
  if ((setMode && fchmod(fd, mode) != 0) || fsync(fd) != 0) error = errno;
  close(fd);
  return error;
}
}  // namespace

uint16_t DosReplaceFile(const std::string& source, const std::string& target) {
  ResolvedPath from, to;
  if (uint16_t error = ResolveDosPath(source, from)) return Fail(error);
  if (!from.leafExists || from.isRoot) return Fail(dos_error::kFileNotFound);
  if (uint16_t error = ResolveDosPath(target, to)) return Fail(error);
  if (to.drive != from.drive) return Fail(dos_error::kNotSameDevice);
  if (HasWildcards(to.leaf) || to.leaf.empty() || to.isRoot) return Fail(dos_error::kPathNotFound);
  std::string destination = CreatedHostPath(to);
  struct stat old {};
  bool keepMode = false;
  if (to.leafExists) {
    destination = FinalPath(to.hostPath);
    if (stat(destination.c_str(), &old) != 0) return Fail(DosErrorFromErrno(errno));
    // A file the user made read-only stays as it is (even for root).
    if (!S_ISREG(old.st_mode) || (old.st_mode & 0222) == 0 ||
        access(destination.c_str(), W_OK) != 0)
      return Fail(dos_error::kAccessDenied);
    keepMode = true;
  }
  if (int error = SyncFile(from.hostPath, old.st_mode & 07777, keepMode))
    return Fail(DosErrorFromErrno(error));
  if (rename(from.hostPath.c_str(), destination.c_str()) != 0)
    return Fail(DosErrorFromErrno(errno, false));
  return 0;
}
