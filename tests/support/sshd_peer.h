// OpenSSH's sshd from Debian as a board on 127.0.0.1, for the modem's SSH
// calls: a config of its own in a test directory, a host key made for it,
// public-key login for the user who runs the test with a key made for it,
// and a forced command as the board. As root, sshd wants its privilege
// separation directory (/run/sshd) and no PAM; StrictModes is off, as the
// test's directory is not a home's.
#pragma once
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "support/child_process.h"
#include "support/net_peer.h"

namespace sshd_peer {
inline std::string UserName() {
  passwd* p = getpwuid(getuid());
  return p ? p->pw_name : "";
}

using child::Output;

inline std::string Quote(const std::string& word) {
  std::string q = "'";
  for (char c : word) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// A new ed25519 key pair at path (and path.pub); false when ssh-keygen failed.
inline bool MakeKey(const std::string& path) {
  std::string command = "ssh-keygen -q -t ed25519 -N '' -C clickdeck-test -f " + Quote(path) +
                        " </dev/null >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

// "SHA256:..." of a public key file, as ssh-keygen prints it.
inline std::string Fingerprint(const std::string& publicKey) {
  std::istringstream words(Output("ssh-keygen -l -E sha256 -f " + Quote(publicKey)));
  std::string bits, fingerprint;
  words >> bits >> fingerprint;
  return fingerprint;
}

inline std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Whether the user's account is locked ('!' in /etc/shadow, readable as
// root): sshd without PAM lets no one in then, not even with a key.
inline bool AccountLocked(const std::string& user) {
  std::istringstream lines(ReadAll("/etc/shadow"));
  for (std::string line; std::getline(lines, line);)
    if (line.rfind(user + ":", 0) == 0) return line.compare(user.size() + 1, 1, "!") == 0;
  return false;
}

// Why sshd cannot serve here ("" when it can).
inline std::string Missing() {
  if (access("/usr/sbin/sshd", X_OK) != 0 || !child::OnPath("ssh-keygen"))
    return "OpenSSH's sshd (openssh-server) is not installed";
  if (UserName().empty()) return "the test's user has no name";
  if (AccountLocked(UserName())) return "the account " + UserName() + " is locked for sshd";
  return "";
}

class Sshd {
 public:
  // Starts sshd with its files in `dir` (which must exist): `board` is the
  // forced command every login runs. started() tells whether it listens.
  Sshd(const std::string& dir, const std::string& board) : dir_(dir) {
    if (!MakeKey(dir + "/host_key") || !MakeKey(dir + "/user_key")) return;
    std::ofstream(dir + "/authorized_keys")
        << "command=" << '"' << board << '"' << " " << ReadAll(dir + "/user_key.pub");
    port_ = net_peer::ClosedPort();
    std::ofstream(dir + "/sshd_config") << "Port " << port_ << "\n"
                                        << "ListenAddress 127.0.0.1\n"
                                        << "HostKey " << dir << "/host_key\n"
                                        << "PidFile " << dir << "/sshd.pid\n"
                                        << "AuthorizedKeysFile " << dir << "/authorized_keys\n"
                                        << "StrictModes no\n"
                                        << "UsePAM no\n"
                                        << "PasswordAuthentication no\n"
                                        << "KbdInteractiveAuthentication no\n"
                                        << "PermitRootLogin prohibit-password\n"
                                        << "PrintMotd no\n"
                                        << "PrintLastLog no\n";
    if (geteuid() == 0) mkdir("/run/sshd", 0755);
    pid_ =
        child::Spawn({"/usr/sbin/sshd", "-D", "-f", dir + "/sshd_config", "-E", dir + "/sshd.log"});
    for (int i = 0; i < 1000 && pid_ > 0 && !net_peer::Listening(port_); ++i) usleep(10000);
  }
  ~Sshd() { child::Stop(pid_); }
  Sshd(const Sshd&) = delete;
  Sshd& operator=(const Sshd&) = delete;

  bool started() const { return pid_ > 0 && net_peer::Listening(port_); }
  int port() const { return port_; }
  std::string userKey() const { return dir_ + "/user_key"; }
  std::string hostFingerprint() const { return Fingerprint(dir_ + "/host_key.pub"); }
  // "[127.0.0.1]:port ssh-ed25519 AAAA..." for another key, as a known_hosts
  // line would claim it for this server.
  std::string KnownHostsLineFor(const std::string& publicKey) const {
    std::istringstream words(ReadAll(publicKey));
    std::string type, blob;
    words >> type >> blob;
    return "[127.0.0.1]:" + std::to_string(port_) + " " + type + " " + blob + "\n";
  }
  std::string log() const { return ReadAll(dir_ + "/sshd.log"); }

 private:
  std::string dir_;
  int port_ = 0;
  pid_t pid_ = -1;
};
}  // namespace sshd_peer
