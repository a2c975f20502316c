// Internal: the pseudo-terminal an outside program runs on in window mode.
// The program gets the slave as its terminal; the window reads and writes
// the master.
#pragma once
#include <memory>
#include <string>

class ProgramTty {
 public:
  // nullptr when no pseudo-terminal can be had.
  static std::unique_ptr<ProgramTty> Open(int rows, int columns);
  ~ProgramTty();
  ProgramTty(const ProgramTty&) = delete;
  ProgramTty& operator=(const ProgramTty&) = delete;

  // The program's terminal (closed across exec; the program gets copies).
  int Slave() const { return slave_; }
  // -1 once hung up.
  int Master() const { return master_; }
  // What the program wrote, up to `limit` bytes, appended to `to`.
  void Read(std::string& to, size_t limit);
  // Gives the program what it takes of `from` now and erases that there.
  void Write(std::string& from);
  // As a closed terminal window does: the program's session gets SIGHUP, and
  // whatever of it is still there after `graceMillis` is killed.
  void HangUp(int graceMillis);

 private:
  ProgramTty(int master, int slave) : master_(master), slave_(slave) {}
  int master_, slave_;
};
