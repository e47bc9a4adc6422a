// What OUTFILE is decides how the picture reaches it: links followed to
// their target, devices, FIFOs and sockets written straight into (never
// replaced), a regular file's permissions, owner and hard links kept. And the
// signals that end a run mid-write leave neither a temporary file nor a
// changed OUTFILE.
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "run_plotsvg.h"

namespace plotsvg_test {
namespace {

namespace fs = std::filesystem;

const std::string kScatter = "1\r\n2\r\ny\r\nn\r\n0\r\n0\r\n1\r\n1\r\n";

// A folder with in.dat and the picture plotsvg makes of it as a new file.
struct OutputFolder : TempFolder {
  std::string picture;
  OutputFolder() {
    Write("in.dat", kScatter);
    RunResult r = RunPlotsvg(*this, {"in.dat", "reference.svg"});
    EXPECT_EQ(r.exit_code, 0) << r.errors;
    picture = Read("reference.svg");
    EXPECT_EQ(picture.rfind("<?xml", 0), 0u);
    fs::remove(path / "reference.svg");
  }
};

// Names of temporary files left anywhere under the folder.
std::vector<std::string> TempFiles(const TempFolder& folder) {
  std::vector<std::string> found;
  for (const auto& entry : fs::recursive_directory_iterator(folder.path)) {
    std::string name = entry.path().filename().string();
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".tmp") == 0) found.push_back(name);
  }
  return found;
}

struct stat StatOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
  return st;
}

TEST(OutputKinds, LinksAreFollowedToTheTargetAndStay) {
  struct Case {
    const char* why;
    std::vector<std::pair<std::string, std::string>> links;  // name -> target, made in this order
    const char* output;                                       // the link plotsvg is given
    const char* target;                                       // the file that must hold the picture
    bool target_exists;
  } cases[] = {
      {"a link into another folder", {{"out.svg", "pics/a.svg"}}, "out.svg", "pics/a.svg", true},
      {"a relative link in a subfolder, to its parent", {{"pics/up.svg", "../b.svg"}}, "pics/up.svg", "b.svg", true},
      {"a link to a link", {{"second.svg", "pics/c.svg"}, {"first.svg", "second.svg"}}, "first.svg", "pics/c.svg",
       true},
      {"a link to nothing creates its target", {{"dangling.svg", "pics/new.svg"}}, "dangling.svg", "pics/new.svg",
       false},
  };
  for (const Case& c : cases) {
    OutputFolder folder;
    fs::create_directory(folder.path / "pics");
    if (c.target_exists) folder.Write(c.target, "earlier picture");
    for (const auto& [name, target] : c.links) fs::create_symlink(target, folder.path / name);
    RunResult r = RunPlotsvg(folder, {"in.dat", c.output});
    EXPECT_EQ(r.exit_code, 0) << c.why << ": " << r.errors;
    EXPECT_EQ(folder.Read(c.target), folder.picture) << c.why;
    for (const auto& [name, target] : c.links) {
      EXPECT_TRUE(fs::is_symlink(folder.path / name)) << c.why << ": " << name << " is still a link";
      EXPECT_EQ(fs::read_symlink(folder.path / name).string(), target) << c.why;
    }
    EXPECT_EQ(TempFiles(folder), std::vector<std::string>{}) << c.why;
  }
  // An absolute link, and a loop of links (an error, nothing made).
  OutputFolder folder;
  fs::create_symlink(folder / "abs.svg", folder.path / "out.svg");
  RunResult r = RunPlotsvg(folder, {"in.dat", "out.svg"});
  EXPECT_EQ(r.exit_code, 0) << r.errors;
  EXPECT_EQ(folder.Read("abs.svg"), folder.picture);
  fs::create_symlink("loop2", folder.path / "loop1");
  fs::create_symlink("loop1", folder.path / "loop2");
  r = RunPlotsvg(folder, {"in.dat", "loop1"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.errors, "plotsvg: loop1: cannot create: too many levels of links\n");
  EXPECT_EQ(folder.Entries(), (std::vector<std::string>{"abs.svg", "in.dat", "loop1", "loop2", "out.svg"}));
}

TEST(OutputKinds, ALinkToAFullDeviceReportsTheError) {
  OutputFolder folder;
  fs::create_symlink("/dev/full", folder.path / "full.svg");
  RunResult r = RunPlotsvg(folder, {"in.dat", "full.svg"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.errors, "plotsvg: full.svg: cannot write: disk full\n");
  EXPECT_TRUE(fs::is_symlink(folder.path / "full.svg"));
  EXPECT_TRUE(fs::is_character_file("/dev/full"));
  EXPECT_EQ(folder.Entries(), (std::vector<std::string>{"full.svg", "in.dat"}));
}

TEST(OutputKinds, AFifoWithAReaderReceivesThePicture) {
  OutputFolder folder;
  ASSERT_EQ(mkfifo((folder / "pipe.svg").c_str(), 0644), 0);
  std::string received;
  std::thread reader([&] {
    int fd = open((folder / "pipe.svg").c_str(), O_RDONLY);
    if (fd < 0) return;
    char buffer[4096];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0) received.append(buffer, static_cast<std::size_t>(n));
    close(fd);
  });
  RunResult r = RunPlotsvg(folder, {"in.dat", "pipe.svg"});
  reader.join();
  EXPECT_EQ(r.exit_code, 0) << r.errors;
  EXPECT_EQ(received, folder.picture);
  EXPECT_TRUE(S_ISFIFO(StatOf(folder / "pipe.svg").st_mode));
  EXPECT_EQ(folder.Entries(), (std::vector<std::string>{"in.dat", "pipe.svg"}));
}

// A FIFO nobody reads: plotsvg waits for a reader, and the break key ends
// the wait (an open that waited could not be broken off).
TEST(OutputKinds, TheBreakKeyEndsTheWaitForAFifosReader) {
  OutputFolder folder;
  ASSERT_EQ(mkfifo((folder / "pipe.svg").c_str(), 0644), 0);
  StartedRun run = StartTool(folder, PLOTSVG_PATH, {"in.dat", "pipe.svg"});
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  testsupport::SendSignal(run.pid(), SIGINT);
  RunResult r = FinishTool(run);
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.exit_code, 255) << r.errors;
  EXPECT_EQ(r.output, "^C\n");
  EXPECT_TRUE(S_ISFIFO(StatOf(folder / "pipe.svg").st_mode));
  EXPECT_EQ(folder.Entries(), (std::vector<std::string>{"in.dat", "pipe.svg"}));
}

// An input FIFO nobody writes into: plotsvg waits for a writer's data, and
// the break key ends the wait; a writer that comes and goes without data
// gives an empty input.
TEST(InputKinds, TheBreakKeyEndsTheWaitForAFifosWriter) {
  TempFolder folder;
  ASSERT_EQ(mkfifo((folder / "in.dat").c_str(), 0644), 0);
  StartedRun run = StartTool(folder, PLOTSVG_PATH, {"in.dat", "out.svg"});
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  testsupport::SendSignal(run.pid(), SIGINT);
  RunResult r = FinishTool(run);
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.exit_code, 255) << r.errors;
  EXPECT_EQ(r.output, "^C\n");
  EXPECT_EQ(folder.Entries(), std::vector<std::string>{"in.dat"});

  StartedRun second = StartTool(folder, PLOTSVG_PATH, {"in.dat", "out.svg"});
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  { std::ofstream fifo(folder / "in.dat", std::ios::binary); }
  r = FinishTool(second);
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.errors, "plotsvg: in.dat: line 1: unexpected end of file\n");
  EXPECT_EQ(folder.Entries(), std::vector<std::string>{"in.dat"});
}

// A plain plot file is first read as far as the head of a scatter file's
// first curve, then from its start as a plain file: from a FIFO, whose
// lines come only once, the picture is the disk file's.
TEST(InputKinds, APlainPlotFileThroughAFifoIsDrawnAsFromDisk) {
  struct Case {
    const char* why;
    std::string text;
  } cases[] = {
      {"the first value ends the scatter head", "2\r\n3\r\n1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n"},
      {"values that read as a label block and a style line come first",
       "1\r\n7\r\n-1\r\n2\r\n3\r\n4\r\n-2\r\n-3\r\n5\r\n"},
      {"titles, then values up to the file's end that read as a head", "-1\r\nT\r\nU\r\n1\r\n2\r\n-2\r\n-2\r\n"},
      {"a scatter file, read once anyway", kScatter},
  };
  for (const Case& c : cases) {
    TempFolder folder;
    folder.Write("disk.dat", c.text);
    RunResult r = RunPlotsvg(folder, {"disk.dat", "disk.svg"});
    ASSERT_EQ(r.exit_code, 0) << c.why << ": " << r.errors;
    ASSERT_EQ(mkfifo((folder / "fifo.dat").c_str(), 0644), 0);
    testsupport::RunningChild feeder = testsupport::StartInChild([&folder, &c] {
      std::ofstream fifo(folder / "fifo.dat", std::ios::binary);
      fifo << c.text;
    });
    r = RunPlotsvg(folder, {"fifo.dat", "fifo.svg"});
    testsupport::FinishChild(feeder);
    EXPECT_EQ(r.exit_code, 0) << c.why << ": " << r.errors;
    std::string from_disk = folder.Read("disk.svg");
    std::string from_fifo = folder.Read("fifo.svg");
    // The document's title is the input's name where the file has none.
    for (std::string* svg : {&from_disk, &from_fifo}) {
      std::size_t at = svg->find("<title>");
      svg->erase(at, svg->find("</title>") - at);
    }
    EXPECT_EQ(from_fifo, from_disk) << c.why;
  }
}

TEST(OutputKinds, DeviceNodesStayNodes) {
  struct Case {
    const char* name;
    unsigned minor;  // of the memory devices (major 1)
    int exit_code;
    const char* errors;
  } cases[] = {
      {"null.svg", 3, 0, ""},
      {"full.svg", 7, 1, "plotsvg: full.svg: cannot write: disk full\n"},
  };
  for (const Case& c : cases) {
    OutputFolder folder;
    if (mknod((folder / c.name).c_str(), S_IFCHR | 0666, makedev(1, c.minor)) != 0) {
      GTEST_SKIP() << "mknod refused here (" << std::strerror(errno) << "): needs root";
    }
    RunResult r = RunPlotsvg(folder, {"in.dat", c.name});
    EXPECT_EQ(r.exit_code, c.exit_code) << c.name << ": " << r.errors;
    EXPECT_EQ(r.errors, c.errors) << c.name;
    struct stat st = StatOf(folder / c.name);
    EXPECT_TRUE(S_ISCHR(st.st_mode)) << c.name << " is still a character device";
    EXPECT_EQ(st.st_rdev, makedev(1, c.minor)) << c.name;
    std::vector<std::string> entries{c.name, "in.dat"};
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(folder.Entries(), entries);
  }
}

// Linux cannot open a socket as a file: the run fails, the socket stays.
TEST(OutputKinds, ASocketIsReportedAndKept) {
  OutputFolder folder;
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  struct sockaddr_un address {};
  address.sun_family = AF_UNIX;
  std::string name = folder / "sock.svg";
  ASSERT_LT(name.size(), sizeof address.sun_path);
  std::memcpy(address.sun_path, name.c_str(), name.size() + 1);
  ASSERT_EQ(bind(fd, reinterpret_cast<struct sockaddr*>(&address), sizeof address), 0);
  RunResult r = RunPlotsvg(folder, {"in.dat", "sock.svg"});
  close(fd);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.errors, "plotsvg: sock.svg: cannot create: device not ready\n");
  EXPECT_TRUE(S_ISSOCK(StatOf(name).st_mode));
  EXPECT_EQ(folder.Entries(), (std::vector<std::string>{"in.dat", "sock.svg"}));
}

TEST(OutputKinds, ARegularFileKeepsItsPermissionsAndOwner) {
  for (mode_t mode : {0600, 0640, 0444, 0755}) {
    OutputFolder folder;
    folder.Write("out.svg", "earlier picture");
    ASSERT_EQ(chmod((folder / "out.svg").c_str(), mode), 0);
    RunResult r = RunPlotsvg(folder, {"in.dat", "out.svg"});
    EXPECT_EQ(r.exit_code, 0) << r.errors;
    EXPECT_EQ(folder.Read("out.svg"), folder.picture);
    EXPECT_EQ(StatOf(folder / "out.svg").st_mode & 07777, mode) << std::oct << mode;
  }
  // Another owner is kept where the user may give it (root).
  OutputFolder folder;
  folder.Write("out.svg", "earlier picture");
  if (chown((folder / "out.svg").c_str(), 4321, 4322) != 0) GTEST_SKIP() << "chown refused: needs root";
  RunResult r = RunPlotsvg(folder, {"in.dat", "out.svg"});
  EXPECT_EQ(r.exit_code, 0) << r.errors;
  struct stat st = StatOf(folder / "out.svg");
  EXPECT_EQ(st.st_uid, 4321u);
  EXPECT_EQ(st.st_gid, 4322u);
  EXPECT_EQ(folder.Read("out.svg"), folder.picture);
}

TEST(OutputKinds, AFileWithHardLinksIsWrittenInPlace) {
  struct Case {
    const char* why;
    std::string earlier;
  } cases[] = {
      {"a longer earlier file is cut to the picture", std::string(100000, 'x')},
      {"a shorter earlier file grows", "earlier picture"},
  };
  for (const Case& c : cases) {
    OutputFolder folder;
    fs::create_directory(folder.path / "other");
    folder.Write("out.svg", c.earlier);
    ASSERT_EQ(link((folder / "out.svg").c_str(), (folder / "other/same.svg").c_str()), 0);
    ino_t inode = StatOf(folder / "out.svg").st_ino;
    RunResult r = RunPlotsvg(folder, {"in.dat", "out.svg"});
    EXPECT_EQ(r.exit_code, 0) << c.why << ": " << r.errors;
    EXPECT_EQ(folder.Read("out.svg"), folder.picture) << c.why;
    EXPECT_EQ(folder.Read("other/same.svg"), folder.picture) << c.why;
    struct stat st = StatOf(folder / "out.svg");
    EXPECT_EQ(st.st_ino, inode) << c.why;
    EXPECT_EQ(st.st_nlink, 2u) << c.why;
    EXPECT_EQ(TempFiles(folder), std::vector<std::string>{}) << c.why;
  }
}

TEST(OutputKinds, TheInputIsRefusedThroughLinks) {
  TempFolder folder;
  folder.Write("in.dat", kScatter);
  fs::create_symlink("in.dat", folder.path / "soft.svg");
  fs::create_hard_link(folder.path / "in.dat", folder.path / "hard.svg");
  for (const char* output : {"soft.svg", "hard.svg"}) {
    RunResult r = RunPlotsvg(folder, {"in.dat", output});
    EXPECT_EQ(r.exit_code, 1) << output;
    EXPECT_EQ(r.errors, std::string("plotsvg: ") + output + ": is the input file; give another output name\n");
    EXPECT_EQ(folder.Read("in.dat"), kScatter) << output;
  }
  EXPECT_EQ(folder.Entries(), (std::vector<std::string>{"hard.svg", "in.dat", "soft.svg"}));
}

// A plain plot file of 16 curves of 40000 values: the picture takes a while
// to write.
std::string LargePlotFile() {
  std::mt19937 random(12);
  std::uniform_int_distribution<int> value(-999, 999);
  std::string text = "16\r\n40000\r\n";
  for (int i = 0; i < 16 * 40000; ++i) text += std::to_string(value(random)) + "\r\n";
  return text;
}

// Stops the run at short intervals until seen() holds, then sends sig as
// the run goes on. False where the run ended first.
template <typename Seen>
bool SignalOnceSeen(StartedRun& run, int sig, Seen seen, std::chrono::microseconds interval) {
  while (testsupport::StopAndWait(run)) {
    const bool now = seen();
    if (now) testsupport::SendSignal(run.pid(), sig);
    testsupport::SendSignal(run.pid(), SIGCONT);
    if (now) return true;
    std::this_thread::sleep_for(interval);
  }
  return false;
}

TEST(Signals, MidWriteNoTemporaryFileAndOutfileUnchanged) {
  const std::string large = LargePlotFile();
  for (int sig : {SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGINT}) {
    // A run whose write came and went between two looks (a slow or busy
    // machine) proves nothing either way: another run is started, up to
    // five.
    bool sent = false;
    for (int attempt = 0; attempt < 5 && !sent; ++attempt) {
      TempFolder folder;
      folder.Write("large.dat", large);
      folder.Write("out.svg", "earlier picture");
      StartedRun run = StartTool(folder, PLOTSVG_PATH, {"large.dat", "out.svg"});
      // The signal arrives once the temporary file is there.
      sent = SignalOnceSeen(
          run, sig, [&] { return !TempFiles(folder).empty(); }, std::chrono::microseconds(300));
      RunResult r = FinishTool(run);
      if (!sent) continue;
      if (sig == SIGINT) {
        EXPECT_EQ(r.exit_code, 255) << "the break key";
        EXPECT_EQ(r.output, "^C\n");
      } else {
        EXPECT_EQ(r.signal_number, sig) << strsignal(sig) << ": ended by the signal itself, exit " << r.exit_code;
      }
      EXPECT_EQ(folder.Entries(), (std::vector<std::string>{"large.dat", "out.svg"})) << strsignal(sig);
      EXPECT_EQ(folder.Read("out.svg"), "earlier picture") << strsignal(sig);
    }
    EXPECT_TRUE(sent) << strsignal(sig) << ": no run was seen while its temporary file was there";
  }
}

// An input that never ends (lines fed into a FIFO for as long as it is
// read): the break key ends the reading, and no output file was begun.
TEST(Signals, TheBreakKeyEndsAnEndlessInputWithoutAnOutputFile) {
  TempFolder folder;
  ASSERT_EQ(mkfifo((folder / "endless.dat").c_str(), 0644), 0);
  folder.Write("out.svg", "earlier picture");
  StartedRun run = StartTool(folder, PLOTSVG_PATH, {"endless.dat", "out.svg"});
  testsupport::RunningChild feeder = testsupport::StartInChild([&folder] {
    std::ofstream fifo(folder / "endless.dat", std::ios::binary);
    const std::string header = "1\r\n2000000000\r\ny\r\nn\r\n";  // a scatter file: read once, never again
    std::string lines;
    for (int i = 0; i < 1000; ++i) lines += "7\r\n";
    if (fifo << header << std::flush) {
      while (fifo << lines << std::flush) {
      }
    }
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  testsupport::SendSignal(run.pid(), SIGINT);
  RunResult r = FinishTool(run);
  testsupport::SendSignal(feeder.pid(), SIGKILL);
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.exit_code, 255);
  EXPECT_EQ(r.output, "^C\n");
  EXPECT_EQ(folder.Entries(), (std::vector<std::string>{"endless.dat", "out.svg"}));
  EXPECT_EQ(folder.Read("out.svg"), "earlier picture");
}

// The break key while the SVG picture streams out (standard output, written
// straight into): the writer stops at the next curve, so nothing more is
// written after it (no closing tag, most curves missing), and the run ends
// once with ^C and 255.
TEST(Signals, TheBreakKeyDuringALongSvgWriteStopsTheWriting) {
  TempFolder folder;
  std::string text = "2000\r\n300\r\n";
  for (int c = 0; c < 2000; ++c) {
    for (int i = 0; i < 300; ++i) text += std::to_string((c * 7 + i * 13) % 997) + "\r\n";
  }
  folder.Write("many.dat", text);
  testsupport::ChildRequest request;
  request.argv = {PLOTSVG_PATH, "--exact", "many.dat", "-"};
  request.folder = folder.path.string();
  bool sent = false;
  request.watch = [&sent](const std::string& output, int pid) {
    if (!sent && output.find("<g class=\"data\"") != std::string::npos) sent = testsupport::SendSignal(pid, SIGINT);
  };
  const RunResult r = testsupport::RunChild(request);
  ASSERT_TRUE(sent) << "the data curves never began: " << r.errors;
  EXPECT_EQ(r.exit_code, 255) << r.errors;
  EXPECT_EQ(r.errors, "^C\n");
  EXPECT_EQ(r.output.rfind("<?xml", 0), 0u);
  EXPECT_EQ(r.output.find("</svg>"), std::string::npos) << "the picture went on to its end";
  std::size_t groups = 0;
  for (std::size_t at = r.output.find("<g><title>"); at != std::string::npos; at = r.output.find("<g><title>", at + 1)) {
    ++groups;
  }
  EXPECT_LT(groups, 1000u) << "the curves after the break key were written";
}

// The break key while the PNG picture is painted (in memory, after the read
// and before any output file exists): the painting stops, OUTFILE is left
// as it was and no temporary file is made.
TEST(Signals, TheBreakKeyDuringThePngPaintingLeavesNoFile) {
  const std::string large = LargePlotFile();
  bool caught = false;
  for (int attempt = 0; attempt < 5 && !caught; ++attempt) {
    TempFolder folder;
    folder.Write("large.dat", large);
    folder.Write("out.png", "earlier picture");
    StartedRun run = StartTool(folder, PLOTSVG_PATH, {"--exact", "large.dat", "out.png"});
    // Painting: the input has been open and is closed again, and no
    // temporary file exists yet.
    const std::string fds = "/proc/" + std::to_string(run.pid()) + "/fd";
    bool was_open = false;
    caught = SignalOnceSeen(
        run, SIGINT,
        [&] {
          bool open_now = false;
          std::error_code error;
          for (const auto& entry : fs::directory_iterator(fds, error)) {
            std::error_code link_error;
            const fs::path target = fs::read_symlink(entry.path(), link_error);
            if (!link_error && target.filename() == "large.dat") open_now = true;
          }
          if (open_now) was_open = true;
          return was_open && !open_now && TempFiles(folder).empty();
        },
        std::chrono::microseconds(300));
    RunResult r = FinishTool(run);
    if (!caught) continue;
    EXPECT_EQ(r.exit_code, 255) << r.errors;
    EXPECT_EQ(r.output, "^C\n");
    EXPECT_EQ(folder.Entries(), (std::vector<std::string>{"large.dat", "out.png"}));
    EXPECT_EQ(folder.Read("out.png"), "earlier picture");
  }
  EXPECT_TRUE(caught) << "no run was seen while it painted";
}

// The break key during the write in place: the write is completed (every
// name shows the whole picture, never a part), then the run ends with ^C.
TEST(Signals, TheBreakKeyDuringTheWriteInPlaceEndsAfterIt) {
  TempFolder reference;
  reference.Write("large.dat", LargePlotFile());
  ASSERT_EQ(RunPlotsvg(reference, {"--exact", "large.dat", "out.svg"}).exit_code, 0);
  const std::string picture = reference.Read("out.svg");
  const std::string earlier = "earlier picture";
  bool caught = false;
  for (int attempt = 0; attempt < 5 && !caught; ++attempt) {
    TempFolder folder;
    folder.Write("large.dat", reference.Read("large.dat"));
    folder.Write("out.svg", earlier);
    ASSERT_EQ(link((folder / "out.svg").c_str(), (folder / "same.svg").c_str()), 0);
    StartedRun run = StartTool(folder, PLOTSVG_PATH, {"--exact", "large.dat", "out.svg"});
    // The break key once the shared file has begun to change while the
    // temporary file is still there.
    caught = SignalOnceSeen(
        run, SIGINT,
        [&] { return fs::file_size(folder.path / "out.svg") != earlier.size() && !TempFiles(folder).empty(); },
        std::chrono::microseconds(200));
    RunResult r = FinishTool(run);
    if (!caught) continue;
    EXPECT_EQ(r.exit_code, 255) << r.errors;
    EXPECT_EQ(r.output, "^C\n");
    EXPECT_TRUE(folder.Read("out.svg") == picture) << "the whole picture";
    EXPECT_TRUE(folder.Read("same.svg") == picture) << "under both names";
    EXPECT_EQ(TempFiles(folder), std::vector<std::string>{});
  }
  EXPECT_TRUE(caught) << "no run was seen inside its write in place";
}

}  // namespace
}  // namespace plotsvg_test
