#include "work_directory.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "dialer/dialing_directory.h"
#include "files.h"
#include "platform/companion.h"
#include "platform/disk.h"
#include "platform/settings.h"

namespace fs = std::filesystem;

namespace {
const char* const kUploadFolder = "uptemp";

// The first entries of a new dialing directory: the demo board, a number
// the phone book does not know, to show a call that never connects, and the
// demo board's SSH door, whose password the entry holds for Pasw.
const DirectoryEntry kNewEntries[] = {
    {"Clickdeck Demo BBS", "555-0199", "", " 9600"},
    {"Unlisted Number", "555-0142", "", " 9600"},
    {"Clickdeck Demo (SSH)", "555-0198", "demo", " 9600"},
};

// Found as the terminal finds it: through its drives, without regard to case.
bool DosFileThere(const std::string& name) {
  uint16_t handle = 0;
  uint16_t error = DosOpen(name, 0, handle);
  if (error == 0) DosClose(handle);
  return error != dos_error::kFileNotFound && error != dos_error::kPathNotFound;
}

// The program under its name in dir, as the source has it. A run that was
// cut short may have left it under its run name (name.exe).
bool PlaceProgram(const std::string& source, const std::string& dir, const std::string& name,
                  std::string& error) {
  std::string target = dir + "/" + name, leftover = target + ".exe", have, want, old;
  std::error_code ignored;
  if (ReadWholeFile(leftover, old)) {
    if (!fs::exists(target, ignored))
      fs::rename(leftover, target, ignored);
    else if (ReadWholeFile(target, have) && have == old)
      fs::remove(leftover, ignored);
  }
  if (!ReadWholeFile(source, want)) {
    error = source + " is missing";
    return false;
  }
  if (ReadWholeFile(target, have) && have == want && access(target.c_str(), X_OK) == 0) return true;
  if (ReplaceWholeFile(target, want, 0755)) return true;
  error = "cannot write " + target;
  return false;
}

bool WriteNewDialingDirectory(const std::string& dir, std::string& error) {
  for (size_t i = 0; i < std::size(kNewEntries); ++i)
    DirectoryEntryAt(static_cast<int>(i) + 1) = kNewEntries[i];
  if (SaveDialingDirectory() != kDirectoryDone) {
    error = std::string("cannot write ") + kDirectoryFileName + " in " + dir;
    return false;
  }
  std::printf("clickdeck: wrote a dialing directory with the demo board in %s/%s\n", dir.c_str(),
              kDirectoryFileName);
  return true;
}

void MakeUploadFolder() {
  const std::string& driveC = PlatformSettings().drive['c' - 'a'];
  std::error_code failed;
  if (!driveC.empty()) fs::create_directories(driveC + "/" + kUploadFolder, failed);
  if (driveC.empty() || failed)
    std::fprintf(stderr, "clickdeck: no %s folder on drive C (%s); uploads will need c:\\%s\\\n",
                 kUploadFolder, driveC.empty() ? "not mapped" : driveC.c_str(), kUploadFolder);
}
}  // namespace

std::string WorkDirectoryPath(std::string& error) {
  const char* data = std::getenv("XDG_DATA_HOME");
  const char* home = std::getenv("HOME");
  // Only an absolute XDG_DATA_HOME counts.
  if (data && data[0] == '/') return std::string(data) + "/clickdeck";
  if (home && home[0]) return std::string(home) + "/.local/share/clickdeck";
  error = "neither XDG_DATA_HOME nor HOME is set: there is no place for the working directory";
  return "";
}

bool PrepareWorkDirectory(const std::string& dir, const Programs& programs, bool demo,
                          std::string& error) {
  Settings settings;
  if (!LoadSettings(settings, error)) return false;
  if (!settings.given.count("drive.c")) setenv("CLICKDECK_DRIVE_C", dir.c_str(), 1);
  if (demo || !settings.given.count("modem.phonebook"))
    setenv("CLICKDECK_MODEM_PHONEBOOK", (dir + "/phonebook.txt").c_str(), 1);

  std::error_code failed;
  fs::create_directories(dir + "/demo-board/uploads", failed);
  if (failed || chdir(dir.c_str()) != 0) {
    error = "cannot make the working directory " + dir;
    return false;
  }
  if (!CompanionStart(error)) return false;
  // The terminal reads its files from its current DOS directory.
  if (!fs::equivalent(DosToHostPath("."), dir, failed)) {
    error = "the terminal would not see " + dir +
            " as its current directory (no drive holds it, or it lies too deep for DOS): "
            "map a drive to it, for example drive.c";
    return false;
  }

  for (const auto& [source, name] :
       {std::pair{programs.zv11s, "zv11s"}, std::pair{programs.zv12s, "zv12s"},
        std::pair{programs.gsz, "gsz"}})
    if (!source.empty() && !PlaceProgram(source, dir, name, error)) return false;
  if (!DosFileThere(kDirectoryFileName) && !WriteNewDialingDirectory(dir, error)) return false;
  MakeUploadFolder();
  return true;
}

bool HasTerminalSettings() {
  return DosFileThere("zvt.cfg");
}
