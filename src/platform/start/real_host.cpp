#include "platform/start/real_host.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "platform/bios/printer_internal.h"
#include "platform/disk.h"
#include "platform/serialport/serial_hardware.h"
#include "platform/sound/speaker_internal.h"
#include "platform/start/display.h"
#include "platform/start/machine_start.h"
#include "platform/trace.h"

#ifdef CLICKDECK_PROFILE_GENERATE
// Writes the instrumented build's counts, which _Exit would leave unwritten.
extern "C" void __gcov_dump();
#endif

namespace {
// The user's terminal is read this often while the program is busy...
constexpr uint64_t kServiceMicros = 500;
// ...the service looking at the clock only every so many polls, which is
// cheaper.
constexpr int kPollsPerClockLook = 64;
// A run of this many empty polls during which nothing happened sleeps until
// something can happen.
constexpr int kEmptyPollsBeforeSleep = 64;
constexpr uint64_t kLongestSleepMicros = 1000000;

class Real : public HostInterface {
 public:
  void PowerOn() override {
    start_ = std::chrono::steady_clock::now();
    lastService_ = 0;
    if (wakeFd_ < 0) wakeFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  }

  uint64_t Micros() override {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                     std::chrono::steady_clock::now() - start_)
                                     .count());
  }

  double LocalSecondsOfDay() override {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    std::tm local{};
    localtime_r(&now.tv_sec, &local);
    return local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec + now.tv_nsec / 1e9;
  }

  uint64_t Service() override {
    uint64_t now = Micros();
    if (now - lastService_ >= kServiceMicros) ServiceNow(now);
    return now;
  }

  int PollsPerService() const override { return kPollsPerClockLook; }

  int EmptyPollsBeforeSleep() const override { return kEmptyPollsBeforeSleep; }

  void Sleep(uint64_t untilMicros) override {
    DisplayRender(true);
    uint64_t now = Micros();
    uint64_t wait = untilMicros > now ? std::min(untilMicros - now, kLongestSleepMicros) : 0;
    int timeout = static_cast<int>((wait + 999) / 1000);
    int decoder = DisplayTimeoutMillis();
    if (decoder >= 0) timeout = std::min(timeout, decoder);
    pollfd fds[2];
    int n = 0;
    if (DisplayInputFd() >= 0) fds[n++] = {DisplayInputFd(), POLLIN, 0};
    fds[n++] = {wakeFd_, POLLIN, 0};
    // Sleeping is announced before the last look for a wake-up, and a waker
    // sets its flag before it looks whether to write: one of the two sees
    // the other, so no wake-up is lost.
    sleeping_.store(true);
    if (timeout > 0 && !woken_.exchange(false)) poll(fds, n, timeout);
    sleeping_.store(false);
    woken_.store(false);
    uint64_t value;
    while (read(wakeFd_, &value, sizeof value) > 0) {
    }
    ServiceNow(Micros());
  }

  void Wake() override {
    woken_.store(true);
    if (sleeping_.load()) {
      uint64_t one = 1;
      ssize_t ignored = write(wakeFd_, &one, sizeof one);
      (void)ignored;
    }
  }

  // The program gets the user's terminal or the window's own (the display
  // says which), and the open COM ports are offered to it.
  int Exec(const std::string& commandLine) override {
    std::string directory = DosToHostPath(".");
    if (directory.empty()) directory.assign(1, '/');
    std::vector<std::string> environment = SerialLendPorts();
    int status = DisplayRunProgram(commandLine, directory, environment);
    SerialReturnPorts();
    return status;
  }

  void Bell() override { DisplayBell(); }

  std::unique_ptr<PrinterSink> OpenPrinter(const std::string& setting) override {
    return OpenLptBackend(setting);
  }

  std::unique_ptr<SoundSink> OpenSound(const std::string& setting) override {
    return OpenSoundBackend(setting);
  }

  [[noreturn]] void End(int exitCode) override {
    StopMachine();
    DisplayStop(exitCode);
    TraceStop();  // after the user's terminal is back: it may have something to say
    std::fflush(nullptr);
#ifdef CLICKDECK_PROFILE_GENERATE
    __gcov_dump();
#endif
    std::_Exit(exitCode);
  }

 private:
  void ServiceNow(uint64_t now) {
    lastService_ = now;
    DisplayPoll();
    DisplayRender(false);
  }

  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  uint64_t lastService_ = 0;
  int wakeFd_ = -1;
  std::atomic<bool> sleeping_{false}, woken_{false};
};

struct RealHostState {
  Real host;
};
RealHostState g;
}  // namespace

HostInterface& RealHost() {
  return g.host;
}

MachineSetup RealMachineSetup(const Settings& settings) {
  MachineSetup setup;
  setup.settings = settings;
  setup.mouse = false;
  setup.startDirectory = CurrentLinuxDirectory();
  setup.lineService = LineService::kOwnThread;
  setup.comBackends = [settings](const std::string& com, int) {
    return MakeComBackend(com, settings);
  };
  return setup;
}
