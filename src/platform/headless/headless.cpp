// The headless platform: a virtual clock that moves only when the program
// waits or polls, scripted input, and the host interface that serves them.
#include "platform/headless.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

#include "platform/headless/headless_internal.h"
#include "platform/keyboard.h"
#include "platform/lowmem.h"
#include "platform/machine/host_interface.h"
#include "platform/machine/idle.h"
#include "platform/machine/interrupts_internal.h"
#include "platform/machine/lowmem_internal.h"
#include "platform/mouse_driver.h"
#include "platform/serialport/serial_hardware.h"
#include "platform/start/machine_start.h"
#include "platform/timer.h"
#include "platform/video.h"

namespace {
// One entry of the test's script, due at virtual microsecond `at`. An action, when set, wins over
// isKey; with neither, the entry is a mouse report.
struct ScriptedInput {
  uint64_t at;
  uint64_t order;
  bool isKey;
  std::string key;
  int row = 0, column = 0;
  uint16_t buttons = 0;
  std::function<void()> action = {};  // set: neither key nor mouse
};

// The whole state of a run. HeadlessStart replaces it with a fresh one, so input scheduled or an
// end handler set before the start is lost.
struct Headless {
  bool running = false;
  HeadlessOptions options;
  uint64_t now = 0;
  uint64_t order = 0;
  std::vector<ScriptedInput> inputs;  // kept sorted by (at, order)
  std::function<void(int)> onEnd;
};
Headless g;

constexpr uint64_t kNever = std::numeric_limits<uint64_t>::max();

// Turns seconds from the start into virtual microseconds, never earlier than now: 2.5 gives
// 2,500,000, but 3,000,000 if the clock already stands there.
uint64_t At(double atSeconds) {
  if (atSeconds < 0) return g.now;
  return std::max(g.now, static_cast<uint64_t>(atSeconds * 1e6));
}

// The order number is given here, whatever the caller filled in. It settles ties, so entries for
// the same microsecond are delivered in the order they were scheduled.
void Schedule(ScriptedInput input) {
  input.order = g.order++;
  auto pos = std::upper_bound(g.inputs.begin(), g.inputs.end(), input,
                              [](const ScriptedInput& a, const ScriptedInput& b) {
                                return a.at < b.at || (a.at == b.at && a.order < b.order);
                              });
  g.inputs.insert(pos, std::move(input));
}

// Each entry is taken out of the list before it is acted on, because an action may schedule more
// input and so move the vector's storage. The front is looked at afresh each turn, so an entry
// added for the present moment is still delivered in this call.
void DeliverDueInputs() {
  while (!g.inputs.empty() && g.inputs.front().at <= g.now) {
    ScriptedInput input = std::move(g.inputs.front());
    g.inputs.erase(g.inputs.begin());
    if (input.action)
      input.action();
    else if (input.isKey)
      KeyBufferPush(input.key);
    else
      MouseFeed(input.column - 1, input.row - 1, input.buttons);
  }
}

// The next time after now at which something happens: a scripted input, or
// `until` (the machine's next event).
uint64_t NextEvent(uint64_t until) {
  // The list is sorted, so the first entry later than now is the earliest one. Entries already due
  // are passed over: they are for ServeDue to deliver, not a time to move to.
  for (const ScriptedInput& input : g.inputs)
    if (input.at > g.now) return std::min(until, input.at);
  return until;
}

// Scripted actions run before the serial hardware is served, so what they do to a peer is in place
// for the same pass.
void ServeDue() {
  DeliverDueInputs();
  SerialHardwareService();
}

class HeadlessHost : public HostInterface {
 public:
  uint64_t Micros() override { return g.now; }
  double LocalSecondsOfDay() override {
    // Wraps at midnight: a start at 86,390 seconds plus 20 virtual seconds reads 10.
    return std::fmod(g.options.startTimeOfDay + g.now / 1e6, 86400.0);
  }
  // A poll costs the program a little virtual time.
  uint64_t Service() override {
    // The clock moves before the input is served, so an entry that falls within this step arrives
    // with this poll: at 1,000 with a cost of 10, one due at 1,005 is delivered at 1,010.
    g.now += g.options.pollMicros;
    ServeDue();
    return g.now;
  }
  int EmptyPollsBeforeSleep() const override { return g.options.idlePollsBeforeJump; }
  // Nothing to do: the clock moves on to what comes next.
  void Sleep(uint64_t untilMicros) override {
    uint64_t next = NextEvent(untilMicros);
    // With no event ahead the clock stays where it is instead of leaping to the largest value. The
    // max keeps it from running backwards when untilMicros has already passed.
    if (next != kNever) g.now = std::max(g.now, next);
    ServeDue();
  }
  int Exec(const std::string& commandLine) override { return RecordExec(commandLine); }
  void Bell() override {}
  std::unique_ptr<PrinterSink> OpenPrinter(const std::string&) override {
    return OpenRecordingPrinter();
  }
  std::unique_ptr<SoundSink> OpenSound(const std::string& setting) override {
    return OpenRecordingSound(setting);
  }
  [[noreturn]] void End(int exitCode) override {
    // The handler is expected to throw. Should it return, control goes on to the screen dump and
    // the exit, as this function must not return. _exit runs no destructors or atexit handlers.
    if (g.onEnd) g.onEnd(exitCode);
    std::string screen = HeadlessScreenText();
    std::fprintf(stderr, "%s\n", screen.c_str());
    std::fflush(stderr);
    _exit(exitCode);
  }
};

struct HostHolder {
  HeadlessHost host;
};
HostHolder h;

// A negative page means the one on display; any other is found from the page size held in the BIOS
// data.
uint32_t PageOffset(int page) {
  if (page < 0) return VideoDisplayState().pageStart;
  return static_cast<uint32_t>(page) * BiosWord(bios::kPageSize);
}

// Null for a cell off the screen. A cell is two bytes, character then attribute: row 2, column 3
// of 80 columns lies (80 + 2) * 2 = 164 bytes into its page. The remainder keeps the offset inside
// video memory.
const uint8_t* CellPtr(int row, int column, int page) {
  DisplayState s = VideoDisplayState();
  if (row < 1 || row > s.rows || column < 1 || column > s.columns) return nullptr;
  uint32_t offset = PageOffset(page) + ((row - 1) * s.columns + (column - 1)) * 2;
  return VideoMemory() + offset % kVideoMemorySize;
}
}  // namespace

Settings HeadlessSettings() {
  Settings settings;
  settings.com = {"script", "none", "none", "none"};
  settings.lpt1 = "file:/dev/null";  // the host records what is printed
  settings.speaker = "none";
  return settings;
}

// Ends a run still going, so a test may start again without stopping first. The state is reset and
// filled in before StartMachine, since the host handed to it answers from g.
void HeadlessStart(const HeadlessOptions& options) {
  HeadlessStop();
  g = Headless{};
  g.running = true;
  g.options = options;
  RecordersReset();
  const Settings& settings = options.settings;
  MachineSetup setup;
  setup.settings = settings;
  setup.headless = true;
  setup.colour = settings.videoColors != "mono";
  setup.mouse = settings.mouse != "none";
  setup.startDirectory =
      options.currentDirectory.empty() ? settings.drive[2] : options.currentDirectory;
  setup.lineService = LineService::kProgramPolls;
  setup.comBackends = HeadlessComBackends(settings);
  StartMachine(h.host, setup);
  Randomize(options.seed);
}

// Does nothing when no run is on. The peers go only after the machine has stopped using them. The
// clock is not reset here, so HeadlessNow can still be read afterwards.
void HeadlessStop() {
  if (!g.running) return;
  StopMachine();
  ForgetScriptPeers();
  g.running = false;
}

uint64_t HeadlessNow() {
  return g.now;
}

// Event by event, taking the interrupts each one raises as the program
// would have taken them meanwhile.
void HeadlessAdvance(uint64_t micros) {
  uint64_t target = g.now + micros;
  while (g.now < target) {
    // Stops at each event on the way: advancing 1,000 from 0 with a key due at 300 goes to 300,
    // serves it, then goes on. An advance of 0 never enters the loop, so input due now waits.
    g.now = std::min(target, NextEvent(NextMachineEvent(g.now)));
    ServeDue();
    InterruptBoundary();
  }
}

void HeadlessAdvanceSeconds(double seconds) {
  HeadlessAdvance(static_cast<uint64_t>(seconds * 1e6));
}

void HeadlessKey(const std::string& key, double atSeconds) {
  Schedule({At(atSeconds), 0, true, key});
}

// The characters all get the same time and keep their sequence through the order number; nothing
// spaces them out.
void HeadlessType(const std::string& text, double atSeconds) {
  for (char c : text) HeadlessKey(std::string(1, c), atSeconds);
}

void HeadlessMouse(int row, int column, uint16_t buttons, double atSeconds) {
  ScriptedInput input{At(atSeconds), 0, false, ""};
  input.row = row;
  input.column = column;
  input.buttons = buttons;
  Schedule(std::move(input));
}

void HeadlessAt(double atSeconds, std::function<void()> action) {
  ScriptedInput input{At(atSeconds), 0, false, ""};
  input.action = std::move(action);
  Schedule(std::move(input));
}

// Answers 0 for a cell off the screen, which looks the same as a cell holding 0.
uint8_t HeadlessChar(int row, int column, int page) {
  const uint8_t* cell = CellPtr(row, column, page);
  return cell ? cell[0] : 0;
}

uint8_t HeadlessAttr(int row, int column, int page) {
  const uint8_t* cell = CellPtr(row, column, page);
  return cell ? cell[1] : 0;
}

// Always as long as the screen is wide: trailing blanks stay, bytes are not converted, and a row
// off the screen gives all zero bytes.
std::string HeadlessRowText(int row, int page) {
  std::string text;
  int columns = VideoDisplayState().columns;
  for (int c = 1; c <= columns; ++c) text.push_back(static_cast<char>(HeadlessChar(row, c, page)));
  return text;
}

std::string HeadlessScreenText(int page) {
  std::string text;
  int rows = VideoDisplayState().rows;
  for (int r = 1; r <= rows; ++r) {
    if (r > 1) text.push_back('\n');
    text += HeadlessRowText(r, page);
  }
  return text;
}

// Call it after HeadlessStart, which clears the handler.
void HeadlessOnEnd(std::function<void(int)> handler) {
  g.onEnd = std::move(handler);
}
