// Internal: a pseudo-terminal in raw mode that stands in for a COM port
// while an outside program has it. The program opens the slave's path; the
// line thread moves bytes between the master and the port's backend.
// Beside it, a socket and a control pipe whose far ends the program
// inherits: a program that knows of them (our gsz) writes kClaim on the pipe
// and has the line on the socket until it writes kRelease, which spares its
// bytes the terminal layer (a pseudo-terminal moves a few kilobytes a
// wake-up; a socket, whole chunks). Bytes in flight change sides with the
// line, in order, so a program that uses the pseudo-terminal after it (in the
// user's shell, say) misses nothing.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "platform/serialport/com_backend.h"
#include "platform/serialport/pacer.h"

class PtyBridge {
 public:
  // nullptr when no pseudo-terminal can be had.
  static std::unique_ptr<PtyBridge> Open(double bitsPerSecond, uint8_t lcr);
  ~PtyBridge();
  PtyBridge(const PtyBridge&) = delete;
  PtyBridge& operator=(const PtyBridge&) = delete;

  const std::string& Path() const { return path_; }
  // The program's ends of the socket and of the control pipe, open across
  // exec while the port is lent.
  int ProgramSocket() const { return theirs_; }
  int ProgramControl() const { return controlTheirs_; }
  static constexpr char kClaim = 'C', kRelease = 'R';
  // toProgramPending: bytes wait to be written to the program.
  void AddPollFds(PollSet& polls, uint64_t now, uint64_t charMicros, bool toProgramPending);
  // What the program wrote, paced at charMicros (0: unpaced), into `to` up
  // to `limit` bytes there.
  void Read(const PollSet& polls, uint64_t now, uint64_t charMicros, std::string& to, size_t limit);
  // Writes what the pseudo-terminal takes of `from` and erases it there.
  void Write(uint64_t now, uint64_t charMicros, std::string& from);
  uint64_t NextTimer(uint64_t now, uint64_t charMicros, bool toProgramPending) const;
  // The program has ended: what it wrote last goes into `to`; answers the
  // bytes it left unread.
  std::string Finish(std::string& to);
  // The carrier was lost: as a serial line hangs up, the program's reads and
  // writes fail from now on, and nothing more crosses.
  void HangUp();
  bool HungUp() const { return master_ < 0; }
  // Bytes written to the program that it has not read yet.
  size_t Unread() const;

 private:
  PtyBridge(int master, int slave, std::string path, const int socket[2], const int control[2])
      : master_(master),
        slave_(slave),
        path_(std::move(path)),
        ours_(socket[0]),
        theirs_(socket[1]),
        controlOurs_(control[0]),
        controlTheirs_(control[1]) {}
  // The descriptor the program's bytes go through now.
  int Line() const { return claimed_ ? ours_ : master_; }
  void FollowControl(std::string& to);
  int SettleMillis();
  int master_, slave_;
  std::string path_;
  int ours_, theirs_, controlOurs_, controlTheirs_;
  bool claimed_ = false;
  bool slaveSettled_ = true;  // nothing written to the master since the slave was drained
  // Bytes for the program that were on the other side when the line changed
  // sides: they go out first.
  std::string pending_;
  int readIndex_ = -1, controlIndex_ = -1;
  Pacer fromProgram_, toProgram_;
};
