// The command-line parameters. The shell has already split and unquoted the
// line, so a parameter is one argv element (it may hold blanks); there is no
// limit on the whole line, only each parameter is cut at 255 characters.
#include "runtime/params.h"

#include <cstddef>
#include <cstring>

namespace runtime {
namespace {
int g_count = 0;
char** g_values = nullptr;  // argv itself, which lives as long as the process
}  // namespace

void SetParameters(int argc, char** argv) {
  if (argc < 1 || argv == nullptr) {
    g_count = 0;
    g_values = nullptr;
    return;
  }
  g_count = argc - 1;
  g_values = argv;
}

int ParameterCount() { return g_count; }

textnum::ShortText ParameterText(int n) {
  textnum::ShortText text;
  if (n < 1 || n > g_count || g_values[n] == nullptr) return text;
  const char* value = g_values[n];
  std::size_t length = 0;
  while (length < textnum::ShortText::kMax && value[length] != '\0') ++length;
  text.Assign(std::string_view(value, length));
  return text;
}

std::size_t ParameterLength(int n) {
  if (n < 1 || n > g_count || g_values[n] == nullptr) return 0;
  return std::strlen(g_values[n]);
}

}  // namespace runtime
