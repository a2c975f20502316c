#include "terminal_run.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

void WriteFile(const std::string& path, const std::string& contents, bool executable) {
  std::ofstream(path, std::ios::binary) << contents;
  if (executable) chmod(path.c_str(), 0755);
}

std::string MakeWorkingDirectory(const std::string& prefix) {
  std::string name = "/tmp/" + prefix + "-XXXXXX";
  std::vector<char> pattern(name.begin(), name.end());
  pattern.push_back('\0');
  std::string dir = mkdtemp(pattern.data());
  WriteFile(dir + "/zv11s", "#!/bin/sh\nexit 0\n", true);
  WriteFile(dir + "/zv12s", "#!/bin/sh\nexit 0\n", true);
  std::string directory;
  for (int i = 0; i < 30; ++i) directory += std::string(55, ' ') + "\r\n";
  WriteFile(dir + "/DIALER.ZVX", directory);
  // XON/XOFF to the modem (&K4): on a line that runs as fast as the UART takes
  // bytes, only the modem can stop in time when the terminal sends XOFF.
  WriteFile(dir + "/zvt.cfg", "9600\r\n1\r\nAT&K4\r\nATZ\r\nBench\r\n");
  WriteFile(dir + "/clickdeck.ini", "");
  return dir;
}

int Listen(int& port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof addr;
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, 1) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &length) != 0) {
    close(fd);
    return -1;
  }
  port = ntohs(addr.sin_port);
  return fd;
}
