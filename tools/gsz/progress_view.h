// What gsz shows on the user's terminal while lrzsz runs: one line that
// follows the current file (name, bytes done of total, rate, time left),
// lrzsz's messages above it, and a line per file at the end.
#pragma once
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "lrzsz_report.h"

struct FileRecord {
  enum Outcome { kRunning, kComplete, kSkipped, kIncomplete };
  std::string name;
  long long done = 0, total = -1;
  double started = 0, ended = 0;
  Outcome outcome = kRunning;
  std::string note;  // why it was skipped
};

class ProgressView {
 public:
  // sizes: the files being sent, by name as lrzsz names them; sizeOf: the
  // bytes of a file being received so far (-1 when unknown).
  ProgressView(std::FILE* out, bool send, std::map<std::string, long long> sizes,
               std::function<long long(const std::string&)> sizeOf);
  void Line(const std::string& text);  // a line of its own above the status
  void Event(const ReportEvent& event, double now);
  // Redraws the status line, at most four times a second unless forced.
  void Refresh(double now, bool force = false);
  // Closes the current file (complete when the transfer succeeded) and
  // prints a line for every file.
  void Finish(bool succeeded, double now);
  const std::vector<FileRecord>& Files() const { return files_; }
  // What lrzsz said, in order (repeats once).
  const std::vector<std::string>& Messages() const { return messages_; }

 private:
  FileRecord* Current();
  void EndCurrent(FileRecord::Outcome outcome, double now);
  void ClearStatus();
  std::string Status(const FileRecord& file, double now) const;

  std::FILE* out_;
  bool send_;
  std::map<std::string, long long> sizes_;
  std::function<long long(const std::string&)> sizeOf_;
  std::vector<FileRecord> files_;
  std::vector<std::string> messages_;
  double lastRefresh_ = -1;
  bool statusShown_ = false;
};

// Shared by the view and gsz's summary: "1,048,576", "1:05", "1:02:03", and
// the text with control bytes and the upper half shown as '?'.
std::string Thousands(long long n);
std::string Duration(double seconds);
std::string Printable(const std::string& text);
