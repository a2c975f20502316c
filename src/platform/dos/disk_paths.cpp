// The drive mapping and DOS path resolution: drive letters, "\" and "/",
// "." and "..", each component found without regard to case.
//
// ".." steps back along the DOS path and never above a drive's root, so no
// name reaches outside the mapped directories by itself. Symbolic links
// inside a drive are followed as the user made them.
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>

#include "platform/disk.h"
#include "platform/dos/disk_internal.h"
#include "platform/machine/interrupts_internal.h"
#include "platform/platform.h"

namespace {
// Keeps a table of 26 drives, each a Linux root plus the Linux names of its current directory, and
// resolves DOS names against it. DrivesReset fills the table and picks the current drive; until
// then the roots are empty and no name resolves. ResolveDosPath checks the drive through
// CheckDriveReady, then walks the name one component at a time through FindComponent, filling a
// ResolvedPath. Other functions go the opposite way, turning Linux directories, errno values,
// modes and times into DOS forms.
struct Drives {
  std::array<DiskDrive, 26> drives;
  int current = 2;
  uint16_t lastError = 0;
};
Drives g;

constexpr uint8_t kCriticalNotReady = 2;
// The exit status when the program's critical-error handler answers abort.
constexpr int kAbortExitStatus = 2;

bool IsDirectory(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Appends the first count components, adding a slash only where one is lacking: "/" with {"a",
// "b"} and count 2 gives "/a/b". count must not exceed components.size().
std::string JoinHost(const std::string& root, const std::vector<std::string>& components,
                     size_t count) {
  std::string path = root;
  for (size_t i = 0; i < count; ++i) {
    if (path.empty() || path.back() != '/') path.push_back('/');
    path += components[i];
  }
  return path;
}

std::string StripTrailingDots(std::string name) {
  while (!name.empty() && name.back() == '.') name.pop_back();
  return name;
}

// The Linux name in hostDirectory that a DOS component stands for, or "".
std::string FindComponent(const std::string& hostDirectory, const std::string& given) {
  // "NAME." stands for "NAME"; a component of dots alone, such as "...", becomes empty and is not
  // found.
  std::string want = StripTrailingDots(given);
  if (want.empty() || HasWildcards(want)) return "";
  struct stat st {};
  // The exact spelling wins and saves listing the directory. lstat also finds a link whose target
  // is gone.
  if (lstat(JoinHost(hostDirectory, {want}, 1).c_str(), &st) == 0) return want;
  std::vector<DosDirEntry> entries = ListDosNames(hostDirectory);
  // DOS names are unique within a directory, so they go before Linux names: with "a.txt" beside
  // "A.TXT", "A.txt" finds "A.TXT", and the other answers to A~1.TXT.
  for (const DosDirEntry& e : entries)
    if (SameNameIgnoringCase(e.dosName, want)) return e.hostName;
  for (const DosDirEntry& e : entries)
    if (SameNameIgnoringCase(e.hostName, want)) return e.hostName;
  return "";
}

std::vector<std::string> SplitComponents(const std::string& path) {
  std::vector<std::string> parts;
  std::string part;
  for (char c : path) {
    // Empty parts are dropped, so "\A\\B\" gives A and B, and a trailing separator leaves no trace
    // for the caller.
    if (c == '\\' || c == '/') {
      if (!part.empty()) parts.push_back(part);
      part.clear();
    } else {
      part.push_back(c);
    }
  }
  if (!part.empty()) parts.push_back(part);
  return parts;
}

std::string Canonical(const std::string& path) {
  char buffer[PATH_MAX];
  return realpath(path.c_str(), buffer) ? buffer : "";
}
}  // namespace

// The index is not checked; callers must pass 0 to 25.
DiskDrive& DriveAt(int drive) {
  return g.drives[drive];
}
int CurrentDrive() {
  return g.current;
}
void SetCurrentDrive(int drive) {
  g.current = drive;
}

uint16_t DiskFail(uint16_t code) {
  // Zero leaves the stored code alone, so DosExtendedError still answers the last failure after a
  // later success.
  if (code != 0) g.lastError = code;
  return code;
}

uint16_t DosExtendedError() {
  return g.lastError;
}

void DrivesReset(const std::array<std::string, 26>& roots, const std::string& startDirectory) {
  g.lastError = 0;
  for (int d = 0; d < 26; ++d) {
    std::string root = roots[d];
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    g.drives[d] = DiskDrive{root, {}};
  }
  // The current drive holds the start directory (the longest mapping wins).
  std::string start = Canonical(startDirectory);
  int best = -1;
  size_t bestLength = 0;
  for (int d = 0; d < 26 && !start.empty(); ++d) {
    if (g.drives[d].root.empty()) continue;
    std::string root = Canonical(g.drives[d].root);
    if (root.empty()) continue;
    // The added slash keeps "/home/al" from holding "/home/alice". Both paths are canonical, so
    // symbolic links on the way do not hide a match.
    bool holds = start == root || (start.rfind(root == "/" ? root : root + "/", 0) == 0);
    if (holds && (best < 0 || root.size() > bestLength)) best = d, bestLength = root.size();
  }
  if (best >= 0) {
    std::string root = Canonical(g.drives[best].root);
    // For root "/home/u" and start "/home/u/x/y" the rest is "/x/y", giving x and y; the leading
    // slash makes no empty part.
    std::vector<std::string> components = SplitComponents(start.substr(root.size()));
    // The limit applies to the DOS form with its aliases, so the deepest directories are dropped
    // until that text fits.
    while (!components.empty() && DosDirectoryText(best, components).size() > kMaxDosDirectory)
      components.pop_back();
    g.drives[best].current = components;
    g.current = best;
    return;
  }
  // No mapping holds the start directory: C is taken if mapped, else the first mapped letter.
  g.current = 2;
  if (g.drives[2].root.empty())
    for (int d = 0; d < 26; ++d)
      if (!g.drives[d].root.empty()) {
        g.current = d;
        break;
      }
}

uint16_t CriticalErrorOutcome(uint8_t criticalCode, int drive, uint16_t dosError) {
  switch (RaiseCriticalError(criticalCode, static_cast<uint8_t>(drive))) {
    case 0:  // ignore: the call still fails
      return dosError;
    case 1:  // retry
      // Zero means "try again" here, not success; CheckDriveReady loops on it.
      return 0;
    case 2:
      PlatformEnd(kAbortExitStatus);
    default:
      return dos_error::kFailOnInt24;
  }
}

uint16_t CheckDriveReady(int drive, bool quiet) {
  for (;;) {
    if (drive < 0 || drive >= 26) return dos_error::kInvalidDrive;
    // Looked up afresh on each retry, so a directory that has appeared meanwhile makes the drive
    // ready.
    const std::string& root = g.drives[drive].root;
    if (!root.empty() && IsDirectory(root)) return 0;
    // A and B are floppy drives: without a directory they hold no disk.
    if (drive >= 2) return root.empty() ? dos_error::kInvalidDrive : dos_error::kPathNotFound;
    if (quiet) return dos_error::kNotReady;
    uint16_t outcome = CriticalErrorOutcome(kCriticalNotReady, drive, dos_error::kNotReady);
    if (outcome != 0) return outcome;
  }
}

// Returns errors without recording them; DosFindFirst and DosReplaceFile pass them to DiskFail.
// After an error, out holds at most the drive.
uint16_t ResolveDosPath(const std::string& name, ResolvedPath& out, bool quiet) {
  std::string text = name.substr(0, name.find('\0'));
  out = ResolvedPath{};
  int drive = g.current;
  size_t start = 0;
  if (text.size() >= 2 && text[1] == ':') {
    char letter = DosUpper(text.substr(0, 1))[0];
    if (letter < 'A' || letter > 'Z') return dos_error::kInvalidDrive;
    drive = letter - 'A';
    start = 2;
  }
  if (uint16_t error = CheckDriveReady(drive, quiet)) return error;
  const DiskDrive& d = g.drives[drive];
  std::string rest = text.substr(start);
  bool absolute = !rest.empty() && (rest[0] == '\\' || rest[0] == '/');
  // "C:SUB" starts from C's own current directory even when another drive is current; "C:\SUB"
  // starts from the root.
  std::vector<std::string> components = absolute ? std::vector<std::string>{} : d.current;
  std::vector<std::string> parts = SplitComponents(rest);

  out.drive = drive;
  for (size_t i = 0; i < parts.size(); ++i) {
    const std::string& part = parts[i];
    bool last = i + 1 == parts.size();
    if (part == ".") continue;
    if (part == "..") {
      if (components.empty()) return dos_error::kPathNotFound;
      components.pop_back();
      continue;
    }
    std::string directory = JoinHost(d.root, components, components.size());
    std::string found = FindComponent(directory, part);
    if (last) {
      out.hostDirectory = directory;
      out.leaf = found.empty() ? StripTrailingDots(part) : found;
      // FindComponent never finds a pattern, so leafExists stays false and the leaf keeps the text
      // as typed, trailing dots included.
      if (HasWildcards(part)) out.leaf = part;
      out.leafExists = !found.empty();
      out.components = components;
      // A missing leaf is not added, so components then names only its directory.
      if (!found.empty()) out.components.push_back(found);
      out.hostPath = JoinHost(directory, {out.leaf}, 1);
      return 0;
    }
    if (found.empty() || !IsDirectory(JoinHost(directory, {found}, 1)))
      return dos_error::kPathNotFound;
    components.push_back(found);
  }
  // The name is a directory itself ("C:", "\", "..", "SUB\.").
  std::string path = JoinHost(d.root, components, components.size());
  // Also covers a current directory removed on the Linux side since it was set.
  if (!IsDirectory(path)) return dos_error::kPathNotFound;
  out.components = components;
  out.isRoot = components.empty();
  out.leaf = components.empty() ? "" : components.back();
  // The root has no parent on the drive, so it is its own hostDirectory.
  out.hostDirectory = JoinHost(d.root, components, components.empty() ? 0 : components.size() - 1);
  out.hostPath = path;
  out.leafExists = true;
  return 0;
}

std::string CreatedHostPath(const ResolvedPath& p) {
  return p.leafExists ? p.hostPath : JoinHost(p.hostDirectory, {DosUpper(p.leaf)}, 1);
}

std::string DosDirectoryText(int drive, const std::vector<std::string>& components) {
  std::string text;
  const std::string& root = g.drives[drive].root;
  for (size_t i = 0; i < components.size(); ++i) {
    std::string dosName = DosUpper(components[i]);
    // Component i is looked up in the listing of its parent, the path of the first i components.
    // If it is not listed, the upper-cased Linux name stands.
    for (const DosDirEntry& e : ListDosNames(JoinHost(root, components, i)))
      if (e.hostName == components[i]) dosName = e.dosName;
    if (i > 0) text.push_back('\\');
    text += dosName;
  }
  return text;
}

uint16_t DosErrorFromErrno(int error, bool leafMissing) {
  switch (error) {
    case ENOENT:
      return leafMissing ? dos_error::kFileNotFound : dos_error::kPathNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return dos_error::kPathNotFound;
    case EACCES:
    case EPERM:
    case EISDIR:
    case ETXTBSY:
    case EBUSY:
    case ENOTEMPTY:
    case EINVAL:
      return dos_error::kAccessDenied;
    case EROFS:
      return dos_error::kWriteProtected;
    case ENOSPC:
    case EDQUOT:
      return dos_error::kDiskFull;
    case EMFILE:
    case ENFILE:
      return dos_error::kTooManyOpenFiles;
    case EEXIST:
      return dos_error::kFileExists;
    case EXDEV:
      return dos_error::kNotSameDevice;
    default:
      return dos_error::kGeneralFailure;
  }
}

uint8_t DosAttributes(const struct stat& st, const std::string& hostPath,
                      const std::string& hostName) {
  uint8_t attributes = 0;
  if (S_ISDIR(st.st_mode)) {
    // Directories carry no read-only bit: DOS programs take "directory and
    // nothing else" for a directory they can enter.
    attributes |= dos_attr::kDirectory;
  } else {
    if (S_ISREG(st.st_mode)) attributes |= dos_attr::kArchive;
    // Both tests are needed: for root, access succeeds even on a file without write bits.
    if ((st.st_mode & 0222) == 0 || access(hostPath.c_str(), W_OK) != 0)
      attributes |= dos_attr::kReadOnly;
  }
  if (hostName.size() > 1 && hostName[0] == '.' && hostName != "..")
    attributes |= dos_attr::kHidden;
  return attributes;
}

void DosPackTime(time_t when, uint16_t& time, uint16_t& date) {
  struct tm local {};
  localtime_r(&when, &local);
  int year = local.tm_year + 1900;
  if (year < 1980) {
    time = 0;
    date = (1 << 5) | 1;  // 1 January 1980
    return;
  }
  if (year > 2107) {
    // The largest values the fields are given: 23:59:58 on 31 December 2107, year field 127.
    time = (23 << 11) | (59 << 5) | 29;
    date = (127 << 9) | (12 << 5) | 31;
    return;
  }
  // Seconds are stored halved, so odd ones are lost. 15 March 2024, 13:45:30 packs to time 28079
  // (13, 45, 15) and date 22639 (44, 3, 15).
  time = static_cast<uint16_t>(local.tm_hour << 11 | local.tm_min << 5 | local.tm_sec / 2);
  date = static_cast<uint16_t>((year - 1980) << 9 | (local.tm_mon + 1) << 5 | local.tm_mday);
}

bool DosUnpackTime(uint16_t time, uint16_t date, time_t& when) {
  struct tm local {};
  local.tm_year = (date >> 9) + 80;
  local.tm_mon = ((date >> 5) & 15) - 1;
  local.tm_mday = date & 31;
  local.tm_hour = time >> 11;
  local.tm_min = (time >> 5) & 63;
  local.tm_sec = (time & 31) * 2;
  if (local.tm_mon < 0 || local.tm_mon > 11 || local.tm_mday < 1 || local.tm_hour > 23 ||
      local.tm_min > 59 || local.tm_sec > 58)
    return false;
  // mktime rewrites impossible dates, turning 31 February 2023 into 3 March, so the day is kept
  // for comparison.
  int day = local.tm_mday;
  // Lets mktime work out whether daylight saving applies, as the packed form does not say.
  local.tm_isdst = -1;
  when = mktime(&local);
  return when != static_cast<time_t>(-1) && local.tm_mday == day;  // 31 February is refused
}
