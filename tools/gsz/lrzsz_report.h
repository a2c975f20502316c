// What lrzsz tells on standard error while it runs (-vv):
// the files as they start, the bytes moved, the end of the transfer. Lines
// that are none of these are messages for the user; lrzsz's chatter
// (version, "waiting to receive") is dropped.
#pragma once
#include <string>
#include <vector>

struct ReportEvent {
  enum Kind {
    kFileStart,  // text: the file's name; total when the sender gave a block count
    kProgress,   // done (and total when known) in bytes
    kBlocks,     // a receiver's block count: the bytes are on the disk
    kComplete,   // the transfer as a whole
    kIncomplete,
    kSkipped,  // the current file was not transferred; text says why
    kMessage,
  };
  Kind kind;
  std::string text = "";
  long long done = -1, total = -1;
};

class LrzszReport {
 public:
  // The events of the pieces that the bytes complete (a piece ends at CR or LF).
  std::vector<ReportEvent> Feed(const std::string& bytes);
  // The events of what is left once lrzsz has ended.
  std::vector<ReportEvent> Finish();

 private:
  void Piece(std::string piece, std::vector<ReportEvent>& events);
  std::string partial_;
};
