// Reading a trace file back: its lines split into their stamp, the tag of
// the process and the text, and a check that texts come in a given order.
#pragma once
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace trace_file {

struct Line {
  bool wellFormed = false;  // "YYYY-MM-DD HH:MM:SS.mmm +S.mmm tag[pid] text"
  std::string tag;          // "clickdeck", "gsz"
  std::string text;
  std::string whole;
};

inline std::vector<Line> Read(const std::string& path) {
  static const std::regex kLine(
      R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} \+\d+\.\d{3} ([a-z]+)\[\d+\] ([ -~]*)$)");
  std::ifstream in(path, std::ios::binary);
  std::vector<Line> lines;
  for (std::string text; std::getline(in, text);) {
    Line line;
    line.whole = text;
    std::smatch m;
    if (std::regex_match(text, m, kLine)) {
      line.wellFormed = true;
      line.tag = m[1];
      line.text = m[2];
    }
    lines.push_back(line);
  }
  return lines;
}

// One expected line: the process's tag and the start of its text.
struct Wanted {
  std::string tag, text;
};

// "" when each wanted line comes after the one before it (other lines may
// come between), else which one did not and the lines themselves.
inline std::string InOrder(const std::vector<Line>& lines, const std::vector<Wanted>& wanted) {
  size_t at = 0;
  for (const Wanted& w : wanted) {
    while (at < lines.size() && (lines[at].tag != w.tag || lines[at].text.rfind(w.text, 0) != 0))
      ++at;
    if (at == lines.size()) {
      std::ostringstream why;
      why << "no " << w.tag << " line \"" << w.text << "...\" after the lines before; the trace:\n";
      for (const Line& line : lines) why << line.whole << "\n";
      return why.str();
    }
    ++at;
  }
  return "";
}

}  // namespace trace_file
