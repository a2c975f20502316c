/*
 * Turns the events read from lrzsz's output into one record per file and a status line redrawn in
 * place with a carriage return. Event opens and updates the last record, Refresh draws it, and
 * Finish closes it and prints the results. Only the last record can be running, because a new
 * start first closes the one before. Times come from the caller and must be from one clock. For a
 * receive, the size on disk, asked through sizeOf_, supplements the reported counts.
 */
#include "progress_view.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {
// One column short of the usual 80, so the cursor does not wrap and "\r" gets back to the start of
// the same line.
constexpr size_t kWidth = 79;
constexpr double kRefreshSeconds = 0.25;

std::string BaseName(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Empty for a very short time or no bytes. Status relies on this: a rate that is not empty means
// that done is above zero and can be divided by.
std::string Rate(long long bytes, double seconds) {
  if (seconds < 0.05 || bytes <= 0) return "";
  return Thousands(std::llround(static_cast<double>(bytes) / seconds)) + " bytes/s";
}
}  // namespace

std::string Thousands(long long n) {
  std::string digits = std::to_string(n < 0 ? -n : n), grouped = n < 0 ? "-" : "";
  for (size_t i = 0; i < digits.size(); ++i) {
    // A comma goes in where the digits left are a multiple of three: 1048576 has seven, so before
    // the second and the fifth.
    if (i > 0 && (digits.size() - i) % 3 == 0) grouped.push_back(',');
    grouped.push_back(digits[i]);
  }
  return grouped;
}

std::string Duration(double seconds) {
  // Rounding comes before the split into fields, so 59.6 seconds shows as 1:00 and not as 0:60.
  long total = std::lround(std::max(0.0, seconds));
  char text[32];
  if (total >= 3600)
    std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", total / 3600, total / 60 % 60, total % 60);
  else
    std::snprintf(text, sizeof text, "%ld:%02ld", total / 60, total % 60);
  return text;
}

// Names and messages may hold bytes that would steer the terminal. One byte becomes one character,
// so the length still counts columns.
std::string Printable(const std::string& text) {
  std::string shown;
  for (char c : text) {
    unsigned char u = static_cast<unsigned char>(c);
    shown.push_back(c == '\t' ? ' ' : u < 32 || u >= 127 ? '?' : c);
  }
  return shown;
}

ProgressView::ProgressView(std::FILE* out, bool send, std::map<std::string, long long> sizes,
                           std::function<long long(const std::string&)> sizeOf)
    : out_(out), send_(send), sizes_(std::move(sizes)), sizeOf_(std::move(sizeOf)) {}

// The pointer goes into files_, so a push_back makes it invalid.
FileRecord* ProgressView::Current() {
  return !files_.empty() && files_.back().outcome == FileRecord::kRunning ? &files_.back()
                                                                          : nullptr;
}

void ProgressView::ClearStatus() {
  if (!statusShown_) return;
  std::fprintf(out_, "\r%s\r", std::string(kWidth, ' ').c_str());
  statusShown_ = false;
}

void ProgressView::Line(const std::string& text) {
  ClearStatus();
  std::fprintf(out_, "%s\n", text.c_str());
  std::fflush(out_);
}

void ProgressView::EndCurrent(FileRecord::Outcome outcome, double now) {
  FileRecord* file = Current();
  if (!file) return;
  // Asks for the size a last time, while the file is still in the receive folder: main calls
  // Finish before Staging::Place moves it. An unknown size (-1) leaves the count alone.
  if (!send_ && sizeOf_) file->done = std::max(file->done, sizeOf_(file->name));
  file->outcome = outcome;
  file->ended = now;
}

void ProgressView::Event(const ReportEvent& event, double now) {
  FileRecord* file = Current();
  switch (event.kind) {
    case ReportEvent::kFileStart: {
      // The next start is what marks the previous file complete. A skipped one has already ended
      // and keeps its outcome.
      EndCurrent(FileRecord::kComplete, now);
      FileRecord next;
      next.name = BaseName(event.text);
      next.started = now;
      auto size = sizes_.find(next.name);
      // When sending, the known size wins over the total lrzsz reports.
      if (send_ && size != sizes_.end()) next.total = size->second;
      if (next.total < 0) next.total = event.total;
      files_.push_back(next);
      Refresh(now, true);
      break;
    }
    case ReportEvent::kProgress:
      if (!file) break;
      // The count never goes back, even when a lower position is reported.
      file->done = std::max(file->done, event.done);
      if (event.total > 0) file->total = event.total;
      // XMODEM and YMODEM count whole blocks: a file sent is its own size.
      if (send_ && file->total > 0) file->done = std::min(file->done, file->total);
      Refresh(now);
      break;
    case ReportEvent::kBlocks:
      Refresh(now);
      break;
    case ReportEvent::kSkipped:
      if (file) {
        file->note = event.text;
        EndCurrent(FileRecord::kSkipped, now);
      }
      break;
    case ReportEvent::kMessage:
      if (!messages_.empty() && event.text == messages_.back()) break;  // lrzsz repeats its retries
      // Messages past the first hundred are still shown, but not kept for the search for a
      // failure's cause.
      if (messages_.size() < 100) messages_.push_back(event.text);
      Line("  " + Printable(event.text));
      break;
    // The records do not change here: the next start or Finish decides the outcome.
    case ReportEvent::kComplete:
    case ReportEvent::kIncomplete:
      break;
  }
}

std::string ProgressView::Status(const FileRecord& file, double now) const {
  std::string text = "  " + Printable(file.name) + "  " + Thousands(file.done);
  if (file.total > 0) {
    text += " of " + Thousands(file.total) + " bytes  " +
            std::to_string(std::min<long long>(100, file.done * 100 / file.total)) + "%";
  } else {
    text += " bytes";
  }
  double seconds = now - file.started;
  std::string rate = Rate(file.done, seconds);
  if (!rate.empty()) {
    text += "  " + rate;
    if (file.total > file.done) {
      // Bytes left times the seconds per byte so far: 3000 of 12000 bytes in 2 seconds leaves 9000
      // * 2 / 3000 = 6 seconds.
      double left =
          static_cast<double>(file.total - file.done) * seconds / static_cast<double>(file.done);
      text += "  " + Duration(left) + " left";
    }
  }
  return text.size() > kWidth ? text.substr(0, kWidth) : text;
}

void ProgressView::Refresh(double now, bool force) {
  FileRecord* file = Current();
  if (!file) return;
  // Returning here also spares the size lookup below, which would otherwise run for each event.
  if (!force && now - lastRefresh_ < kRefreshSeconds) return;
  lastRefresh_ = now;
  if (!send_ && sizeOf_) file->done = std::max(file->done, sizeOf_(file->name));
  std::string text = Status(*file, now);
  // The blanks wipe the tail of a longer line drawn before.
  text.resize(kWidth, ' ');
  std::fprintf(out_, "\r%s", text.c_str());
  std::fflush(out_);
  statusShown_ = true;
}

void ProgressView::Finish(bool succeeded, double now) {
  EndCurrent(succeeded ? FileRecord::kComplete : FileRecord::kIncomplete, now);
  ClearStatus();
  for (const FileRecord& f : files_) {
    std::string text = "  " + Printable(f.name) + "  " + Thousands(f.done) + " bytes  ";
    switch (f.outcome) {
      case FileRecord::kComplete: {
        text += std::string(send_ ? "sent" : "received") + " in " + Duration(f.ended - f.started);
        std::string rate = Rate(f.done, f.ended - f.started);
        if (!rate.empty()) text += "  " + rate;
        break;
      }
      case FileRecord::kSkipped:
        text += "skipped (" + Printable(f.note) + ")";
        break;
      default:
        text += "incomplete";
        break;
    }
    std::fprintf(out_, "%s\n", text.c_str());
  }
  std::fflush(out_);
}
