// Where a receive writes: lrzsz runs in a fresh private folder of its own
// (0700, beside the download directory and on its file system), so that
// nothing a sender asks for (a path, a resume, a name that is there) can
// reach a file of the user's. Afterwards each file is moved into the
// download directory under a name that no entry there has, in any case,
// and without following or replacing anything.
#pragma once
#include <sys/types.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

class Staging {
 public:
  // Makes the folder for `downloads`; false with a message when it cannot.
  bool Open(const std::string& downloads, std::string& error);
  ~Staging();
  // Where lrzsz runs and writes.
  const std::string& ReceivePath() const { return receivePath_; }
  // Keeps a second link to the file lrzsz is writing (by its name there):
  // lrzsz removes a file that a cancel or a failed write leaves incomplete,
  // and what arrived of it is kept all the same.
  void Hold(const std::string& name);
  // A descriptor that is readable when lrzsz has made a file (-1: none),
  // and the Hold of every file it tells of.
  int WatchFd() const { return watchFd_; }
  void HoldNewFiles();

  struct Placed {
    std::string received;  // the name lrzsz wrote (its folder part dropped)
    std::string savedAs;   // the name in the download directory, "" when it was not saved
    long long size = 0;
    bool partial = false;
  };
  // Moves every regular file of the folder into the download directory
  // with the given mode: a complete one (complete(name) true) under its
  // name or the next free NAME.0, NAME.1 ..., any other as NAME.partial
  // (NAME.partial.0 ...). The folder is removed afterwards.
  std::vector<Placed> Place(const std::function<bool(const std::string&)>& complete, mode_t mode);

 private:
  void Remove();
  std::string downloads_, path_, receivePath_;
  int downloadsFd_ = -1, receiveFd_ = -1, heldFd_ = -1, watchFd_ = -1;
  struct Held {
    std::string name, link;  // the name lrzsz gave it, the second link's
  };
  std::map<unsigned long long, Held> held_;  // by inode
};

// A name a board sent, as it may be saved: the part after the last '/',
// bytes outside printable ASCII and a leading dot made '_', at most 200
// characters; "_" for nothing.
std::string SafeFileName(const std::string& sent);
// The name itself or the first of name.0, name.1 ... name.999 that no
// entry of the directory has in any case; "" when all are taken.
std::string FreeName(int directoryFd, const std::string& name);
// The mode a new file gets here: 0666 less the umask.
mode_t UsualFileMode();
