// Clickdeck installed as a Debian program: `cmake --install` of the build
// tree into a DESTDIR, the installed launcher on a fresh HOME through the
// first run to the main screen and a call to the demo board, the manual
// page, and the Debian package that CPack makes, which lintian passes.
#include <sys/stat.h>

#include "e2e/clickdeck_fixture.h"

namespace {
namespace fs = std::filesystem;

// Gives each test an installation and a home below its own temporary directory, so nothing touches
// the real /usr or the tester's files.
class InstalledTest : public ClickdeckTest {
 protected:
  // The build tree installed under /usr, as the package has it.
  void Install() const {
    int status = -1;
    // DESTDIR is put in front of the prefix: files meant for /usr/bin land in root/usr/bin, while
    // the programs are installed as if for /usr. This needs no special rights.
    std::string output = e2e::Run({"env", "DESTDIR=" + Root(), CMAKE_COMMAND, "--install",
                                   CLICKDECK_BUILD_DIR, "--prefix", "/usr"},
                                  &status);
    // A failed ASSERT only returns from this function, so callers wrap Install in
    // ASSERT_NO_FATAL_FAILURE to stop as well.
    ASSERT_EQ(status, 0) << output;
  }
  std::string Root() const { return dir_ / "root"; }
  // `path` is relative to /usr and has no leading slash, as in "bin/clickdeck".
  std::string Installed(const std::string& path) const { return Root() + "/usr/" + path; }
  std::string Page() const { return Installed("share/man/man1/clickdeck.1.gz"); }
  // A home directory with nothing in it.
  std::string FreshHome() const {
    fs::create_directories(dir_ / "home");
    return dir_ / "home";
  }

  static bool Executable(const std::string& path) {
    // Directories also pass the X_OK test, where the bit means search permission, so the path must
    // be a regular file too.
    return access(path.c_str(), X_OK) == 0 && fs::is_regular_file(path);
  }
  // Standard output and error together.
  static std::string RunBoth(const std::string& command, int* status = nullptr) {
    // The string is run by a shell, so callers have to quote the paths they put into it.
    return e2e::Run({"sh", "-c", command + " 2>&1"}, status);
  }
};
}  // namespace

TEST_F(InstalledTest, TheLauncherTakesAFreshHomeThroughTheFirstRunToACall) {
  ASSERT_NO_FATAL_FAILURE(Install());
  EXPECT_TRUE(Executable(Installed("bin/clickdeck")));
  for (const char* program : {"clickdeck", "zv11s", "zv12s", "demo-board", "gsz"}) {
    EXPECT_TRUE(Executable(Installed("lib/clickdeck/") + program)) << program;
    EXPECT_FALSE(fs::exists(Installed("bin/") + program) && std::string(program) != "clickdeck")
        << program << " is no command of its own";
  }
  EXPECT_TRUE(fs::exists(Installed("share/doc/clickdeck/README.md")));

  std::string home = FreshHome(), work = home + "/.local/share/clickdeck";
  tmux_ = std::make_unique<e2e::TmuxSession>();
  ASSERT_TRUE(tmux_->started());
  tmux_->Type("cd / && env -u XDG_DATA_HOME -u XDG_CONFIG_HOME -u CLICKDECK_INI HOME=" +
              e2e::ShellQuote(home) + " CLICKDECK_SPEAKER=none " +
              e2e::ShellQuote(Installed("bin/clickdeck")) + " --demo; echo status=$?");
  ASSERT_NO_FATAL_FAILURE(AnswerFirstRun("Installed Caller", [&] {
    EXPECT_EQ(e2e::ReadFile(work + "/zv11s"), e2e::ReadFile(Installed("lib/clickdeck/zv11s")));
    EXPECT_TRUE(fs::is_directory(work + "/uptemp"));
    EXPECT_EQ(e2e::ReadFile(work + "/gsz"), e2e::ReadFile(Installed("lib/clickdeck/gsz")));
  }));
  EXPECT_EQ(e2e::ReadFile(work + "/ZVT.CFG"), " 9600\r\n1\r\nATZ\r\nATH0\r\nInstalled Caller\r\n");
  EXPECT_EQ(e2e::ReadFile(work + "/DIALER.ZVX").substr(0, 35),
            "Clickdeck Demo BBS  555-0199       ");

  // The installed board answers the demo number.
  tmux_->SendText("ATDT555-0199");
  tmux_->SendKeys({"Enter"});
  EXPECT_TRUE(tmux_->WaitForText("Welcome to the Clickdeck Demo BBS!", 20000))
      << tmux_->Capture(false);
  Quit();
  EXPECT_EQ(WaitForExit(), 0) << tmux_->Capture(false);
}

TEST_F(InstalledTest, TheManualPageIsInstalledAndRenders) {
  ASSERT_NO_FATAL_FAILURE(Install());
  ASSERT_TRUE(fs::exists(Page()));
  EXPECT_EQ(RunBoth("man --warnings -l " + e2e::ShellQuote(Page()) + " >/dev/null"), "")
      << "groff has no complaint";
  int status = -1;
  // The fixed width makes the line breaks the same in each run. The lookup by name further down
  // uses it too, since its output must equal this page exactly.
  std::string page = e2e::Run({"env", "MANWIDTH=80", "man", "-l", Page()}, &status);
  ASSERT_EQ(status, 0) << page;
  for (const char* text : {"CLICKDECK(1)", "SYNOPSIS", "--demo", "THE FIRST RUN",
                           "THE WORKING DIRECTORY", "THE BUTTONS", "Hangup", "SETTINGS",
                           "password_key", "FILES", "DIALER.ZVX", "ENVIRONMENT", "XDG_DATA_HOME"})
    EXPECT_NE(page.find(text), std::string::npos) << text;
  // `man clickdeck` finds it in the installed tree.
  EXPECT_EQ(e2e::Run({"env", "MANWIDTH=80", "man", "-M", Installed("share/man"), "clickdeck"}),
            page);
}

TEST_F(InstalledTest, TheDebianPackageDeclaresWhatItNeedsAndRunsWhereverItIsUnpacked) {
  int status = -1;
  std::string output = RunBoth(std::string(CPACK_COMMAND) + " -G DEB --config " +
                                   e2e::ShellQuote(CLICKDECK_BUILD_DIR "/CPackConfig.cmake") +
                                   " -B " + e2e::ShellQuote(dir_ / "package"),
                               &status);
  ASSERT_EQ(status, 0) << output;
  std::string deb;
  for (const auto& entry : fs::directory_iterator(dir_ / "package"))
    if (entry.path().extension() == ".deb") deb = entry.path();
  ASSERT_NE(deb, "") << output;

  std::string depends = e2e::Run({"dpkg-deb", "--field", deb, "Depends"});
  for (const char* package : {"libtermkey1", "libunibilium4", "libtelnet2", "libinih1", "libssh-4",
                              "libasound2", "lrzsz"})
    EXPECT_NE(depends.find(package), std::string::npos) << package << " in " << depends;
  std::string contents = e2e::Run({"dpkg-deb", "--contents", deb});
  for (const char* path :
       {"./usr/bin/clickdeck", "./usr/lib/clickdeck/clickdeck", "./usr/lib/clickdeck/zv11s",
        "./usr/lib/clickdeck/demo-board", "./usr/lib/clickdeck/gsz",
        "./usr/share/man/man1/clickdeck.1.gz", "./usr/share/doc/clickdeck/copyright",
        "./usr/share/doc/clickdeck/changelog.Debian.gz"})
    EXPECT_NE(contents.find(path), std::string::npos) << path;

  // Debian's package checker finds no error and nothing to warn of (what
  // packaging/lintian-overrides leaves, it says why). Its temporary files
  // stay in the test's folder: it does not always remove them.
  fs::create_directories(dir_ / "lintian");
  std::string lint = RunBoth("TMPDIR=" + e2e::ShellQuote(dir_ / "lintian") +
                                 " lintian --fail-on error,warning " + e2e::ShellQuote(deb),
                             &status);
  EXPECT_EQ(status, 0) << lint;
  std::istringstream lines(lint);
  for (std::string line; std::getline(lines, line);)
    EXPECT_TRUE(line.rfind("E: ", 0) != 0 && line.rfind("W: ", 0) != 0) << line;

  // Unpacked anywhere, the launcher finds its programs beside itself.
  std::string unpacked = dir_ / "unpacked", home = FreshHome();
  ASSERT_EQ(e2e::Run({"dpkg-deb", "-x", deb, unpacked}, &status), "");
  output = RunBoth("env -u XDG_DATA_HOME -u CLICKDECK_INI HOME=" + e2e::ShellQuote(home) + " " +
                       e2e::ShellQuote(unpacked + "/usr/bin/clickdeck") + " --prepare-only",
                   &status);
  EXPECT_EQ(status, 0) << output;
  EXPECT_EQ(e2e::ReadFile(home + "/.local/share/clickdeck/zv12s"),
            e2e::ReadFile(unpacked + "/usr/lib/clickdeck/zv12s"));
}
