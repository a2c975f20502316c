#include "staging.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>

namespace {
constexpr size_t kLongestName = 200;
constexpr int kDeepestFolder = 8;

std::string Lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

// Every name in the directory, lower-cased.
std::set<std::string> NamesIn(int directoryFd) {
  std::set<std::string> names;
  int fd = openat(directoryFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* dir = fd >= 0 ? fdopendir(fd) : nullptr;
  if (!dir) {
    if (fd >= 0) close(fd);
    return names;
  }
  while (dirent* e = readdir(dir)) names.insert(Lower(e->d_name));
  closedir(dir);
  return names;
}

// A folder made with mkdtemp (0700) from the pattern, on the device; "".
std::string MakeFolder(std::string pattern, dev_t device) {
  if (!mkdtemp(pattern.data())) return "";
  struct stat st {};
  if (lstat(pattern.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_dev == device)
    return pattern;
  rmdir(pattern.c_str());
  return "";
}

// A regular file lrzsz left: the folder it is in and its name there.
struct Received {
  int folderFd;
  std::string leaf;
  long long size;
};

// The regular files under the folder, not following symbolic links; the
// folders opened for them are added to `open`.
void Collect(int folderFd, int depth, std::vector<Received>& files, std::vector<int>& open) {
  int fd = openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* dir = fd >= 0 ? fdopendir(fd) : nullptr;
  if (!dir) {
    if (fd >= 0) close(fd);
    return;
  }
  std::vector<std::string> names;
  while (dirent* e = readdir(dir)) {
    std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(dir);
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    struct stat st {};
    if (fstatat(folderFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISREG(st.st_mode)) {
      files.push_back({folderFd, name, static_cast<long long>(st.st_size)});
    } else if (S_ISDIR(st.st_mode) && depth < kDeepestFolder) {
      int sub = openat(folderFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (sub < 0) continue;
      open.push_back(sub);
      Collect(sub, depth + 1, files, open);
    }
  }
}

// Moves the file to the name without replacing anything there: EEXIST
// when the name was taken meanwhile.
int MoveWithoutReplacing(int fromFd, const std::string& from, int toFd, const std::string& to) {
  if (renameat2(fromFd, from.c_str(), toFd, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // A file system without the flag: a new link never replaces either.
  if (linkat(fromFd, from.c_str(), toFd, to.c_str(), 0) != 0) return errno;
  unlinkat(fromFd, from.c_str(), 0);
  return 0;
}
}  // namespace

std::string SafeFileName(const std::string& sent) {
  size_t slash = sent.find_last_of('/');
  std::string name = slash == std::string::npos ? sent : sent.substr(slash + 1);
  if (name.size() > kLongestName) name.resize(kLongestName);
  for (char& c : name) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u < 32 || u >= 127) c = '_';
  }
  // Dot-files are read by shells and programs at their start.
  if (!name.empty() && name[0] == '.') name[0] = '_';
  return name.empty() ? "_" : name;
}

std::string FreeName(int directoryFd, const std::string& name) {
  std::set<std::string> taken = NamesIn(directoryFd);
  if (!taken.count(Lower(name))) return name;
  for (int n = 0; n < 1000; ++n) {
    std::string candidate = name + "." + std::to_string(n);
    if (!taken.count(Lower(candidate))) return candidate;
  }
  return "";
}

mode_t UsualFileMode() {
  mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

bool Staging::Open(const std::string& downloads, std::string& error) {
  downloads_ = downloads;
  downloadsFd_ = open(downloads.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  struct stat st {};
  if (downloadsFd_ < 0 || fstat(downloadsFd_, &st) != 0) {
    error = downloads + ": " + std::strerror(errno);
    return false;
  }
  // Beside the directory, else (its parent is not ours to write, or another
  // file system) a hidden folder inside it.
  std::string path = downloads;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  size_t slash = path.find_last_of('/');
  if (slash != std::string::npos && slash + 1 < path.size()) {
    std::string parent = slash == 0 ? "/" : path.substr(0, slash);
    std::string base = path.substr(slash + 1, 40);
    path_ = MakeFolder((parent == "/" ? "" : parent) + "/.gsz-" + base + "-XXXXXX", st.st_dev);
  }
  if (path_.empty()) path_ = MakeFolder(path + "/.gsz-XXXXXX", st.st_dev);
  if (path_.empty()) {
    error = "no folder to receive into beside " + downloads + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

Staging::~Staging() {
  Remove();
  if (downloadsFd_ >= 0) close(downloadsFd_);
}

void Staging::Remove() {
  if (path_.empty()) return;
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);  // never follows a link
  path_.clear();
}

std::vector<Staging::Placed> Staging::Place(const std::function<bool(const std::string&)>& complete,
                                            mode_t mode) {
  std::vector<Placed> placed;
  if (path_.empty()) return placed;
  int rootFd = open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (rootFd < 0) return placed;
  std::vector<Received> files;
  std::vector<int> folders = {rootFd};
  Collect(rootFd, 0, files, folders);
  for (const Received& f : files) {
    Placed p;
    p.received = f.leaf;
    p.size = f.size;
    p.partial = !complete(f.leaf);
    // Nothing arrived of a file that did not complete.
    if (p.partial && f.size == 0) continue;
    int fd = openat(f.folderFd, f.leaf.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
      fchmod(fd, mode);
      close(fd);
    }
    std::string name = SafeFileName(f.leaf) + (p.partial ? ".partial" : "");
    for (int attempt = 0; attempt < 5 && p.savedAs.empty(); ++attempt) {
      std::string target = FreeName(downloadsFd_, name);
      if (target.empty()) break;
      int error = MoveWithoutReplacing(f.folderFd, f.leaf, downloadsFd_, target);
      if (error == 0) p.savedAs = target;
      if (error != 0 && error != EEXIST) break;
    }
    placed.push_back(p);
  }
  for (int fd : folders) close(fd);
  Remove();
  return placed;
}
