// The command-line parameters. The shell has already split and unquoted the
// line, so a parameter is one argv element (it may hold blanks); there is no
// limit on the whole line, only each parameter is cut at 255 characters.
// The options a program recognises may stand anywhere (before, between or
// after the parameters) and are taken out, so that every positional rule
// (the order, the count, the "a" of /alt) sees the parameters alone.
#include "runtime/params.h"

#include <cstddef>
#include <cstring>
#include <vector>

namespace runtime {
namespace {
// The parameters, pointing into argv itself, which lives as long as the
// process; [0] is the program's name.
std::vector<char*> g_values;
int g_places[kOptionKinds] = {};
bool g_recognising = false;

const OptionSpelling* FindSpelling(std::span<const OptionSpelling> spellings, std::string_view text) {
  for (const OptionSpelling& spelling : spellings) {
    if (spelling.text == text) return &spelling;
  }
  return nullptr;
}

}  // namespace

void SetParameters(int argc, char** argv, std::span<const OptionSpelling> spellings) {
  g_values.clear();
  for (int& place : g_places) place = 0;
  g_recognising = !spellings.empty();
  if (argc < 1 || argv == nullptr) return;
  g_values.reserve(static_cast<std::size_t>(argc));
  g_values.push_back(argv[0]);
  bool options_end = !g_recognising;
  for (int i = 1; i < argc; ++i) {
    char* value = argv[i];
    if (!options_end && value != nullptr) {
      const std::string_view text(value);
      if (text == "--") {
        options_end = true;
        continue;
      }
      if (const OptionSpelling* spelling = FindSpelling(spellings, text)) {
        g_places[static_cast<int>(spelling->option)] = i;
        continue;
      }
    }
    g_values.push_back(value);
  }
}

int ParameterCount() { return g_values.empty() ? 0 : static_cast<int>(g_values.size()) - 1; }

textnum::ShortText ParameterText(int n) {
  textnum::ShortText text;
  if (n < 1 || n > ParameterCount() || g_values[static_cast<std::size_t>(n)] == nullptr) return text;
  const char* value = g_values[static_cast<std::size_t>(n)];
  std::size_t length = 0;
  while (length < textnum::ShortText::kMax && value[length] != '\0') ++length;
  text.Assign(std::string_view(value, length));
  return text;
}

std::size_t ParameterLength(int n) {
  if (n < 1 || n > ParameterCount() || g_values[static_cast<std::size_t>(n)] == nullptr) return 0;
  return std::strlen(g_values[static_cast<std::size_t>(n)]);
}

bool OptionGiven(Option option) { return OptionPlace(option) != 0; }

int OptionPlace(Option option) { return g_places[static_cast<int>(option)]; }

void NoteOption(Option option, int place) { g_places[static_cast<int>(option)] = place; }

bool OptionsRecognised() { return g_recognising; }

}  // namespace runtime
