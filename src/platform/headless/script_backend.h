// Internal: the headless platform's scripted peer on a COM port. The test
// sends bytes (they cross at the line rate and overrun an unread receive
// buffer, as on a wire), takes what the UART sent and sets the lines.
#pragma once
#include <string>

#include "platform/serialport/com_backend.h"

class ScriptBackend : public ComBackend {
 public:
  void Step(BackendStep& step) override {
    sent_ += *step.fromDte;
    step.fromDte->clear();
  }
  LineInputs Inputs() const override { return lines_; }
  LinePacing Pacing() const override { return {true, 0, false}; }

  void SetLines(const LineInputs& lines) { lines_ = lines; }
  std::string TakeSent() {
    std::string sent;
    sent.swap(sent_);
    return sent;
  }

 private:
  LineInputs lines_{true, true, false, false};  // CTS and DSR on
  std::string sent_;
};
