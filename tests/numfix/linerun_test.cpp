// Runs of lines repaired straight from buffer to buffer (RepairLineRun):
// where a run stops, what it writes, and that numfix's loop built around it
// copies any text exactly as the literal steps do. Input and output end at
// guard pages, so a read past the slack or a write past the room is a crash.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "numfix/linerun.h"
#include "platform/console.h"
#include "tests/numfix/fixline_reference.h"
#include "tests/support/guarded.h"

namespace {

constexpr char kCtrlZ = 26;

// size bytes that end where a page the process may not touch begins, after
// junk that looks like line ends.
struct Guarded : testsupport::GuardedBuffer {
  explicit Guarded(std::size_t size) : testsupport::GuardedBuffer(size) { Fill("\r"); }
};

// The one-load key test starts set; KeyPending clears it (no terminal here).
void ClearKeyAttention() { ASSERT_FALSE(platform::KeyPending()); }

// Every test runs once for each width the run is built for: the plain C++
// words everywhere, the vectors where the machine has them.
class LineRun : public testing::TestWithParam<numfix::VectorWidth> {
 protected:
  void SetUp() override {
    if (!numfix::UseVectorWidth(GetParam())) GTEST_SKIP() << "this machine lacks the width";
  }
};

struct RunResult {
  std::size_t taken;
  std::string written;
  bool at_end;
};

// One run over text (followed by exactly the read slack) into room bytes.
RunResult RunOver(const std::string& text, std::size_t room = 4096) {
  Guarded in(text.size() + numfix::kLineRunReadSlack);
  Guarded out(room);
  std::memcpy(in.data(), text.data(), text.size());
  const numfix::LineRun run = numfix::RepairLineRun(in.data(), in.data() + text.size(), out.data(), out.data() + room);
  return {static_cast<std::size_t>(run.in - in.data()), std::string(out.data(), static_cast<std::size_t>(run.out - out.data())),
          run.at_end};
}

// What numfix writes for text: the data up to a Ctrl-Z, cut after each CR
// (and one LF right after it) and after each other LF, each piece repaired
// step by step.
std::string ModelCopy(std::string data) {
  data = data.substr(0, data.find(kCtrlZ));
  std::string copy;
  std::size_t at = 0;
  do {
    const std::size_t stop = data.find_first_of("\r\n", at);
    const std::size_t end = stop == std::string::npos ? data.size() : stop;
    copy += numfix_test::FixNumberLineStepByStep(data.substr(at, end - at));
    copy += "\r\n";
    if (stop == std::string::npos) break;
    at = stop + 1 + (data[stop] == '\r' && stop + 1 < data.size() && data[stop + 1] == '\n' ? 1 : 0);
  } while (at < data.size());
  return copy;
}

// What a run that took these whole lines writes (nothing for none).
std::string RunModel(const std::string& taken) { return taken.empty() ? "" : ModelCopy(taken); }

std::string Repeat(const std::string& line, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += line;
  return text;
}

// A text of lines, each ended by end.
std::string Ended(const std::vector<std::string>& lines, const std::string& end) {
  std::string text;
  for (const std::string& line : lines) text += line + end;
  return text;
}

// The three line ends a file may have, each of which a run takes.
const char* const kLineEnds[] = {"\r\n", "\n", "\r"};

// numfix's loop on a whole text: a run, else one line the general way, and
// the end test; everything in one buffer here. Gives what it wrote, or a
// note of the fault where a run broke the loop's rules.
std::string CopyWithRuns(const std::string& text) {
  Guarded in(text.size() + numfix::kLineRunReadSlack);
  std::memcpy(in.data(), text.data(), text.size());
  const char* const in_end = in.data() + text.size();
  std::string written;
  const char* at = in.data();
  std::string out(1 << 16, '\0');
  bool ended = false;
  while (!ended) {
    // One line the general way (from the model), then its end test.
    const char* stop = at;
    while (stop < in_end && *stop != '\r' && *stop != '\n' && *stop != kCtrlZ) ++stop;
    const std::string line(at, static_cast<std::size_t>(stop - at));
    written += numfix_test::FixNumberLineStepByStep(line);
    written += "\r\n";
    at = stop;
    if (at < in_end && *at == '\r') at += 1 + (at + 1 < in_end && at[1] == '\n' ? 1 : 0);
    else if (at < in_end && *at == '\n') ++at;
    if (at >= in_end || *at == kCtrlZ) break;
    const numfix::LineRun run = numfix::RepairLineRun(at, in_end, out.data(), out.data() + out.size());
    if (run.in < at) return "FAULT: a run went back";
    written.append(out.data(), static_cast<std::size_t>(run.out - out.data()));
    at = run.in;
    ended = run.at_end;
    if (!ended && at >= in_end) return "FAULT: a run took the last line without its end test";
    if (ended && *at != kCtrlZ) return "FAULT: a run ended the text without a Ctrl-Z";
  }
  return written;
}

TEST_P(LineRun, RepairsEachLineAsTheStepsDo) {
  ClearKeyAttention();
  // Every shape of the repair, then filler so that the run reaches them all;
  // with each line end (a point last and a point first on the next line,
  // or an empty line after it, want two bytes put in at one place).
  const std::vector<std::string> shapes = {"  .5", "-7.", "  - .25", "+ 3", ".", "-.", "-+5", "+-5", "--.5",
                                           "1.5 2.", ".5 .5", "5. ", "   ", "\t.5", "", "-", " - + .", "+",
                                           " 1.234567890123456E+02", "7.", ".5", "7.", "", "7.", " .5", "8"};
  for (const char* end : kLineEnds) {
    SCOPED_TRACE(testing::PrintToString(std::string(end)));
    const std::string lines = Ended(shapes, end);
    const std::string text = lines + Repeat(std::string("0") + end, 40);
    const RunResult run = RunOver(text);
    ASSERT_GE(run.taken, lines.size());
    EXPECT_FALSE(run.at_end);
    EXPECT_EQ(run.written, RunModel(text.substr(0, run.taken)));
    const std::string head = "0.5\r\n-7.0\r\n-0.25\r\n+3\r\n0.0\r\n-0.0\r\n+5\r\n+-5\r\n--.5\r\n1.5 2.0\r\n0.5 .5\r\n5. \r\n";
    EXPECT_EQ(run.written.substr(0, head.size()), head);
    const std::string tail = "7.0\r\n0.5\r\n7.0\r\n\r\n7.0\r\n0.5\r\n8\r\n";
    EXPECT_NE(run.written.find(tail), std::string::npos);
  }
}

TEST_P(LineRun, StopsBeforeTheLinesThatNeedTheGeneralCalls) {
  ClearKeyAttention();
  const std::string filler = Repeat("12\r\n", 30);  // 120 bytes
  constexpr long kNearTheEnd = -1;  // the run goes on until the window ends
  struct Case {
    std::string text;
    long taken;  // bytes the run takes, or kNearTheEnd
    bool at_end;
    const char* why;
  };
  // The longest line a run takes: 31 characters (its CR in a 32-byte
  // window); the 64-byte blocks take lines of any length (here 61 and 62,
  // the longest and one more than the longest that a 64-byte window takes).
  const bool any_length = GetParam() == numfix::VectorWidth::k64Bytes;
  const std::size_t longest = any_length ? 61 : 31;
  const std::string line31(longest, '7');
  const std::string line32(longest + 1, '7');
  const long long_line_taken = any_length ? kNearTheEnd : 3;
  const long long_lf_line_taken = any_length ? kNearTheEnd : 2;
  const Case cases[] = {
      {"1\r\n" + line31 + "\r\n" + filler, kNearTheEnd, false, "the longest line fits the window"},
      {"1\r\n" + line32 + "\r\n" + filler, long_line_taken, false, "one character more: the general calls' line, but the 64-byte blocks'"},
      {"1\r\n2\r\n\x1a" + filler, 6, true, "a Ctrl-Z after a line end: the text ends, the Ctrl-Z stays"},
      {"1\r\n2\x1a\r\n" + filler, 3, false, "a Ctrl-Z ends a line: the general calls take it"},
      {"1\r\n2\n3\n4\r\n" + filler, kNearTheEnd, false, "an LF alone ends a line"},
      {"1\n\n.5\n\r7.\n" + Repeat("12\n", 40), kNearTheEnd, false, "LF lines, LF LF and LF CR"},
      // Lines ended by an LF alone or a CR alone are as long as CR LF ones.
      {"1\n" + line31 + "\n" + filler, kNearTheEnd, false, "the longest LF line fits the window"},
      {"1\n" + line32 + "\n" + filler, long_lf_line_taken, false, "one character more, ended by LF"},
      {"1\r" + line31 + "\r" + filler, kNearTheEnd, false, "the longest CR line fits the window"},
      {"1\r" + line32 + "\r" + filler, 2, false, "one character more, ended by CR"},
      {"1\n2\n\x1a" + filler, 4, true, "a Ctrl-Z after an LF: the text ends"},
      {"1\r\r\r\n" + filler, kNearTheEnd, false, "CR CR: an empty line between"},
      {"1\r\n" + filler.substr(0, 60), 0, false, "under 66 bytes: nothing is sure"},
  };
  for (const Case& c : cases) {
    const RunResult run = RunOver(c.text);
    EXPECT_EQ(run.at_end, c.at_end) << c.why;
    if (c.taken == kNearTheEnd) {
      // A chunk of 64 bytes is looked at while 66 bytes are left from its
      // start: the run ends within the last 130 bytes, at a line start.
      EXPECT_LT(c.text.size() - run.taken, 130u) << c.why;
      EXPECT_EQ(c.text[run.taken - 1], '\n') << c.why;
    } else {
      EXPECT_EQ(run.taken, static_cast<std::size_t>(c.taken)) << c.why;
    }
    EXPECT_EQ(run.written, RunModel(c.text.substr(0, run.taken))) << c.why;
  }
}

TEST_P(LineRun, ALineEndSplitAcrossChunksIsOneLineEnd) {
  ClearKeyAttention();
  // The CR as byte 63 of the first 64-byte chunk and its LF as byte 64.
  const std::string first = std::string(28, ' ') + "1.\r\n" + std::string(28, ' ') + "-.5\r";
  ASSERT_EQ(first.size(), 64u);
  const std::string text = first + "\n.25\r\n" + Repeat("8\r\n", 40);
  const RunResult run = RunOver(text);
  EXPECT_EQ(run.written.substr(0, 18), "1.0\r\n-0.5\r\n0.25\r\n8");
  EXPECT_EQ(run.written, RunModel(text.substr(0, run.taken)));

  // LFs (or CRs) alone at the chunk's edge: byte 63 and byte 64 are two
  // line ends.
  for (const char* end : {"\n", "\r"}) {
    const std::string e(end);
    const std::string lfs = Repeat("1." + e, 21) + e + e + ".25" + e + Repeat("8" + e, 40);
    const RunResult lf_run = RunOver(lfs);
    EXPECT_EQ(lf_run.written.substr(0, 5 * 21 + 2 + 2 + 6), Repeat("1.0\r\n", 21) + "\r\n\r\n0.25\r\n");
    EXPECT_EQ(lf_run.written, RunModel(lfs.substr(0, lf_run.taken)));
  }

  // A CR as byte 63 after CR LF lines, and no LF after it: a CR alone (the
  // 64-byte blocks take a CR last as a CR LF's until the next block shows
  // otherwise), then an LF alone at byte 64.
  for (const char* next : {"8\r\n", "\n8\r\n", "\r\n8\r\n"}) {
    const std::string cr_last = Repeat("12\r\n", 15) + "7.5\r";
    ASSERT_EQ(cr_last.size(), 64u);
    const std::string cr_text = cr_last + next + Repeat(" .5\r\n", 30);
    const RunResult cr_run = RunOver(cr_text);
    EXPECT_EQ(cr_run.written, RunModel(cr_text.substr(0, cr_run.taken))) << testing::PrintToString(next);
    EXPECT_GE(cr_run.taken, cr_last.size() + std::strlen(next)) << testing::PrintToString(next);
  }

  // A line begun in one chunk, ended by an LF as the next chunk's first byte.
  const std::string across = std::string(29, ' ') + "1.\r\n" + std::string(30, '5') + ".\n-.5\n" + Repeat("8\n", 40);
  ASSERT_EQ(across[64], '\n');
  const RunResult across_run = RunOver(across);
  EXPECT_EQ(across_run.written.substr(0, 5 + 34 + 6), "1.0\r\n" + std::string(30, '5') + ".0\r\n-0.5\r\n");
  EXPECT_EQ(across_run.written, RunModel(across.substr(0, across_run.taken)));
}

// A line's parts on either side of a 64-byte chunk edge: its leading
// blanks, its signs and their blanks, a point before its line end, the line
// end (CR LF, LF or CR), each moved across the edge one byte at a time (the
// lines before it are short, so the run reaches it at every width).
TEST_P(LineRun, LinesAcrossChunkEdgesAtEveryOffset) {
  ClearKeyAttention();
  for (const char* end : kLineEnds) {
    const std::string e(end);
    const struct {
      const char* shape;
      const char* why;
    } kShapes[] = {
        {"        .5", "leading blanks across the edge, a \"0\" to add"},
        {"  -        .25", "a \"-\" and its blanks across it"},
        {"    +      7.", "a \"+\" and its blanks, a point before the line end"},
        {" -  + .", "a \"-\" that the \"+\" replaces"},
        {".", "both \"0\"s"},
        {"            -      ", "a \"-\" and nothing after it"},
        {"1.5 2.", "the point before the line end"},
        {"", "an empty line"},
        {".5", "a point first, after a line without one last"},
    };
    for (const auto& row : kShapes) {
      for (int offset = 0; offset < 70; ++offset) {
        // offset + the line end's bytes of short lines first.
        const std::string unit = "9" + e;
        const std::string before = Repeat(unit, offset / static_cast<int>(unit.size())) +
                                   std::string(static_cast<std::size_t>(offset) % unit.size(), '9') + e;
        // After it, lines that end with a point and lines that start with one.
        const std::string text = before + row.shape + e + Repeat("3." + e + ".5" + e, 20);
        const RunResult run = RunOver(text);
        EXPECT_EQ(run.written, RunModel(text.substr(0, run.taken)))
            << row.why << ", at " << offset << ", ended by " << testing::PrintToString(e);
        EXPECT_GE(run.taken, before.size() + std::strlen(row.shape) + e.size())
            << row.why << ", at " << offset << ", ended by " << testing::PrintToString(e);
      }
    }
  }
}

// The runs find their bytes by comparing many at once (the plain C++ width
// a word of eight at a time, with carries kept inside each byte): a byte
// one bit away from a line end, Ctrl-Z, blank, sign or point, or one that
// borrows or carries (0x00, 0x01, 0x7F, 0x80, 0xFF), is an ordinary
// character wherever it lies in a word, next to the byte it resembles too.
TEST_P(LineRun, BytesOneBitFromTheSpecialOnesAreOrdinary) {
  ClearKeyAttention();
  const std::string special = std::string("\r\n ") + kCtrlZ + "-+.";
  std::string lookalikes = {'\x00', '\x01', '\x7f', '\x80', '\xff'};
  for (const char c : special) {
    for (int bit = 0; bit < 8; ++bit) {
      const char near = static_cast<char>(c ^ (1 << bit));
      if (special.find(near) == std::string::npos && lookalikes.find(near) == std::string::npos) lookalikes += near;
    }
  }
  for (const char* end : kLineEnds) {
    const std::string e(end);
    for (int offset = 0; offset < 8; ++offset) {
      std::string lines = std::string(static_cast<std::size_t>(offset), '9') + e;
      for (const char x : lookalikes) {
        const std::string b(1, x);
        // Before and after a blank, a sign, a point and the line end.
        lines += b + " -" + b + "." + e + " ." + b + "+" + b + e + "-" + b + "." + e + b + e;
      }
      const std::string text = lines + Repeat("0" + e, 40);
      const RunResult run = RunOver(text, 1 << 14);
      EXPECT_GE(run.taken, lines.size()) << "at " << offset << ", ended by " << testing::PrintToString(e);
      EXPECT_EQ(run.written, RunModel(text.substr(0, run.taken)))
          << "at " << offset << ", ended by " << testing::PrintToString(e);
    }
  }
}

TEST_P(LineRun, NeverComesWithinOneByteOfTheEndOfTheRoom) {
  ClearKeyAttention();
  const std::string text = Repeat("  -.5\r\n", 40);  // each line writes "-0.5\r\n"
  for (std::size_t room = 30; room <= 60; ++room) {
    const RunResult run = RunOver(text, room);
    EXPECT_LT(run.written.size(), room);
    EXPECT_GE(run.written.size() + 36, room) << "the run stops only when a line might not fit";
    EXPECT_EQ(run.written, RunModel(text.substr(0, run.taken)));
  }
}

// A run that starts at the first byte of its buffer (a page it may not
// touch just before it) and stops in its first block, at once or later,
// reads nothing before that byte.
TEST_P(LineRun, ReadsNothingBeforeItsFirstByte) {
  ClearKeyAttention();
  const std::string texts[] = {
      "1\r2\r" + Repeat("3\r", 60),          // lines ended by a CR alone
      "1\r\n\x1a" + Repeat("3\r\n", 60),  // a Ctrl-Z in the first block
      "-+5\r\n" + Repeat("3\r\n", 60),    // a "-" that a "+" replaces
      "  -" + std::string(130, ' ') + ".5\n" + Repeat(" .5\n", 60),  // a line over two block edges
  };
  for (const std::string& text : texts) {
    testsupport::GuardedBuffer in(text.size() + numfix::kLineRunReadSlack);
    ASSERT_TRUE(in.ok());
    std::memcpy(in.First(), text.data(), text.size());
    std::string out(1 << 14, '\0');
    const numfix::LineRun run =
        numfix::RepairLineRun(in.First(), in.First() + text.size(), out.data(), out.data() + out.size());
    const std::size_t taken = static_cast<std::size_t>(run.in - in.First());
    EXPECT_EQ(std::string(out.data(), static_cast<std::size_t>(run.out - out.data())), RunModel(text.substr(0, taken)))
        << testing::PrintToString(text.substr(0, 8));
  }
}

TEST_P(LineRun, TakesNothingWhileAKeyMayBePending) {
  platform::detail::g_key_attention = 1;
  const RunResult run = RunOver(Repeat("1\r\n", 100));
  EXPECT_EQ(run.taken, 0u);
  EXPECT_EQ(run.written, "");
  ClearKeyAttention();
  EXPECT_GT(RunOver(Repeat("1\r\n", 100)).taken, 0u);
}

// Random texts of number-like lines ended by CR LF, LF or CR, with the
// rare bytes that end a run (long lines, Ctrl-Z), copied by numfix's loop.
TEST_P(LineRun, LoopWithRunsCopiesAnyTextAsTheSteps) {
  ClearKeyAttention();
  std::mt19937 random(20261212);
  const char alphabet[] = "   --++..0123456789E\t\r\n";
  for (int round = 0; round < 300; ++round) {
    std::string text;
    const int lines = 1 + static_cast<int>(random() % 200);
    for (int i = 0; i < lines; ++i) {
      const int length = random() % 20 == 0 ? static_cast<int>(random() % 300) : static_cast<int>(random() % 34);
      for (int k = 0; k < length; ++k) text += alphabet[random() % (sizeof alphabet - 1)];
      const auto end = random() % 8;
      text += end == 0 ? "\r" : end < 4 ? "\n" : "\r\n";
    }
    if (random() % 4 == 0) text.insert(random() % (text.size() + 1), 1, kCtrlZ);

    ASSERT_EQ(CopyWithRuns(text), ModelCopy(text)) << "round " << round;
  }
}

// With 64-byte vectors the runs go by consecutive 64-byte blocks, and a
// line carries its state from one block into the next: long runs of
// leading blanks, a sign and its blanks, a point before the line end, a
// blank line, each over one or more block edges at every offset. Any width
// copies them as the steps do; the blocks take them in the run.
TEST_P(LineRun, LongLinesAcrossBlockEdgesAtEveryOffset) {
  ClearKeyAttention();
  const bool blocks = GetParam() == numfix::VectorWidth::k64Bytes;
  const std::string blanks70(70, ' '), blanks130(130, ' ');
  const struct {
    std::string shape;
    bool taken;  // the 64-byte blocks take the line
    const char* why;
  } kShapes[] = {
      {blanks70 + ".5", true, "leading blanks over an edge, a \"0\" to add"},
      {blanks130 + "-" + blanks70 + "7.", true, "leading blanks over two edges, a \"-\" and its blanks over one"},
      {"+" + blanks130 + ".", true, "a \"+\" and its blanks over two edges, a point alone"},
      {"  -" + blanks130, true, "a \"-\" and nothing after it"},
      {std::string(100, '5') + ".", true, "a long body with a point before its line end"},
      {blanks130, true, "a blank line longer than two blocks"},
      {".5 " + blanks70 + "- .5 .", true, "blanks, signs and points inside the line stay"},
      {blanks70 + "-" + blanks70 + "+5", false, "a \"-\" that a \"+\" replaces, far apart: the general calls'"},
  };
  for (const char* end : kLineEnds) {
    const std::string e(end);
    for (const auto& row : kShapes) {
      for (int offset = 0; offset < 70; ++offset) {
        const std::string unit = "9" + e;
        const std::string before = Repeat(unit, offset / static_cast<int>(unit.size())) +
                                   std::string(static_cast<std::size_t>(offset) % unit.size(), '9') + e;
        const std::string text = before + row.shape + e + Repeat("3." + e + ".5" + e, 40);
        const std::string where = std::string(row.why) + ", at " + std::to_string(offset) + ", ended by " +
                                  testing::PrintToString(e);
        EXPECT_EQ(CopyWithRuns(text), ModelCopy(text)) << where;
        const RunResult run = RunOver(text);
        EXPECT_EQ(run.written, RunModel(text.substr(0, run.taken))) << where;
        // Lines ended by a CR alone are the windows' (a CR could be a CR LF's).
        if (blocks && row.taken && e != "\r") {
          EXPECT_GE(run.taken, before.size() + row.shape.size() + e.size()) << where;
        }
      }
    }
  }
}

// Where two fillers would go in at one place (a line of a point alone
// ended by an LF alone, then a line that starts with a point or an empty
// line), and where they need not (a point last after other characters: the
// point takes its filler place, the "0" its own), at every offset from the
// run's start, so that each falls on a block edge.
TEST_P(LineRun, FillersAtOnePlaceAtEveryOffset) {
  ClearKeyAttention();
  const struct {
    const char* lines;
    const char* why;
  } kShapes[] = {
      {".\n.5\n", "a point alone, then a point first"},
      {"-.\n\n", "a sign and a point, then an empty line"},
      {"7.\n.5\n", "a point last, then a point first"},
      {"7.\n\n\n.\n", "a point last, then empty lines, then a point alone"},
      {". \n.\n", "a point and a blank, then a point alone"},
  };
  for (const auto& row : kShapes) {
    for (int offset = 0; offset < 70; ++offset) {
      const std::string before = Repeat("9\n", offset / 2) + std::string(static_cast<std::size_t>(offset) % 2, '9') + "\n";
      const std::string text = before + row.lines + Repeat("3.\n.5\n", 40);
      const RunResult run = RunOver(text);
      EXPECT_EQ(run.written, RunModel(text.substr(0, run.taken))) << row.why << ", at " << offset;
      EXPECT_GE(run.taken, before.size() + std::strlen(row.lines)) << row.why << ", at " << offset;
    }
  }
}

// A Ctrl-Z at every offset of the first blocks: a run never takes the line
// it ends, and one right after a line end ends the text there (at_end).
TEST_P(LineRun, CtrlZAtEveryOffset) {
  ClearKeyAttention();
  for (const char* end : {"\r\n", "\n"}) {
    const std::string e(end);
    const std::string lines = Repeat("  -.5" + e, 60);
    for (std::size_t at = 1; at < 200; ++at) {
      std::string text = lines;
      text.insert(at, 1, kCtrlZ);
      const RunResult run = RunOver(text);
      const std::string where = "at " + std::to_string(at) + ", ended by " + testing::PrintToString(e);
      EXPECT_EQ(run.written, RunModel(text.substr(0, run.taken))) << where;
      EXPECT_LE(run.taken, at) << where;
      if (text[at - 1] == '\n' || text[at - 1] == '\r') {  // a CR then the Ctrl-Z: a CR alone
        EXPECT_TRUE(run.at_end) << where;
        EXPECT_EQ(run.taken, at) << where;
      } else {
        EXPECT_FALSE(run.at_end) << where;
      }
      EXPECT_EQ(CopyWithRuns(text), ModelCopy(text)) << where;
    }
  }
}

// Random texts of number lines as data files hold them (mostly short, a
// few with long blank runs, one kind of line end or a mix), copied by
// numfix's loop: long stretches go by 64-byte blocks, and every rare shape
// falls somewhere on a block edge.
TEST_P(LineRun, LoopWithRunsCopiesNumberTextsAsTheSteps) {
  ClearKeyAttention();
  std::mt19937 random(20261213);
  const char* const heads[] = {"", " ", "  ", "   ", "-", "- ", "+", " + ", "-+", "+-", "--"};
  const char* const bodies[] = {".5", "7.", ".", "", "12.25", "1.5E+02", "-5", "0", ". .", "5. ", "\t.5"};
  for (int round = 0; round < 200; ++round) {
    std::string text;
    const auto ends = random() % 4;  // CR LF, LF, a mix with CRs alone, a mix without
    while (text.size() < 3000) {
      if (random() % 30 == 0) text += std::string(random() % 140, ' ');
      text += heads[random() % (sizeof heads / sizeof *heads)];
      if (random() % 30 == 0) text += std::string(random() % 140, ' ');
      text += bodies[random() % (sizeof bodies / sizeof *bodies)];
      const auto pick = ends < 2 ? ends : random() % (ends == 2 ? 3 : 2);
      text += pick == 0 ? "\r\n" : pick == 1 ? "\n" : "\r";
    }
    if (random() % 8 == 0) text.insert(random() % (text.size() + 1), 1, kCtrlZ);
    ASSERT_EQ(CopyWithRuns(text), ModelCopy(text)) << "round " << round;
  }
}

// Texts of tens of kilobytes, so that the runs go on over many rounds of
// blocks between two key tests: mostly the typical lines of a data file,
// ended by LF alone or by CR LF (the plain blocks), with now and then the
// other line end, a CR alone, a line of a point alone, a second sign or a
// tab, which hand the blocks to the general steps and back.
TEST_P(LineRun, LongTextsOverManyRoundsAsTheSteps) {
  ClearKeyAttention();
  std::mt19937 random(20261214);
  const char* const lines[] = {".5", "  .25", "-.75", "  - .5", "7.", " +12.", "  42", "-1.50000000000000E+02",
                               " 3.25", "  .", "-+5", "1\t.5"};
  for (int round = 0; round < 24; ++round) {
    const std::string end = round % 2 == 0 ? "\n" : "\r\n";
    const std::string other = round % 2 == 0 ? "\r\n" : round % 4 == 1 ? "\n" : "\r";
    std::string text;
    const std::size_t size = 20000 + random() % 20000;
    while (text.size() < size) {
      // The first nine lines nearly always, the rare ones in some texts only.
      const auto pick = round % 3 == 0 ? random() % 9 : random() % 200 == 0 ? 9 + random() % 3 : random() % 9;
      text += lines[pick];
      text += round % 3 == 1 && random() % 500 == 0 ? other : end;
    }
    ASSERT_EQ(CopyWithRuns(text), ModelCopy(text)) << "round " << round;
  }
}

INSTANTIATE_TEST_SUITE_P(Widths, LineRun,
                         testing::Values(numfix::VectorWidth::kPortable, numfix::VectorWidth::k16Bytes,
                                         numfix::VectorWidth::k32Bytes, numfix::VectorWidth::k64Bytes),
                         [](const testing::TestParamInfo<numfix::VectorWidth>& width) {
                           return std::string(width.param == numfix::VectorWidth::kPortable  ? "Words8"
                                              : width.param == numfix::VectorWidth::k16Bytes ? "Vectors16"
                                              : width.param == numfix::VectorWidth::k32Bytes ? "Vectors32"
                                                                                            : "Vectors64");
                         });

}  // namespace
