/*
 * Runs a host program for a typed command line and hands back its exit status. RunCommandLine
 * splits the line into words, the first word is looked up as an executable file, and a forked
 * child changes directory, adds the environment entries and replaces itself with that program
 * while the parent waits. DosExec takes none of these steps itself but passes its line to the
 * current host.
 */
#include "platform/programs.h"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/dos/programs_internal.h"
#include "platform/machine/host_interface.h"

namespace {
// Only the blank separates, so tabs and quotes stay inside words, and runs of blanks give no empty
// words: " dir  /w " becomes "dir" and "/w".
std::vector<std::string> SplitWords(const std::string& line) {
  std::vector<std::string> words;
  std::string word;
  for (char c : line) {
    if (c == ' ') {
      if (!word.empty()) words.push_back(word);
      word.clear();
    } else {
      word.push_back(c);
    }
  }
  if (!word.empty()) words.push_back(word);
  return words;
}

bool IsExecutableFile(const std::string& path) {
  struct stat st{};
  // The regular-file test matters because directories commonly pass X_OK too.
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

bool SameIgnoringCase(const std::string& a, const char* b) {
  size_t n = std::strlen(b);
  if (a.size() != n) return false;
  for (size_t i = 0; i < n; ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// The executable named `name` in `dir`, compared without regard to case;
// an exact match wins.
std::string FindInDirectory(const std::string& dir, const std::string& name) {
  std::string exact = dir + "/" + name;
  if (IsExecutableFile(exact)) return exact;
  std::string found;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      // readdir gives no fixed order, so among names that differ only in case the first executable
      // met wins.
      if (SameIgnoringCase(name, e->d_name) && IsExecutableFile(dir + "/" + e->d_name)) {
        found = dir + "/" + e->d_name;
        break;
      }
    }
    closedir(d);
  }
  return found;
}

std::string FindProgram(const std::string& name, const std::string& cwd) {
  if (name.find('/') != std::string::npos) return IsExecutableFile(name) ? name : "";
  std::string found = FindInDirectory(cwd, name);
  if (!found.empty()) return found;
  const char* path = std::getenv("PATH");
  std::string rest = path ? path : "/usr/local/bin:/usr/bin:/bin";
  size_t start = 0;
  // With "/a:/b" the first pass cuts "/a" and moves start to 3, and the second finds no colon,
  // takes "/b" and stops. Empty entries are skipped.
  while (start <= rest.size()) {
    size_t colon = rest.find(':', start);
    std::string dir = rest.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
    if (!dir.empty()) {
      found = FindInDirectory(dir, name);
      if (!found.empty()) return found;
    }
    if (colon == std::string::npos) break;
    start = colon + 1;
  }
  return "";
}

int RunProgram(const std::vector<std::string>& words, const std::string& cwd,
               const std::vector<std::string>& environment) {
  std::string program;
  if (words.empty()) {
    const char* shell = std::getenv("SHELL");
    program = shell && *shell ? shell : "/bin/sh";
  } else {
    program = FindProgram(words[0], cwd);
    if (program.empty()) {
      std::fprintf(stderr, "%s: program not found\n", words[0].c_str());
      return 127;
    }
  }
  pid_t pid = fork();
  if (pid < 0) return 127;
  if (pid == 0) {
    if (chdir(cwd.c_str()) != 0) _exit(127);
    // putenv keeps the pointer rather than a copy; the strings belong to the caller's vector,
    // whose copy in the child lasts until execv.
    for (const std::string& entry : environment) putenv(const_cast<char*>(entry.c_str()));
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(words.empty() ? program.c_str() : words[0].c_str()));
    for (size_t i = 1; i < words.size(); ++i) argv.push_back(const_cast<char*>(words[i].c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    // Reached only when execv fails. _exit leaves the stdio buffers inherited from the parent
    // unflushed, so nothing is written twice.
    _exit(127);
  }
  int status = 0;
  // A signal handled by the parent can interrupt the wait, which is then taken up again.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A child killed by a signal answers 128 plus its number, as shells do: signal 9 gives 137.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
}  // namespace

int DosExec(const std::string& commandLine) {
  return Host().Exec(commandLine);
}

int RunCommandLine(const std::string& commandLine, const std::string& directory,
                   const std::vector<std::string>& environment) {
  return RunProgram(SplitWords(commandLine), directory, environment);
}
