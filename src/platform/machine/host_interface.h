// Internal: what the machine needs from where it runs. The real platform
// (Linux and the user's terminal) and the headless platform of the tests each
// install one host at start; the services ask it instead of asking which of
// the two they run on.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

// Where printed bytes go (the lpt1 setting, or the tests' recorder).
class PrinterSink {
 public:
  virtual ~PrinterSink() = default;
  virtual uint8_t Status() = 0;             // as INT 17h AH=02h answers it
  virtual uint8_t Write(uint8_t byte) = 0;  // prints one byte; the status after it
  // The end of a print job: a spooler command is closed (so that it prints)
  // and the next byte starts a new one, even after a command that died.
  virtual void EndJob() {}
};

// Where the speaker's tones go (the speaker setting, or the tests' recorder).
// The speaker keeps the queue and its timing; a sink only makes the sound.
class SoundSink {
 public:
  virtual ~SoundSink() = default;
  // A tone queued to sound from startMicros (platform clock), after the
  // tones queued before it.
  virtual void Play(uint64_t startMicros, double frequency, double seconds) = 0;
  // What of a tone has sounded, once it is over or cut short.
  virtual void Sounded(uint64_t startMicros, uint64_t endMicros, double frequency) = 0;
  // The sound stops now; queued tones are dropped.
  virtual void Silence() = 0;
  // The terminal's bell, on top of its tone (a sink without sound rings the
  // user's terminal bell for it).
  virtual void Beep() {}
};

class HostInterface {
 public:
  virtual ~HostInterface() = default;
  // The machine starts (what ran before has stopped): the clock begins at 0.
  virtual void PowerOn() {}
  // Microseconds on the platform clock: monotonic, or the virtual clock.
  virtual uint64_t Micros() = 0;

  // Seconds since midnight for the clock text: local time, or virtual.
  virtual double LocalSecondsOfDay() = 0;
  // The host's share of the program's polls, every PollsPerService polls:
  // input in and frames out, or a poll's worth of virtual time and what fell
  // due by then. Answers the platform clock as it saw it.
  virtual uint64_t Service() = 0;
  virtual int PollsPerService() const { return 1; }
  // Polls in a row that found nothing before the program is put to sleep.
  virtual int EmptyPollsBeforeSleep() const = 0;
  // Nothing to do: waits until `untilMicros` unless something happens first
  // (input, PlatformWake), or moves the virtual clock on to what comes next.
  virtual void Sleep(uint64_t untilMicros) = 0;
  // Thread-safe: ends a Sleep early.
  virtual void Wake() {}
  // Runs a command line through the command interpreter: its exit status.
  virtual int Exec(const std::string& commandLine) = 0;
  // The user's terminal bell.
  virtual void Bell() = 0;
  virtual std::unique_ptr<PrinterSink> OpenPrinter(const std::string& setting) = 0;
  virtual std::unique_ptr<SoundSink> OpenSound(const std::string& setting) = 0;
  // "Return to DOS" with the exit code.
  [[noreturn]] virtual void End(int exitCode) = 0;
};

// Installed by the start-up before anything else runs; the host lives until
// the next one is installed.
void InstallHost(HostInterface* host);
HostInterface& Host();
