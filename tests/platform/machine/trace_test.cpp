// The trace's writer: whole timestamped lines from any thread, nothing at
// all when off, a file that cannot mislead it, and a failed write that
// switches it off and says so once.
#include "platform/trace.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "support/trace_file.h"

namespace {
namespace fs = std::filesystem;

// Gives each test its own directory. The trace is state of the whole process, so it is stopped
// both by the tests and again in TearDown.
class TraceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/clickdeck-trace-XXXXXX";
    dir_ = mkdtemp(pattern);
    // A value from the user's shell would break the tests that expect the variable to be absent
    // once the trace has stopped.
    unsetenv("CLICKDECK_TRACE");
  }
  void TearDown() override {
    // Stops first, so that a test that failed halfway leaves no trace running into a directory
    // about to be deleted.
    TraceStop();
    fs::permissions(dir_, fs::perms::owner_all);
    fs::remove_all(dir_);
  }
  // An empty path means off and still succeeds. On failure the reason is left in error.
  bool Start(const std::string& path, std::string& error) {
    Settings settings;
    settings.trace = path;
    return TraceStart(settings, "test", error);
  }
  // ASSERT_TRUE leaves only this helper, so the calling test runs on after a failed start, with
  // the failure recorded.
  void StartOrFail(const std::string& path) {
    std::string error;
    ASSERT_TRUE(Start(path, error)) << error;
  }
  // The texts of the file's lines once the trace has stopped, between its
  // first and last line ("trace: on ..." and "trace: off").
  std::vector<std::string> Texts(const std::string& path) {
    // Stopping before reading makes the file complete and adds the closing line that is checked
    // below.
    TraceStop();
    std::vector<trace_file::Line> lines = trace_file::Read(path);
    std::vector<std::string> texts;
    for (const trace_file::Line& line : lines) {
      EXPECT_TRUE(line.wellFormed) << line.whole;
      EXPECT_EQ(line.tag, "test") << line.whole;
      texts.push_back(line.text);
    }
    // Guards front() and back(), which are undefined on an empty vector, and the cut at both ends.
    if (texts.size() < 2) {
      ADD_FAILURE() << "no start and stop line";
      return texts;
    }
    EXPECT_EQ(texts.front().rfind("trace: on; settings from ", 0), 0u) << texts.front();
    EXPECT_EQ(texts.back(), "trace: off");
    return {texts.begin() + 1, texts.end() - 1};
  }

  std::string dir_;
};
}  // namespace

TEST_F(TraceTest, LinesFromManyThreadsAreWholeAndKeepEachThreadsOrder) {
  std::string path = dir_ + "/trace.txt";
  StartOrFail(path);
  constexpr int kThreads = 4, kLines = 2000;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([t] {
      for (int i = 0; i < kLines; ++i) Trace("thread ", t, " line ", i);
    });
  for (std::thread& thread : threads) thread.join();
  // The number each thread's next line must carry. Lines of different threads may mix freely, but
  // within one thread a lost, doubled or swapped line breaks the count.
  std::vector<int> next(kThreads, 0);
  int total = 0;
  for (const std::string& text : Texts(path)) {
    int t = -1, i = -1;
    // Both numbers must be read, so a line torn by another thread's text fails here, before t is
    // used as an index.
    ASSERT_EQ(std::sscanf(text.c_str(), "thread %d line %d", &t, &i), 2) << text;
    ASSERT_TRUE(t >= 0 && t < kThreads) << text;
    EXPECT_EQ(i, next[t]++) << text;
    ++total;
  }
  // Catches lines missing from the end of a thread's run, which the order check alone cannot see:
  // 4 x 2000 = 8000.
  EXPECT_EQ(total, kThreads * kLines);
}

TEST_F(TraceTest, TextsStayOneLineOfPrintableAsciiAndNumbersAreWrittenOut) {
  std::string path = dir_ + "/trace.txt";
  StartOrFail(path);
  // A line break from outside could pass for a trace line of its own, and an escape sequence could
  // act on the terminal of whoever reads the file. Both must come out as \x and two hex digits.
  std::string board = "SSH FAILED: \r\nforged line\x1b[2J\xff";
  Trace("a board says: ", board);
  // The ends of the ranges: LLONG_MIN has no positive counterpart, UINT64_MAX does not fit a
  // signed type, and a uint8_t must appear as 255 and not as a character.
  Trace("numbers ", 0, " ", -5, " ", LLONG_MIN, " ", UINT64_MAX, " ", static_cast<uint8_t>(255));
  Trace("a long text: ", std::string(5000, 'x'));
  std::vector<std::string> texts = Texts(path);
  ASSERT_EQ(texts.size(), 3u);
  EXPECT_EQ(texts[0], "a board says: SSH FAILED: \\x0d\\x0aforged line\\x1b[2J\\xff");
  EXPECT_EQ(texts[1], "numbers 0 -5 -9223372036854775808 18446744073709551615 255");
  // 2000 characters are kept and "..." is added: 2000 + 3.
  EXPECT_EQ(texts[2].size(), 2003u);  // cut, and marked so
  EXPECT_EQ(texts[2].substr(texts[2].size() - 3), "...");
}

TEST_F(TraceTest, OffNothingIsWrittenAndNoFileAppears) {
  std::string error;
  ASSERT_TRUE(Start("", error)) << error;
  EXPECT_FALSE(TraceOn());
  for (int i = 0; i < 1000; ++i) Trace("line ", i);
  TraceStop();
  EXPECT_TRUE(fs::is_empty(dir_));
  EXPECT_EQ(std::getenv("CLICKDECK_TRACE"), nullptr);

  // Stopped, a trace that was on writes no more.
  std::string path = dir_ + "/trace.txt";
  StartOrFail(path);
  TraceStop();
  // Taken after the stop, so the closing line is already counted and any growth comes from the
  // call below.
  auto size = fs::file_size(path);
  Trace("after the stop");
  EXPECT_FALSE(TraceOn());
  EXPECT_EQ(fs::file_size(path), size);
}

TEST_F(TraceTest, AppendsToItsFileCreatedForItsOwnerAloneAndTellsItsPrograms) {
  // A relative path is the directory's the process runs in.
  fs::path before = fs::current_path();
  fs::current_path(dir_);
  StartOrFail("trace.txt");
  // Goes back before the checks: the path handed on in the variable must be absolute, or a program
  // started from another directory would write elsewhere.
  fs::current_path(before);
  const char* told = std::getenv("CLICKDECK_TRACE");
  ASSERT_NE(told, nullptr);
  EXPECT_EQ(std::string(told), dir_ + "/trace.txt");
  Trace("first run");
  TraceStop();
  EXPECT_EQ(std::getenv("CLICKDECK_TRACE"), nullptr) << "the variable is put back";
  struct stat st {};
  ASSERT_EQ(stat((dir_ + "/trace.txt").c_str(), &st), 0);
  // Read and write for the owner and nothing for others, since a trace can hold what passed over
  // the line.
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // A second run appends to what the first wrote, and a variable that was
  // there comes back.
  setenv("CLICKDECK_TRACE", "the user's", 1);
  StartOrFail(dir_ + "/trace.txt");
  Trace("second run");
  TraceStop();
  EXPECT_STREQ(std::getenv("CLICKDECK_TRACE"), "the user's");
  unsetenv("CLICKDECK_TRACE");
  std::vector<trace_file::Line> lines = trace_file::Read(dir_ + "/trace.txt");
  // Two runs of three lines each, on, text and off, so the texts are at 1 and 4.
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[1].text, "first run");
  EXPECT_EQ(lines[4].text, "second run");
}

TEST_F(TraceTest, AFileThatCouldMisleadTheTraceIsRefusedWithAMessage) {
  std::ofstream(dir_ + "/target") << "the user's";
  fs::create_symlink(dir_ + "/target", dir_ + "/link");
  ASSERT_EQ(mkfifo((dir_ + "/fifo").c_str(), 0600), 0);  // no reader: opening must not wait
  fs::create_directories(dir_ + "/folder");
  std::ofstream(dir_ + "/read-only") << "";
  fs::permissions(dir_ + "/read-only", fs::perms::owner_read);
  // asRootToo is false where the refusal rests on file permissions alone, which do not hold root
  // back.
  struct Case {
    std::string path, why;
    bool asRootToo;
  } cases[] = {
      {dir_ + "/link", "it is a symbolic link", true},
      {dir_ + "/fifo", "it is not a regular file", true},
      {dir_ + "/folder", "Is a directory", true},
      {dir_ + "/no/such/folder/trace.txt", "No such file or directory", true},
      {dir_ + "/read-only", "Permission denied", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    if (!c.asRootToo && geteuid() == 0) continue;
    std::string error;
    EXPECT_FALSE(Start(c.path, error));
    // The whole message is compared, so it must name the path as given and one reason. A refused
    // start must also leave the trace off and the variable unset.
    EXPECT_EQ(error, "the trace cannot be written to " + c.path + ": " + c.why);
    EXPECT_FALSE(TraceOn());
    EXPECT_EQ(std::getenv("CLICKDECK_TRACE"), nullptr);
  }
  // The refusal must come before anything is written through the link.
  std::ifstream target(dir_ + "/target");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(target), {}), "the user's");
}

// In a process of its own: a file size limit makes a write fail.
TEST_F(TraceTest, AFailedWriteSwitchesTheTraceOffAndSaysSoOnce) {
  // In this style the child runs the test program anew up to the death test, SetUp included. It
  // therefore has a directory of its own and must remove it itself, as _Exit skips TearDown.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  std::string path = dir_ + "/trace.txt", said = dir_ + "/stderr.txt";
  auto writeUntilFull = [&] {
    // The signal's default action would kill the process at the size limit. Ignored, it lets the
    // write fail with an error instead.
    signal(SIGXFSZ, SIG_IGN);
    // The text alone is 40 bytes or more a line, so 4096 bytes are full after about a hundred
    // lines, far below the loop's bound.
    rlimit limit{4096, RLIM_INFINITY};
    setrlimit(RLIMIT_FSIZE, &limit);
    int err = open(said.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // The notice goes to stderr, so this comes before Start and puts it in a file where it can be
    // counted.
    dup2(err, 2);
    std::string error;
    if (!Start(path, error)) {
      fs::remove_all(dir_);
      std::_Exit(3);
    }
    for (int i = 0; i < 100000 && TraceOn(); ++i) {
      Trace("line ", i, " of a trace that outgrows its file");
      if (i % 100 == 99) usleep(1000);
    }
    bool off = !TraceOn();
    TraceStop();
    // A second stop must neither fail nor repeat the notice.
    TraceStop();
    std::ifstream in(said);
    std::string text(std::istreambuf_iterator<char>(in), {});
    std::string message = "test: the trace to " + path + " stopped: ";
    // The notice must open the output and not occur again from position 1 on.
    bool once = text.find(message) == 0 && text.find(message, 1) == std::string::npos;
    fs::remove_all(dir_);
    // The exit code tells the parent what went wrong: 1 the trace stayed on, 2 the notice was
    // missing, misplaced or repeated, 3 the trace did not start.
    std::_Exit(off ? (once ? 0 : 2) : 1);
  };
  EXPECT_EXIT(writeUntilFull(), ::testing::ExitedWithCode(0), "");
}
