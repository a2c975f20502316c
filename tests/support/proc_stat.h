// What /proc says of a process: the CPU time it has used and whether it has
// ended.
#pragma once
#include <sys/types.h>

#include <fstream>
#include <sstream>
#include <string>

namespace proc_stat {
// The fields of /proc/PID/stat after the command's name, from the state on;
// "" when there is no such process.
inline std::string Fields(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(in, line);
  size_t paren = line.rfind(')');
  return paren == std::string::npos || paren + 2 > line.size() ? "" : line.substr(paren + 2);
}

// Clock ticks of CPU time (user and system) the process has used; -1 when
// there is no such process.
inline long long CpuTicks(pid_t pid) {
  std::istringstream fields(Fields(pid));
  std::string field;
  long long ticks = -1;
  for (int i = 3; i <= 15 && fields >> field; ++i)
    if (i == 14 || i == 15) ticks = (ticks < 0 ? 0 : ticks) + std::stoll(field);
  return ticks;
}

// No such process any more, or one that has ended and waits to be collected.
inline bool Gone(pid_t pid) {
  std::string fields = Fields(pid);
  return fields.empty() || fields[0] == 'Z';
}
}  // namespace proc_stat
