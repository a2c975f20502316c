// What the program prints, plays and runs under the headless platform,
// recorded for the test (HeadlessPrinted, HeadlessTones, HeadlessExecLog).
#include <functional>
#include <vector>

#include "platform/headless.h"
#include "platform/headless/headless_internal.h"
#include "platform/sound/speaker_internal.h"

namespace {
constexpr uint8_t kReady = 0x90;

struct Recorders {
  std::string printed;
  // Must not become empty, because Status indexes it unchecked; HeadlessPrinterStatus puts a ready
  // status in place of an empty list.
  std::vector<uint8_t> statuses{kReady};
  size_t nextStatus = 0;
  std::vector<RecordedTone> tones;
  std::function<int(const std::string&)> onExec;
  std::vector<std::string> execLog;
};
Recorders g;

// The status reads answer the test's list in turn, the last one repeating.
class RecordingPrinter : public PrinterSink {
 public:
  uint8_t Status() override {
    uint8_t status = g.statuses[g.nextStatus];
    // The index stops at the last entry: a list of two answers first, second, second and so on.
    if (g.nextStatus + 1 < g.statuses.size()) ++g.nextStatus;
    return status;
  }
  uint8_t Write(uint8_t byte) override {
    g.printed.push_back(static_cast<char>(byte));
    // Writing answers ready whatever the scripted list says, and uses up none of its entries.
    return kReady;
  }
};

// Logs tones for the test and passes every call on to a second sink when there is one; also_ is
// null if no WAV file was asked for.
class RecordingSound : public SoundSink {
 public:
  explicit RecordingSound(std::unique_ptr<SoundSink> also) : also_(std::move(also)) {}
  void Play(uint64_t start, double frequency, double seconds) override {
    g.tones.push_back({start, frequency, seconds});
    if (also_) also_->Play(start, frequency, seconds);
  }
  // Passed on only. The log is filled by Play alone, so it holds the length asked for even if
  // Silence cuts a tone short.
  void Sounded(uint64_t start, uint64_t end, double frequency) override {
    if (also_) also_->Sounded(start, end, frequency);
  }
  void Silence() override {
    if (also_) also_->Silence();
  }

 private:
  std::unique_ptr<SoundSink> also_;  // a WAV file of the tones
};
}  // namespace

void RecordersReset() {
  g = Recorders{};
}

std::unique_ptr<PrinterSink> OpenRecordingPrinter() {
  return std::make_unique<RecordingPrinter>();
}

std::unique_ptr<SoundSink> OpenRecordingSound(const std::string& setting) {
  // Searching backwards from position 0 can match only there, which makes this a prefix test.
  bool wav = setting.rfind("wav:", 0) == 0;
  return std::make_unique<RecordingSound>(wav ? OpenSoundBackend(setting) : nullptr);
}

int RecordExec(const std::string& commandLine) {
  // Logged before the handler runs, so the line is kept even if the handler throws. Without a
  // handler the status is 0.
  g.execLog.push_back(commandLine);
  return g.onExec ? g.onExec(commandLine) : 0;
}

std::string HeadlessPrinted() { return g.printed; }

void HeadlessPrinterStatus(const std::vector<uint8_t>& statuses) {
  g.statuses = statuses.empty() ? std::vector<uint8_t>{kReady} : statuses;
  // The new list is answered from its start, wherever the old one had got to.
  g.nextStatus = 0;
}

std::vector<RecordedTone> HeadlessTones() { return g.tones; }
void HeadlessClearTones() { g.tones.clear(); }

void HeadlessOnExec(std::function<int(const std::string&)> handler) {
  g.onExec = std::move(handler);
}

std::vector<std::string> HeadlessExecLog() { return g.execLog; }
