/*
 * Reads and updates a known_hosts file. Both updates go through Rewrite, which reads the whole
 * file, lets a callback edit the text in memory and renames a freshly written copy over the path.
 * One update appends an entry, the other replaces the entries that carry a given mark. Reading the
 * lines shares ReadFile with them but accepts a partial result.
 */
#include "platform/serialport/modem/known_hosts.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <sstream>

namespace {
constexpr size_t kLargestFile = 1 << 20;

// False for a file that is there but cannot be read whole; a missing one
// reads as empty.
bool ReadFile(const std::string& path, std::string& contents, bool& missing) {
  missing = false;
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    // Only a file that does not exist passes as empty. With any other error, such as no
    // permission, Rewrite must stop, or it would replace contents it never saw.
    missing = errno == ENOENT;
    return missing;
  }
  char buffer[8192];
  ssize_t n = 0;
  while (contents.size() < kLargestFile && (n = read(fd, buffer, sizeof buffer)) > 0)
    contents.append(buffer, static_cast<size_t>(n));
  // n is 0 at the end of the file and negative after an error. Contents that reach the limit may
  // have been cut, so they count as a failure too.
  bool ok = n >= 0 && contents.size() < kLargestFile;
  close(fd);
  return ok;
}

std::string DirectoryOf(const std::string& path) {
  size_t slash = path.rfind('/');
  // /a/b gives /a, /b gives / and a bare b gives the current directory.
  return slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
}

bool WriteAll(int fd, const std::string& bytes) {
  for (size_t done = 0; done < bytes.size();) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    // A signal before any byte was written is no failure; a partial write goes on from done.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// The file with `edit` applied to its contents, written as the header says
// (one that would not change is not touched). A missing file becomes
// readable by its owner and others, as OpenSSH's is; an old one keeps its
// permissions.
bool Rewrite(const std::string& path, const std::function<void(std::string&)>& edit,
             std::string& error) {
  std::string contents;
  bool missing = false;
  if (!ReadFile(path, contents, missing)) {
    error = "CANNOT READ " + path;
    return false;
  }
  std::string before = contents;
  edit(contents);
  // A missing file is created even if the edit leaves it empty.
  if (!missing && contents == before) return true;
  struct stat old {};
  mode_t mode = !missing && stat(path.c_str(), &old) == 0 ? old.st_mode & 07777 : 0644;
  // The new file goes in the same directory because rename cannot cross file systems. mkostemp
  // fills in the X's in place, so fresh then holds the real name.
  std::string fresh = DirectoryOf(path) + "/.known_hosts-XXXXXX";
  int fd = mkostemp(fresh.data(), O_CLOEXEC);
  if (fd < 0) {
    error = "CANNOT WRITE IN " + DirectoryOf(path);
    return false;
  }
  // mkostemp creates the file for its owner alone, so the mode is set explicitly. fsync comes
  // before the rename so that the name does not move to data that is not yet on disk.
  bool ok = fchmod(fd, mode) == 0 && WriteAll(fd, contents) && fsync(fd) == 0;
  // close stands first so that it runs even after an earlier step failed.
  ok = close(fd) == 0 && ok;
  if (ok && std::rename(fresh.c_str(), path.c_str()) == 0) return true;
  unlink(fresh.c_str());
  error = "CANNOT WRITE " + path;
  return false;
}

// Whether a line is "host keytype key mark", the form PutMarkedKnownHost writes.
bool CarriesMark(const std::string& line, const std::string& mark) {
  std::istringstream words(line);
  std::vector<std::string> fields;
  // Reading up to five words lets a longer line show itself: four fields and one more are no
  // match.
  for (std::string word; fields.size() < 5 && words >> word;) fields.push_back(word);
  return fields.size() == 4 && fields[3] == mark;
}
}  // namespace

std::string KnownHostsPath(const Settings& settings) {
  if (!settings.modemKnownHosts.empty()) return settings.modemKnownHosts;
  std::string dir = DirectoryOf(settings.modemPhonebook);
  return dir + (dir == "/" ? "" : "/") + "known_hosts";
}

bool AddKnownHost(const std::string& path, const std::string& line, std::string& error) {
  return Rewrite(
      path,
      [&](std::string& contents) {
        // Without this an entry would be joined to an unfinished last line.
        if (!contents.empty() && contents.back() != '\n') contents += '\n';
        contents += line;
        if (contents.back() != '\n') contents += '\n';
      },
      error);
}

bool PutMarkedKnownHost(const std::string& path, const std::string& entry,
                        const std::string& mark) {
  std::string error;
  return Rewrite(
      path,
      [&](std::string& contents) {
        std::string kept;
        size_t start = 0;
        while (start < contents.size()) {
          size_t end = contents.find('\n', start);
          end = end == std::string::npos ? contents.size() : end + 1;
          std::string line = contents.substr(start, end - start);
          // Unmarked lines, comments included, keep their text and order. The new entry goes last,
          // so if the same one is already there the contents come out equal and the file is left
          // alone.
          if (!CarriesMark(line, mark)) kept += line;
          start = end;
        }
        if (!kept.empty() && kept.back() != '\n') kept += '\n';
        contents = kept + entry + " " + mark + "\n";
      },
      error);
}

std::vector<std::string> KnownHostLines(const std::string& path) {
  std::string contents;
  bool missing = false;
  std::vector<std::string> lines;
  ReadFile(path, contents, missing);
  size_t start = 0;
  while (start < contents.size()) {
    size_t end = contents.find('\n', start);
    if (end == std::string::npos) end = contents.size();
    lines.push_back(contents.substr(start, end - start));
    // A final line end adds no empty line: a file of two ended lines gives two strings.
    start = end + 1;
  }
  return lines;
}
