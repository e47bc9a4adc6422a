// numfix: copies a text file line by line, removing leading blanks and
// giving numbers that start or end with a bare decimal point a digit on that
// side ("  .5" -> "0.5", "7." -> "7.0"). Lines are written with CR LF.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "conkit/conkit.h"
#include "conkit/information.h"
#include "numfix/console_choices.h"
#include "numfix/fixline.h"
#include "numfix/linerun.h"
#include "runtime/outputfile.h"
#include "runtime/params.h"
#include "runtime/progress.h"
#include "textnum/shorttext.h"
#include "runtime/startup.h"
#include "runtime/termination.h"
#include "runtime/textfile.h"

namespace {

constexpr std::uint32_t kFileBufferSize = 16384;
// Both files read and write the OS in blocks this large; the output is
// still seen to grow by 16384 bytes at a time at every stop. Larger blocks
// cost no less processor time, and a process killed outright (SIGKILL, the
// OOM killer) loses at most this much of its output.
constexpr std::uint32_t kLargeBlockSize = 256 * 1024;
constexpr std::string_view kDefaultExtension = ".dat";
// Bytes after the input buffer that the line repair may read (and ignore)
// past the end of a line that it takes straight from the buffer.
constexpr std::size_t kReadSlack = 64;
static_assert(kReadSlack >= numfix::kLineRunReadSlack);

// The run's I/O state (its pending error and stop), which the console and
// both files report to. Both files and their buffers live for the whole
// run. The buffers start on page boundaries, as dd's do, for the kernel's
// block copies. Each input buffer has the read slack after it.
runtime::IoState io;
runtime::TextFile input_file{io};
runtime::TextFile output_file{io};
// With --atomic: the output's temporary file and what it replaces.
bool atomic = false;
runtime::ReplacedOutput replacement;
alignas(4096) char input_buffer[kFileBufferSize + kReadSlack];
alignas(4096) char output_buffer[kFileBufferSize];
alignas(4096) char input_blocks[kLargeBlockSize + kReadSlack];
alignas(4096) char output_blocks[kLargeBlockSize];

// The --help text.
constexpr std::string_view kUsageText =
    "Usage: numfix [--atomic] [--progress | --no-progress] [INPUT [OUTPUT]]\n"
    "Copies the text file INPUT to OUTPUT line by line, removing leading blanks\n"
    "and completing numbers with a bare decimal point (.5 -> 0.5, 7. -> 7.0).\n"
    "\n"
    "  INPUT   the file to fix (.dat is added to a name without an extension);\n"
    "          - is standard input\n"
    "  OUTPUT  the fixed file to write (.dat likewise); an existing one is replaced;\n"
    "          - is standard output (messages then go to standard error)\n"
    "\n"
    "Names missing from the command line are asked for. Output lines end with\n"
    "CR LF. A key pressed during the copy opens a menu: C continue, D shell,\n"
    "H halt. With INPUT -, OUTPUT must be given too (else exit status 1) and\n"
    "keys are read from the terminal, if there is one.\n"
    "\n"
    "Options may stand anywhere on the command line; -- ends them (a file named\n"
    "--help is then -- --help, or ./--help anywhere). They are never names.\n"
    "      --atomic       write into a temporary file beside OUTPUT that takes its\n"
    "                     place only when the copy is complete; a copy that stops\n"
    "                     leaves OUTPUT as it was\n"
    "      --progress     show the progress line on standard error even when it\n"
    "                     is not a terminal\n"
    "      --no-progress  never show it (by default it is shown on a terminal\n"
    "                     once a copy has lasted a second)\n"
    "  -h, --help     show this help and exit\n"
    "      --version  show the version and exit\n"
    "\n"
    "Exit status: 0 the file was copied; 1 the input is missing, input and output\n"
    "are the same file, or the copy was halted; 2 to 162 a file error (Runtime\n"
    "error NNN); 255 Ctrl-C.\n"
    "\n"
    "See numfix(1).\n";

using runtime::Outcome;

// Writes the parts of a repaired line the general way, and keeps the first
// I/O error it meets, located at that write (the writes after it do
// nothing while it is pending).
struct RepairedWriter {
  Outcome outcome;
  void operator()(std::string_view text) {
    runtime::WriteText(output_file, text);
    if (outcome.done()) outcome = runtime::IoErrorOutcome(io);
  }
};

// A line that lies whole in the input buffer, with readable bytes from its
// start on: repaired straight into the output buffer where it fits there,
// else written the general way.
Outcome CopyBufferedLine(std::string_view text, int readable) {
  const int length = static_cast<int>(text.size());
  // At least a short line's room: the room asked for decides only which way
  // the bytes go, never which bytes.
  const int room_needed = numfix::FixedLineRoom(length) > textnum::ShortText::kMax
                              ? numfix::FixedLineRoom(length)
                              : textnum::ShortText::kMax;
  if (char* room = runtime::LineRoom(output_file, static_cast<std::uint32_t>(room_needed))) {
    const int fixed_length = numfix::FixNumberLine(text.data(), length, readable, room);
    runtime::CommitLine(output_file, static_cast<std::uint32_t>(fixed_length));
    return {};
  }
  numfix::LineRepair repair;
  RepairedWriter write;
  repair.Feed(text, write);
  if (write.outcome.ends()) return write.outcome;
  repair.Finish(write);
  if (write.outcome.ends()) return write.outcome;
  runtime::WriteLineEnd(output_file);
  return runtime::IoErrorOutcome(io);
}

// A line that does not lie whole in the input buffer (it crosses a refill,
// or is longer than the buffer: lines have no length limit): read in pieces
// of up to 255 characters and repaired as it streams through, so that
// memory stays the same for a line of any length.
Outcome CopyLineInPieces() {
  numfix::LineRepair repair;
  RepairedWriter write;
  textnum::ShortText piece;
  do {
    runtime::ReadText(input_file, piece);
    if (const Outcome read = runtime::IoErrorOutcome(io); read.ends()) return read;
    repair.Feed(piece.view(), write);
    if (write.outcome.ends()) return write.outcome;
  } while (piece.size() == textnum::ShortText::kMax);
  runtime::SkipLine(input_file);
  if (const Outcome skipped = runtime::IoErrorOutcome(io); skipped.ends()) return skipped;
  repair.Finish(write);
  if (write.outcome.ends()) return write.outcome;
  runtime::WriteLineEnd(output_file);
  return runtime::IoErrorOutcome(io);
}

// `--atomic`, anywhere on the command line: the output replaces an existing
// file only when the copy is complete (runtime/outputfile.h).
bool AtomicReplace() { return runtime::OptionGiven(runtime::Option::kAtomic); }

// The two names, by parameter or prompt. A name too long to be used whole
// (with the extension it will get) is refused as it is taken, before either
// file is looked at.
Outcome TakeNames(textnum::ShortText& input_name, textnum::ShortText& output_name) {
  if (const Outcome first = conkit::TryReadFileNameParam(1, "Enter the name of the file to fix: ", kDefaultExtension,
                                                         input_name, numfix::kPromptOptions);
      first.ends()) {
    return first;
  }
  if (conkit::IsStandardStream(input_name)) {
    if (const Outcome taken = conkit::TryTakeStandardInput(2); taken.ends()) return taken;
  }
  if (const Outcome second = conkit::TryReadFileNameParam(2, "Enter the name for the fixed file: ", kDefaultExtension,
                                                          output_name, numfix::kPromptOptions);
      second.ends()) {
    return second;
  }
  if (conkit::IsStandardStream(output_name)) conkit::TakeStandardOutput();
  return {};
}

// "-" is standard input (and standard output below): no extension, no
// test, and the block buffer alone, as for a device.
Outcome OpenInput(textnum::ShortText& input_name) {
  const bool standard = conkit::IsStandardStream(input_name);
  if (!standard) conkit::AddDefaultExtension(input_name, kDefaultExtension);
  if (!standard && !conkit::FileExists(input_name, numfix::kExistenceTest)) {
    runtime::WriteText(runtime::ConsoleOutput(), input_name.view());
    runtime::WriteLine(runtime::ConsoleOutput(), " does not exists.  Program halted.");
    // A run that copied nothing is a failure: exit code 1, not 0.
    return Outcome::Refused(1, {});
  }
  runtime::AssignFile(input_file, input_name.view());
  runtime::SetTextBuffer(input_file, input_buffer, kFileBufferSize);
  if (!standard) runtime::SetLargeBuffer(input_file, input_blocks, kLargeBlockSize);
  runtime::OpenForReading(input_file);
  return runtime::IoErrorOutcome(io);
}

Outcome OpenOutput(const textnum::ShortText& input_name, textnum::ShortText& output_name) {
  const bool standard = conkit::IsStandardStream(output_name);
  // The output name gets its extension only after the input is open.
  if (!standard) conkit::AddDefaultExtension(output_name, kDefaultExtension);
  runtime::AssignFile(output_file, output_name.view());
  // Creating the output would empty the input when both name one file (by
  // the same name, another path, or a link): refuse before anything is lost.
  if (!standard && !conkit::IsStandardStream(input_name)) {
    if (const Outcome same = conkit::TryRefuseSameFile(input_name, output_name); same.ends()) return same;
  }
  runtime::SetTextBuffer(output_file, output_buffer, kFileBufferSize);
  if (!standard) runtime::SetLargeBuffer(output_file, output_blocks, kLargeBlockSize);
  atomic = !standard && AtomicReplace();
  if (atomic) {
    runtime::OpenForReplacing(output_file, replacement, "numfix");
  } else {
    runtime::OpenForWriting(output_file);
  }
  return runtime::IoErrorOutcome(io);
}

// One line taken on its own: from the input buffer when it lies whole
// there, else in pieces. at_end tells whether the input has ended.
Outcome CopyOneLine(bool& at_end) {
  std::string_view text;
  const Outcome copied =
      runtime::TakeBufferedWholeLine(input_file, text)
          ? CopyBufferedLine(text, static_cast<int>(input_file.buffer + input_file.capacity + kReadSlack - text.data()))
          : CopyLineInPieces();
  if (copied.ends()) return copied;
  at_end = runtime::AtEndOfText(input_file);
  return runtime::IoErrorOutcome(io);
}

// As many lines as RepairLineRun takes straight from the input buffer into
// the output buffer. Returns true when the run reached the end of the input.
bool CopyLineRun() {
  const std::string_view input = runtime::BufferedInput(input_file);
  const std::span<char> room = runtime::OutputRoom(output_file);
  if (input.empty() || room.empty()) return false;
  const numfix::LineRun run = numfix::RepairLineRun(input.data(), input.data() + input.size(), room.data(),
                                                    room.data() + room.size());
  runtime::TakeBufferedInput(input_file, static_cast<std::uint32_t>(run.in - input.data()));
  runtime::CommitOutput(output_file, static_cast<std::uint32_t>(run.out - room.data()));
  return run.at_end;
}

// The first line is read and written before the end is tested, so an
// empty input gives one empty line. After each line taken one by one,
// RepairLineRun takes as many lines as it can straight from the input
// buffer into the output buffer; it stops before the first line that
// needs more (a key, a long line, a Ctrl-Z, the end of a buffer). A line
// that lies wholly in the input buffer is otherwise still repaired from
// there into the output buffer; the general calls take the lines across
// a block boundary and the writes that fill the output buffer. All ways
// give the same bytes, the same blocks handed to the OS, and the same
// errors: the direct ones touch only the buffers and can set no error,
// so they need no check.
Outcome CopyAllLines() {
  for (;;) {
    // The break key is seen here too: a pending break counts as a waiting
    // key, and the interrupt check acts on it before its menu.
    if (const Outcome poll = conkit::CheckUserInterrupt(); poll.ends()) return poll;
    bool at_end = false;
    if (const Outcome line = CopyOneLine(at_end); line.ends()) return line;
    if (at_end || CopyLineRun()) return {};
  }
}

// Closes both files; with --atomic the output then replaces the old file.
Outcome CloseFiles() {
  runtime::CloseFile(input_file);
  if (const Outcome closed = runtime::IoErrorOutcome(io); closed.ends()) return closed;
  if (atomic) {
    runtime::CloseAndReplace(output_file, replacement);
  } else {
    runtime::CloseFile(output_file);
  }
  return runtime::IoErrorOutcome(io);
}

// The whole run, step by step; the first outcome that ends it is the run's.
Outcome FixFile() {
  if (const Outcome shown = conkit::HandleInformationOptions("numfix", kUsageText); shown.ends()) return shown;
  textnum::ShortText input_name;
  textnum::ShortText output_name;
  if (const Outcome named = TakeNames(input_name, output_name); named.ends()) return named;
  if (const Outcome opened = OpenInput(input_name); opened.ends()) return opened;
  if (const Outcome created = OpenOutput(input_name, output_name); created.ends()) return created;
  // On a terminal, a copy that lasts shows its progress on standard error.
  runtime::StartProgress("numfix", input_file, output_file);
  if (const Outcome copied = CopyAllLines(); copied.ends()) return copied;
  runtime::EndProgress();
  return CloseFiles();
}

}  // namespace

int main(int argc, char** argv) {
  runtime::StartProgram(argc, argv, io, false, true, numfix::kOptions);
  conkit::InstallInterruptMenu(numfix::kInterruptMenu);
  runtime::EndRun(FixFile());
}
