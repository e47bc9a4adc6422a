// A small program around conkit, driven by conkit_test through a
// pseudo-terminal or pipes, so the operations are tested as the two
// programs use them. The command line is the program's parameters; the
// environment says what to do:
//   PROBE_STYLE     "numfix" for the fixer's choices, else the converter's
//   PROBE_SCENARIO  string | filename | integer | real | more | interrupt | shellmsg
//   PROBE_POSITIONS the parameter positions to read (default "1,2")
#include <time.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "conkit/conkit.h"
#include "numfix/console_choices.h"
#include "rondelay/console_choices.h"
#include "runtime/params.h"
#include "runtime/startup.h"
#include "runtime/termination.h"
#include "runtime/textfile.h"

namespace {

using runtime::ConsoleOutput;

void Line(const std::string& text) { runtime::WriteLine(ConsoleOutput(), text); }

std::vector<int> Positions() {
  std::vector<int> list;
  const char* text = std::getenv("PROBE_POSITIONS");
  std::string s = text != nullptr ? text : "1,2";
  std::size_t at = 0;
  while (at < s.size()) {
    list.push_back(std::atoi(s.c_str() + at));
    at = s.find(',', at);
    if (at == std::string::npos) break;
    ++at;
  }
  return list;
}

void Interrupt() {
  Line("running");
  for (int i = 0; i < 20000; ++i) {
    runtime::EndUnlessDone(conkit::CheckUserInterrupt());
    timespec ts{0, 1000000};
    nanosleep(&ts, nullptr);
  }
  runtime::HaltProgram(3);
}

}  // namespace

int main(int argc, char** argv) {
  static runtime::IoState io;  // the probe's, which the console reports to
  runtime::StartProgram(argc, argv, io, false);
  // The programs' own choices, as each passes them in.
  const char* style = std::getenv("PROBE_STYLE");
  const bool numfix = style != nullptr && std::string(style) == "numfix";
  const conkit::PromptOptions& prompt = numfix ? numfix::kPromptOptions : rondelay::kPromptOptions;
  conkit::InstallInterruptMenu(numfix ? numfix::kInterruptMenu : rondelay::kInterruptMenu);
  const char* scenario_text = std::getenv("PROBE_SCENARIO");
  std::string scenario = scenario_text != nullptr ? scenario_text : "";
  if (scenario == "string") {
    for (int position : Positions()) {
      textnum::ShortText name;
      runtime::EndUnlessDone(conkit::ReadStringParam(position, "Name: ", name, prompt));
      textnum::ShortText with_extension = name;
      conkit::AddDefaultExtension(with_extension, ".dat");
      Line("[" + std::string(name.view()) + "] [" + std::string(with_extension.view()) + "]");
    }
  } else if (scenario == "filename") {
    for (int position : Positions()) {
      textnum::ShortText name;
      runtime::EndUnlessDone(conkit::TryReadFileNameParam(position, "Name: ", ".dat", name, prompt));
      Line("[" + std::string(name.view()) + "]");
    }
  } else if (scenario == "integer") {
    for (int position : Positions()) {
      std::int16_t value = -1;
      runtime::EndUnlessDone(conkit::ReadIntegerParam(position, "Number: ", value));
      Line("=" + std::to_string(value));
    }
  } else if (scenario == "real") {
    for (int position : Positions()) {
      double value = -1;
      runtime::EndUnlessDone(conkit::ReadRealParam(position, "Real: ", value));
      runtime::WriteText(ConsoleOutput(), "=");
      runtime::WriteReal(ConsoleOutput(), textnum::FromDouble(value).value);
      runtime::WriteLineEnd(ConsoleOutput());
    }
  } else if (scenario == "more") {
    Line("help 1");
    runtime::EndUnlessDone(conkit::TryMorePause());
    Line("help 2");
  } else if (scenario == "interrupt") {
    Interrupt();
  } else if (scenario == "shellmsg") {
    conkit::WriteShellErrorMessage(std::atoi(std::string(runtime::ParameterText(1).view()).c_str()));
    Line("|");
  } else {
    Line("unknown scenario");
    runtime::HaltProgram(2);
  }
  runtime::HaltProgram(0);
}
