// A program run in a pseudo-terminal of a given size, its output read as
// fast as it comes on a thread of its own.
#pragma once
#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class PtySession {
 public:
  // Runs argv in dir with the extra environment entries ("KEY=value").
  bool Start(const std::vector<std::string>& argv, const std::string& dir,
             const std::vector<std::string>& environment, int rows, int columns);
  ~PtySession();

  void Type(const std::string& bytes);
  // Waits until the output so far contains the text; false on time-out.
  bool WaitFor(const std::string& text, double seconds);
  // Output bytes read so far.
  long long BytesRead() const { return bytesRead_; }
  pid_t Pid() const { return pid_; }
  void Stop();

 private:
  void ReadLoop();
  int master_ = -1;
  pid_t pid_ = -1;
  std::thread reader_;
  std::atomic<bool> stop_{false};
  std::atomic<long long> bytesRead_{0};
  std::mutex mutex_;
  std::string tail_;  // the last bytes read, for WaitFor
  std::vector<std::string> waitingFor_;
  std::atomic<bool> found_{false};
  std::string target_;
};

double SecondsSince(std::chrono::steady_clock::time_point start);
