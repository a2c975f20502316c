// The launcher vouches for the demo board it starts: the board's SSH host
// key for this start's port goes into the known_hosts file the terminal's
// modem reads, as one marked line in place of the last start's, before the
// terminal runs; the user's own lines and the file's mode stay.
#include <libssh/libssh.h>
#include <sys/stat.h>

#include <filesystem>

#include "work_directory_fixture.h"

namespace {
class DemoHostKeyTest : public WorkDirectoryTest {
 protected:
  // Runs the launcher with the board and a terminal that notes the SSH
  // demo number's port and a copy of the known_hosts file as it found it.
  ProgramRun LaunchOnce(const std::string& knownHosts, const std::vector<std::string>& env) {
    std::string fake = FakeTerminal(
        "sed -n 's/^555-0198 ssh:\\/\\/127.0.0.1:\\([0-9]*\\)$/\\1/p' "
        "\"$CLICKDECK_MODEM_PHONEBOOK\" > \"$HOME/sshport\"\n"
        "cp '" +
        knownHosts + "' \"$HOME/seen_hosts\"\n");
    return RunInHome({LAUNCHER_BINARY, "--demo", "--program", fake}, env);
  }
  // The board's public key, read from the key file it made.
  std::string BoardKey() {
    ssh_key key = nullptr;
    char* base64 = nullptr;
    std::string text;
    std::string file = workdir + "/demo-board/ssh_host_ed25519_key";
    if (ssh_pki_import_privkey_file(file.c_str(), nullptr, nullptr, nullptr, &key) == SSH_OK &&
        ssh_pki_export_pubkey_base64(key, &base64) == SSH_OK)
      text = std::string("ssh-ed25519 ") + base64;
    ssh_string_free_char(base64);
    ssh_key_free(key);
    return text;
  }
};

TEST_F(DemoHostKeyTest, TwoStartsLeaveOneLineForTheCurrentPortBesideTheUsersLines) {
  const std::string mine =
      "# my boards\n"
      "bbs.example.org ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIMine\n"
      "[127.0.0.1]:2222 ssh-rsa AAAAB3NzaC1yc2EAAAADAQABAAABAQ my test server\n";
  struct Case {
    const char* name;
    std::vector<std::string> env;
    std::string knownHosts;  // "@" for the home
  };
  const Case cases[] = {
      {"beside the phone book", {}, "@/data/clickdeck/known_hosts"},
      {"where modem.known_hosts says",
       {"CLICKDECK_MODEM_KNOWN_HOSTS=@/keys/hosts"},
       "@/keys/hosts"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    std::string knownHosts = WithHome(c.knownHosts);
    std::filesystem::create_directories(std::filesystem::path(knownHosts).parent_path());
    WriteFile(knownHosts, mine);
    chmod(knownHosts.c_str(), 0600);
    for (int start = 1; start <= 2; ++start) {
      SCOPED_TRACE("start " + std::to_string(start));
      ProgramRun run = LaunchOnce(knownHosts, SettingsEnvironment(c.env, ""));
      ASSERT_EQ(run.status, 0) << run.output;
      int port = std::atoi(ReadFile(home + "/sshport").c_str());
      ASSERT_GT(port, 0);
      std::string line = "[127.0.0.1]:" + std::to_string(port) + " " + BoardKey();
      EXPECT_EQ(ReadFile(home + "/seen_hosts"), mine + line + " clickdeck-demo-board\n")
          << "written before the terminal starts";
      EXPECT_EQ(ReadFile(knownHosts), ReadFile(home + "/seen_hosts"));
      struct stat st {};
      ASSERT_EQ(stat(knownHosts.c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 07777, 0600u);
    }
    if (!c.env.empty()) {
      EXPECT_FALSE(Exists(workdir + "/known_hosts"));
    }
  }
}

TEST_F(DemoHostKeyTest, AFileItCannotWriteIsNamedAndTheTerminalRunsAllTheSame) {
  std::filesystem::create_directories(workdir + "/known_hosts");  // a folder in its place
  ProgramRun run = LaunchOnce("/dev/null", {});
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("cannot write the demo board's host key into " + workdir +
                            "/known_hosts: its SSH calls will ask to trust it"),
            std::string::npos)
      << run.output;
  EXPECT_GT(std::atoi(ReadFile(home + "/sshport").c_str()), 0) << "the terminal ran";
}
}  // namespace
