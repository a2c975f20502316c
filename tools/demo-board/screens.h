// The board's screens, as the bytes sent to a caller: ANSI with CP437
// characters, one AVATAR/0+ screen, an ANSI music tune.
#pragma once
#include <string>
#include <vector>

struct CallerInfo {
  int node = 1, nodes = 1;
  bool binary = false;  // telnet binary mode agreed both ways
};

struct FileEntry {
  std::string name;
  long long size = 0;
};

std::string WelcomeScreen(const CallerInfo& caller);  // art, then the main menu
std::string MenuScreen();                             // a short header and the main menu
std::string AvatarScreen();
std::string MusicScreen();  // includes the tune
std::string BusyScreen();
std::string GoodbyeScreen();
std::string PressAnyKey();  // on its own line near the bottom

// The cursor position page: where the cursor is put (row, column of the
// window) and the request; then the line that shows the answer.
constexpr int kCprRow = 10, kCprColumn = 40;
std::string CprQuestion();
std::string CprAnswer(const std::string& reply);  // empty reply: none came

std::string FileAreaScreen(const std::vector<FileEntry>& files, bool uploads);
std::string Line(int row, const std::string& text);  // text at the start of a window row
