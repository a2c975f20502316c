// clickdeck: the launcher (see launcher.h). Installed, it finds the terminal
// and its companion programs beside itself; the uninstalled one (for ./run)
// knows where they are built.
#include <unistd.h>

#include <climits>
#include <string>

#include "launcher.h"

#ifndef CLICKDECK_UNINSTALLED
namespace {
// bin/../lib/clickdeck, found from the launcher's own place, so that an
// installation works under any prefix and DESTDIR.
std::string ProgramDirectory() {
  char self[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  std::string path = n > 0 ? std::string(self, static_cast<size_t>(n)) : "";
  return path.substr(0, path.rfind('/') + 1) + CLICKDECK_PROGRAMS_FROM_BIN;
}
}  // namespace
#endif

int main(int argc, char** argv) {
#ifdef CLICKDECK_UNINSTALLED
  Programs programs{CLICKDECK_TERMINAL, ZV11S_BINARY, ZV12S_BINARY,
                    DEMO_BOARD_BINARY,  GSZ_BINARY,   false};
#else
  std::string dir = ProgramDirectory();
  std::string gsz = dir + "/gsz";
  Programs programs{dir + "/clickdeck",
                    dir + "/zv11s",
                    dir + "/zv12s",
                    dir + "/demo-board",
                    access(gsz.c_str(), X_OK) == 0 ? gsz : "",
                    true};
#endif
  return LauncherMain(argc, argv, programs);
}
