/*
 * Turns DOS names into host files through DosToHostPath, for sending and for receiving. Plain
 * names are looked up directly, while patterns go through the DOS find calls and each match is
 * mapped in turn; both keep only regular files and record their size. A receive needs only the
 * directory to exist, as the file itself may be new.
 */
#include "files.h"

#include <sys/stat.h>

#include <filesystem>

#include "platform/disk.h"

namespace fs = std::filesystem;

namespace {
bool IsRegular(const std::string& path, long long& size) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  size = st.st_size;
  return true;
}

bool HasWildcards(const std::string& name) {
  return name.find_first_of("*?") != std::string::npos;
}

// "C:\UPTEMP\*.*" -> "C:\UPTEMP\": what comes before the last component.
std::string DirectoryPart(const std::string& name) {
  size_t end = name.find_last_of("\\/:");
  // The separator stays in the result, so that a found name can be appended as it is: "C:*.TXT"
  // gives "C:".
  return end == std::string::npos ? "" : name.substr(0, end + 1);
}

void AddMatches(const std::string& pattern, std::vector<SendFile>& files) {
  // The find calls report through the current DTA, with the bare file name at offset 30. The
  // caller's DTA is put back after the search, since this buffer ends with the function.
  uint8_t dta[kDtaSize] = {};
  uint8_t* previous = DosGetDta();
  DosSetDta(dta);
  std::string prefix = DirectoryPart(pattern);
  for (uint16_t error = DosFindFirst(pattern, 0); error == 0; error = DosFindNext()) {
    std::string dosName(reinterpret_cast<const char*>(dta + 30));
    std::string given = prefix + dosName;
    SendFile file{given, DosToHostPath(given), 0};
    if (!file.hostPath.empty() && IsRegular(file.hostPath, file.size)) files.push_back(file);
  }
  DosSetDta(previous);
}
}  // namespace

std::vector<SendFile> ResolveSendFiles(const std::vector<std::string>& names,
                                       std::vector<std::string>& problems) {
  std::vector<SendFile> files;
  for (const std::string& name : names) {
    if (HasWildcards(name)) {
      AddMatches(name, files);
      continue;
    }
    SendFile file{name, DosToHostPath(name), 0};
    if (file.hostPath.empty() || !IsRegular(file.hostPath, file.size))
      problems.push_back(name + ": no such file");
    else
      files.push_back(file);
  }
  return files;
}

bool ReceiveTarget(const std::string& dosName, std::string& directory, std::string& leaf,
                   std::string& error) {
  // A pattern cannot name one target, so it becomes an empty path and fails the check below.
  std::string host = HasWildcards(dosName) ? "" : DosToHostPath(dosName);
  std::error_code ec;
  fs::path path(host);
  if (host.empty() || !fs::is_directory(path.parent_path(), ec) || path.filename().empty()) {
    error = dosName + ": no directory to receive it in";
    return false;
  }
  directory = path.parent_path().string();
  leaf = path.filename().string();
  return true;
}
