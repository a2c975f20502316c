// A self-displaying splash picture. Options, DOS style and case-blind:
//   /FAD  fade the picture in and out
//   /Wn   show it n seconds (a key ends the wait early); without /W it
//         stays until a key
// Other words on the command line are ignored. Exits 0.
#include <signal.h>

#include <cctype>
#include <chrono>
#include <optional>
#include <string>

#include "canvas.h"
#include "pictures.h"
#include "screen.h"

#if SPLASH_PICTURE == 1
#define DRAW_PICTURE DrawTitlePicture
#else
#define DRAW_PICTURE DrawDeskPicture
#endif

namespace {
using Clock = std::chrono::steady_clock;

struct Options {
  bool fade = false;
  std::optional<int> waitSeconds;  // none: until a key
};

Options ParseOptions(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    std::string word = argv[i];
    if (word.empty() || (word[0] != '/' && word[0] != '-')) continue;
    for (char& ch : word) ch = char(std::toupper(static_cast<unsigned char>(ch)));
    if (word.substr(1) == "FAD") {
      o.fade = true;
    } else if (word.size() > 2 && word[1] == 'W' && word.size() <= 7) {
      std::string digits = word.substr(2);
      bool number = true;
      for (char ch : digits) number = number && std::isdigit(static_cast<unsigned char>(ch));
      if (number) o.waitSeconds = std::stoi(digits);
    }
  }
  return o;
}

class Show {
 public:
  explicit Show(bool truecolour) : truecolour_(truecolour) {}

  void Draw(double brightness) {
    TerminalSize size = QueryTerminalSize();
    if (!canvas_ || size.columns != canvas_->width || size.rows * 2 != canvas_->height) {
      canvas_.emplace(size.columns, size.rows * 2);
      DRAW_PICTURE(*canvas_);
    }
    brightness_ = brightness;
    WriteToTerminal(EncodeFrame(*canvas_, brightness, truecolour_));
  }

  // Waits until the deadline (none: until a key). False when a key or a
  // signal ended the wait.
  bool Wait(std::optional<Clock::time_point> deadline) {
    for (;;) {
      int millis = -1;
      if (deadline) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - Clock::now());
        if (left.count() <= 0) return true;
        millis = int(left.count());
      }
      switch (WaitForInput(millis)) {
        case WaitResult::kKey:
        case WaitResult::kStopped:
          return false;
        case WaitResult::kResized:
          Draw(brightness_);
          break;
        case WaitResult::kTimeout:
          break;
      }
    }
  }

  bool Pause(int millis) { return Wait(Clock::now() + std::chrono::milliseconds(millis)); }

 private:
  bool truecolour_;
  double brightness_ = 1.0;
  std::optional<Canvas> canvas_;
};

constexpr int kFadeSteps = 12;

void Run(const Options& options) {
  Show show(TruecolourWanted());
  bool going = true;
  if (options.fade) {
    for (int i = 1; i <= kFadeSteps && going; ++i) {
      show.Draw(double(i) / kFadeSteps);
      going = show.Pause(45);
    }
  } else {
    show.Draw(1.0);
  }
  if (going) {
    if (options.waitSeconds)
      going = show.Wait(Clock::now() + std::chrono::seconds(*options.waitSeconds));
    else if (TerminalHasKeys())
      going = show.Wait(std::nullopt);
  }
  if (options.fade && StopSignal() == 0) {
    for (int i = kFadeSteps - 1; i >= 0 && going; --i) {
      show.Draw(double(i) / kFadeSteps);
      going = show.Pause(30);
    }
  }
}
}  // namespace

int main(int argc, char** argv) {
  Options options = ParseOptions(argc, argv);
  TerminalTakeOver();
  Run(options);
  TerminalGiveBack();
  if (int sig = StopSignal(); sig == SIGTERM || sig == SIGHUP) {
    signal(sig, SIG_DFL);
    raise(sig);
  }
  return 0;
}
