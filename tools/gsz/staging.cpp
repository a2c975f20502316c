/*
 * Gives the receiving program a private folder and afterwards moves what arrived into the download
 * directory under free, cleaned names. Open comes first and makes "in", where the program writes,
 * and "held", which takes a second hard link to each file noticed. HoldNewFiles and Hold make
 * those links while the program runs, so the bytes outlive its deleting a file. Place then gathers
 * both folders, moves the files and removes the private folder; the destructor removes it if Place
 * did not. The map held_, keyed by inode, ties the two folders together.
 */
#include "staging.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/inotify.h>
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
// Leaves room for ".partial" and a number such as ".999" within the usual limit of 255 bytes.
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
  // A descriptor of its own, because closedir closes the one it was given; the caller's stays
  // open.
  int fd = openat(directoryFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* dir = fd >= 0 ? fdopendir(fd) : nullptr;
  if (!dir) {
    if (fd >= 0) close(fd);
    // An unreadable directory looks empty, so FreeName may offer a taken name;
    // MoveWithoutReplacing still refuses to replace it.
    return names;
  }
  while (dirent* e = readdir(dir)) names.insert(Lower(e->d_name));
  closedir(dir);
  return names;
}

// A folder made with mkdtemp (0700) from the pattern, on the device; "".
std::string MakeFolder(std::string pattern, dev_t device) {
  // mkdtemp writes the final name over the X's, hence the pattern passed by value.
  if (!mkdtemp(pattern.data())) return "";
  struct stat st {};
  if (lstat(pattern.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_dev == device)
    return pattern;
  // Neither a rename nor a hard link crosses file systems, so a folder on another device is of no
  // use.
  rmdir(pattern.c_str());
  return "";
}

// A regular file lrzsz left: the folder it is in and its name there.
struct Received {
  // Borrowed: Place closes the subfolders after the moves, and the Staging object owns the other
  // two.
  int folderFd;
  std::string leaf;
  long long size;
  unsigned long long inode;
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
  // readdir promises no order; sorting makes the numbering of clashing names repeatable.
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    struct stat st {};
    if (fstatat(folderFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISREG(st.st_mode)) {
      files.push_back({folderFd, name, static_cast<long long>(st.st_size),
                       static_cast<unsigned long long>(st.st_ino)});
    } else if (S_ISDIR(st.st_mode) && depth < kDeepestFolder) {
      // The entry may have changed since the stat; O_NOFOLLOW makes the open fail if it is now a
      // symbolic link.
      int sub = openat(folderFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (sub < 0) continue;
      // Stays open after the return, since the files found in it are moved relative to it.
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
  // The file is already at its target, so a failure here costs nothing but a leftover name, which
  // goes with the private folder.
  unlinkat(fromFd, from.c_str(), 0);
  return 0;
}
}  // namespace

std::string SafeFileName(const std::string& sent) {
  // Only the part after the last slash counts: "../.bashrc" becomes "_bashrc", and a name ending
  // in a slash becomes "_".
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

// Compares without regard to ASCII case, so "readme.txt" also blocks "README.TXT", which becomes
// "README.TXT.0". The answer can be out of date at once, so the caller must still move without
// replacing. Empty when all thousand numbers are taken.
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
  // The mask can be read only by setting it, so it is put back at once. It belongs to the whole
  // process: no other thread may create files meanwhile. A mask of 022 gives 0644.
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
  // A relative name without a slash, or "/" itself, shows no parent here and goes to the fallback
  // inside.
  if (slash != std::string::npos && slash + 1 < path.size()) {
    std::string parent = slash == 0 ? "/" : path.substr(0, slash);
    std::string base = path.substr(slash + 1, 40);
    path_ = MakeFolder((parent == "/" ? "" : parent) + "/.gsz-" + base + "-XXXXXX", st.st_dev);
  }
  if (path_.empty()) path_ = MakeFolder(path + "/.gsz-XXXXXX", st.st_dev);
  receivePath_ = path_ + "/in";
  // The test for an empty path must come first: receivePath_ would then be "/in", at the root. On
  // failure the destructor closes and removes whatever was made so far.
  if (path_.empty() || mkdir(receivePath_.c_str(), 0700) != 0 ||
      mkdir((path_ + "/held").c_str(), 0700) != 0 ||
      (receiveFd_ = open(receivePath_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) < 0 ||
      (heldFd_ = open((path_ + "/held").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) < 0) {
    error = "no folder to receive into beside " + downloads + ": " + std::strerror(errno);
    return false;
  }
  // The watch is optional: without it Open still succeeds, and files are held only when Hold is
  // called with their name.
  watchFd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (watchFd_ >= 0 && inotify_add_watch(watchFd_, receivePath_.c_str(), IN_CREATE) < 0) {
    close(watchFd_);
    watchFd_ = -1;
  }
  return true;
}

void Staging::HoldNewFiles() {
  alignas(inotify_event) char events[4096];
  for (;;) {
    ssize_t n = read(watchFd_, events, sizeof events);
    // The descriptor does not block, so an empty queue ends the loop here.
    if (n <= 0) return;
    for (ssize_t at = 0; at < n;) {
      const auto* e = reinterpret_cast<const inotify_event*>(events + at);
      if (e->len > 0) Hold(e->name);
      // Records vary in length: the name, with its padding, follows the fixed part.
      at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
    }
  }
}

// Can be called repeatedly for one file: the inode is remembered, so the watch and the view may
// both report it. A failed link is not recorded, and a later call tries again.
void Staging::Hold(const std::string& name) {
  struct stat st {};
  if (receiveFd_ < 0 || fstatat(receiveFd_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
      !S_ISREG(st.st_mode) || held_.count(st.st_ino))
    return;
  // The count serves as the link's name ("0", "1", ...), so the sender's name plays no part in it.
  // It stays unique because held_ never shrinks.
  std::string link = std::to_string(held_.size());
  if (linkat(receiveFd_, name.c_str(), heldFd_, link.c_str(), 0) == 0)
    held_[st.st_ino] = {name, link};
}

Staging::~Staging() {
  Remove();
  for (int fd : {downloadsFd_, receiveFd_, heldFd_, watchFd_})
    if (fd >= 0) close(fd);
}

void Staging::Remove() {
  // Place and the destructor both come here; the cleared path makes the second call do nothing.
  if (path_.empty()) return;
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);  // never follows a link
  path_.clear();
}

std::vector<Staging::Placed> Staging::Place(const std::function<bool(const std::string&)>& complete,
                                            mode_t mode) {
  std::vector<Placed> placed;
  if (receiveFd_ < 0) return placed;
  std::vector<Received> files;
  std::vector<int> folders;
  Collect(receiveFd_, 0, files, folders);
  // What lrzsz removed is known only by the second link.
  std::map<unsigned long long, Held> removed = held_;
  // A file still in the receive folder shares its inode with its held link. What remains
  // afterwards lost its name there.
  for (const Received& f : files) removed.erase(f.inode);
  // Entries from this index on come from "held", where the leaf is only a number; their real name
  // is in held_.
  size_t receivedCount = files.size();
  for (const auto& [inode, held] : removed) {
    struct stat st {};
    if (fstatat(heldFd_, held.link.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
      files.push_back({heldFd_, held.link, static_cast<long long>(st.st_size), inode});
  }
  for (size_t i = 0; i < files.size(); ++i) {
    const Received& f = files[i];
    Placed p;
    p.received = i < receivedCount ? f.leaf : held_[f.inode].name;
    p.size = f.size;
    // A file the program removed counts as partial whatever the callback would say.
    p.partial = i >= receivedCount || !complete(f.leaf);
    // Nothing arrived of a file that did not complete.
    if (p.partial && f.size == 0) continue;
    // The mode is set through a descriptor, so that it cannot land on a link's target. If the open
    // fails, the move is still tried.
    int fd = openat(f.folderFd, f.leaf.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
      fchmod(fd, mode);
      close(fd);
    }
    // The suffix is added after the name was cut, so a long name cannot lose it.
    std::string name = SafeFileName(p.received) + (p.partial ? ".partial" : "");
    // EEXIST means the name was taken after FreeName looked, so it looks again, five times at
    // most. Another error ends the attempts; savedAs then stays empty and the file goes with the
    // private folder.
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
  // This drops the second links as well; a moved file keeps its bytes through its new name.
  Remove();
  return placed;
}
