// Internal: the headless platform's scripted peer on a COM port. The test
// sends bytes (they cross at the line rate and overrun an unread receive
// buffer, as on a wire), takes what the UART sent and sets the lines.
#pragma once
#include <algorithm>
#include <string>

#include "platform/serialport/com_backend.h"

class ScriptBackend : public ComBackend {
 public:
  void Step(BackendStep& step) override {
    sent_ += *step.fromDte;
    step.fromDte->clear();
    size_t n = std::min(step.room, pending_.size() - sentOn_);
    step.toDte->append(pending_, sentOn_, n);
    sentOn_ += n;
    if (sentOn_ == pending_.size()) {
      pending_.clear();
      sentOn_ = 0;
    }
    step.wantsRoom = sentOn_ < pending_.size();
  }
  LineInputs Inputs() const override { return lines_; }
  LinePacing Pacing() const override { return {true, 0, false}; }

  void Send(const std::string& bytes) { pending_ += bytes; }
  void SetLines(const LineInputs& lines) { lines_ = lines; }
  std::string TakeSent() {
    std::string sent;
    sent.swap(sent_);
    return sent;
  }

 private:
  LineInputs lines_{true, true, false, false};  // CTS and DSR on
  std::string sent_;
  std::string pending_;  // the test's bytes from sentOn_ on wait for room
  size_t sentOn_ = 0;
};
