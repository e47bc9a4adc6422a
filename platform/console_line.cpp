// The console's line input: a typed line edited as the PC's line input
// edits it.
//
// Layout of this file (a section of the console; the others are in
// console.cpp and console_keys.cpp):
//   8. the line input;
//   then the calls of console.h that read a line.
#include <langinfo.h>
#include <locale.h>
#include <wchar.h>

#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "platform/console.h"
#include "platform/console_internal.h"

namespace platform {

using namespace detail;

namespace {

// ---------------------------------------------------------------------------
// 8. The line input.

constexpr int kLineMax = 126;
char g_previous[kLineMax];      // the previous line, for Ctrl-D and Ctrl-F
int g_previous_length = 0;
bool g_line_ended_by_cr = false;
int g_overflow = 0;             // characters given beyond the 126th on this line
constexpr int kOverflowCountMax = 1 << 30;  // counted up to here, whatever the line's length

// In a UTF-8 locale the line is edited by whole characters: each stored
// character's length in bytes and its width in columns, for this line and
// the previous one (Backspace, recall). The 126 stay bytes, so a character
// that does not fit whole is not stored: an answer never holds part of one.
struct Characters {
  unsigned char length[kLineMax];
  unsigned char width[kLineMax];
  int count = 0;
};
Characters g_characters;
Characters g_previous_characters;
// The bytes of a character still being typed (its lead byte and what came
// after it), and how many it needs in all.
unsigned char g_partial[4];
int g_partial_length = 0;
int g_partial_needed = 0;

// The locale of the character type, from LC_ALL, LC_CTYPE or LANG, without
// setting the program's own locale (which would change the C library's
// messages); (locale_t)0 when the environment names none that is installed.
locale_t CharacterLocale() {
  static locale_t locale = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
  return locale;
}

// Whether the environment's character set is UTF-8: by the installed
// locale's code set, else by the name (a locale named ...UTF-8 that is not
// installed still means the terminal sends UTF-8).
//   LANG=C.UTF-8 -> true    LANG=en_US.utf8 -> true    LANG=C, none -> false
bool LooksUtf8(const char* name) {
  for (const char* p = name; *p != '\0'; ++p) {
    const char a = static_cast<char>(*p | 0x20);
    if (a == 'u' && (p[1] | 0x20) == 't' && (p[2] | 0x20) == 'f') {
      const char* q = p[3] == '-' ? p + 4 : p + 3;
      if (q[0] == '8') return true;
    }
  }
  return false;
}

bool Utf8Locale() {
  static const bool utf8 = [] {
    if (locale_t locale = CharacterLocale()) {
      return std::strcmp(nl_langinfo_l(CODESET, locale), "UTF-8") == 0;
    }
    for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
      const char* value = std::getenv(variable);
      if (value != nullptr && *value != '\0') return LooksUtf8(value);
    }
    return false;
  }();
  return utf8;
}

// Columns a character takes on the terminal: 2 for wide ones (CJK), 0 for
// combining marks, 1 for others and for bytes that are no character.
int CharacterWidth(const unsigned char* bytes, int length) {
  locale_t locale = CharacterLocale();
  if (locale == static_cast<locale_t>(0) || length == 1) return 1;
  const locale_t previous = uselocale(locale);
  wchar_t wide = 0;
  mbstate_t state{};
  int width = 1;
  if (mbrtowc(&wide, reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(length), &state) ==
      static_cast<std::size_t>(length)) {
    width = wcwidth(wide);
    if (width < 0) width = 1;
  }
  uselocale(previous);
  return width;
}

// The program echoes only while its own mode is set (a terminal that
// refused it still echoes by itself).
void Echo(const char* text, std::size_t size) {
  if (g_mode_active) WriteAll(text, size);
}

// Keys that Linux users reach for play the line input's roles: Right arrow
// that of Ctrl-D, Up arrow that of Ctrl-F and, on a terminal, Ctrl-U that of
// Esc (off a terminal the byte 21 stays an ignored control code).
//   Right -> 4     Up -> 6     21 -> 27 on a terminal     others unchanged
int LineRole(int key) {
  if (key == kExtended + kRight) return 4;
  if (key == kExtended + kUp) return 6;
  if (key == 21 && g_stdin_tty) return 27;
  return key;
}

// Shows an edit of the typed line, count characters long after it: the
// length is noted first, so that a stop after the echo shows the line whole.
void ShowEdit(int count, const char* echo, std::size_t size) {
  g_typed_length = count;
  Echo(echo, size);
}

// Applies one key other than Enter to the count characters typed so far;
// returns the new count.
int EditLine(char* buffer, int count, int key) {
  static const char kErase[] = "\b \b";
  switch (key) {
    case 8: case 127: case 19:  // Backspace, Del (the Linux Backspace), Ctrl-S
      if (count > 0) ShowEdit(--count, kErase, 3);
      return count;
    case 27: case 1: {  // Esc, Ctrl-A (and Ctrl-U): the whole line
      char erase[3 * kLineMax];
      int n = 0;
      for (; count > 0; --count, n += 3) std::memcpy(erase + n, kErase, 3);
      ShowEdit(0, erase, static_cast<std::size_t>(n));
      g_overflow = 0;
      return 0;
    }
    case 4:  // Ctrl-D: the previous line's character at this place
      if (count < g_previous_length) {
        buffer[count] = g_previous[count];
        ShowEdit(count + 1, buffer + count, 1);
        ++count;
      }
      return count;
    case 6: {  // Ctrl-F: the rest of the previous line
      int from = count;
      for (; count < g_previous_length; ++count) buffer[count] = g_previous[count];
      if (count > from) ShowEdit(count, buffer + from, static_cast<std::size_t>(count - from));
      return count;
    }
    default:
      if (key >= 32 && key < kExtended && count < kLineMax) {
        buffer[count] = static_cast<char>(key);
        ShowEdit(count + 1, buffer + count, 1);
        ++count;
      } else if (key >= 32 && key < kExtended && g_overflow < kOverflowCountMax) {
        ++g_overflow;  // beyond the 126th: not stored, only counted
      }
      // other control codes, Ctrl-Z, keys without a character, and
      // characters beyond the 126th are ignored
      return count;
  }
}

// Erases the last `columns` columns of the shown line.
void EraseColumns(int columns) {
  static const char kErase[] = "\b \b";
  for (int i = 0; i < columns; ++i) Echo(kErase, 3);
}

// Stores one whole character behind the count bytes typed so far, when it
// fits in the 126 bytes; once one did not fit, nothing more is stored on
// the line (its bytes are only counted), so no gap opens in the answer.
int StoreCharacter(char* buffer, int count, const unsigned char* bytes, int length, int width) {
  if (g_overflow == 0 && count + length <= kLineMax && g_characters.count < kLineMax) {
    std::memcpy(buffer + count, bytes, static_cast<std::size_t>(length));
    g_characters.length[g_characters.count] = static_cast<unsigned char>(length);
    g_characters.width[g_characters.count] = static_cast<unsigned char>(width);
    ++g_characters.count;
    ShowEdit(count + length, buffer + count, static_cast<std::size_t>(length));
    return count + length;
  }
  if (g_overflow <= kOverflowCountMax - length) g_overflow += length;
  return count;
}

// Brings back characters of the previous line from the character at this
// line's character count on: one (Ctrl-D, Right) or all that fit (Ctrl-F,
// Up). A character that does not fit whole ends the recall.
int RecallCharacters(char* buffer, int count, bool all) {
  int offset = 0;
  int index = g_characters.count;
  if (index >= g_previous_characters.count) return count;
  for (int i = 0; i < index; ++i) offset += g_previous_characters.length[i];
  const int from = count;
  for (; index < g_previous_characters.count; ++index) {
    const int length = g_previous_characters.length[index];
    if (count + length > kLineMax || g_characters.count >= kLineMax) break;
    std::memcpy(buffer + count, g_previous + offset, static_cast<std::size_t>(length));
    g_characters.length[g_characters.count] = static_cast<unsigned char>(length);
    g_characters.width[g_characters.count] = g_previous_characters.width[index];
    ++g_characters.count;
    count += length;
    offset += length;
    if (!all) break;
  }
  if (count > from) ShowEdit(count, buffer + from, static_cast<std::size_t>(count - from));
  return count;
}

// EditLine in a UTF-8 locale: the same keys, on whole characters. The bytes
// of a character are gathered until it is complete; a key that breaks a
// character off drops its bytes (they were no character). A byte that
// cannot start one (a stray continuation byte, C0, C1, F5 to FF) is a
// character of its own, as in any other locale, so nothing typed is lost.
int EditLineUtf8(char* buffer, int count, int key) {
  if (key >= 0x80 && key < 0x100) {
    const unsigned char byte = static_cast<unsigned char>(key);
    if (g_partial_length > 0 && (byte & 0xC0) == 0x80) {
      g_partial[g_partial_length++] = byte;
      if (g_partial_length < g_partial_needed) return count;
      const int length = g_partial_length;
      g_partial_length = 0;
      return StoreCharacter(buffer, count, g_partial, length, CharacterWidth(g_partial, length));
    }
    g_partial_length = 0;
    const int needed = byte >= 0xC2 && byte <= 0xDF ? 2 : byte >= 0xE0 && byte <= 0xEF ? 3
                     : byte >= 0xF0 && byte <= 0xF4 ? 4 : 1;
    if (needed == 1) return StoreCharacter(buffer, count, &byte, 1, 1);
    g_partial[0] = byte;
    g_partial_length = 1;
    g_partial_needed = needed;
    return count;
  }
  g_partial_length = 0;
  switch (key) {
    case 8: case 127: case 19:  // Backspace, Del (the Linux Backspace), Ctrl-S
      if (g_characters.count > 0) {
        --g_characters.count;
        g_typed_length = count - g_characters.length[g_characters.count];
        EraseColumns(g_characters.width[g_characters.count]);
        count = g_typed_length;
      }
      return count;
    case 27: case 1: {  // Esc, Ctrl-A (and Ctrl-U): the whole line
      int columns = 0;
      for (int i = 0; i < g_characters.count; ++i) columns += g_characters.width[i];
      g_characters.count = 0;
      g_typed_length = 0;
      EraseColumns(columns);
      g_overflow = 0;
      return 0;
    }
    case 4: return RecallCharacters(buffer, count, false);  // Ctrl-D
    case 6: return RecallCharacters(buffer, count, true);   // Ctrl-F
    default:
      if (key >= 32 && key < 0x80) {
        const unsigned char byte = static_cast<unsigned char>(key);
        return StoreCharacter(buffer, count, &byte, 1, 1);
      }
      return count;  // other control codes, Ctrl-Z, keys without a character
  }
}

// The keys of one line up to Enter; see ReadConsoleLine. The break key ends
// it at once: every fill of the byte buffer looks at it first
// (WaitReadable), so input that never ends a line (NUL bytes from
// /dev/zero) is broken off as well.
int ReadLineKeys(char* buffer) {
  int count = 0;
  g_overflow = 0;
  g_characters.count = 0;
  g_partial_length = 0;
  const bool utf8 = Utf8Locale();
  for (;;) {
    int key = NextKey();
    if (key == kBreak) return kBreak;
    if (key == kEndOfInput) {
      if (count == 0) return kEndOfInput;
      key = '\r';  // a last line without its line end
    }
    bool after_cr = g_line_ended_by_cr;
    g_line_ended_by_cr = false;
    if (key == '\n' && after_cr && count == 0) continue;  // the LF of a CR LF
    if (key == '\r' || key == '\n') {
      g_typed = nullptr;
      g_open_length = 0;
      Echo("\n", 1);
      std::memcpy(g_previous, buffer, static_cast<std::size_t>(count));
      g_previous_length = count;
      g_previous_characters = g_characters;  // a character still partial is dropped
      g_partial_length = 0;
      g_line_ended_by_cr = key == '\r';
      buffer[count++] = '\r';
      buffer[count++] = '\n';
      return count;
    }
    count = utf8 ? EditLineUtf8(buffer, count, LineRole(key)) : EditLine(buffer, count, LineRole(key));
  }
}


}  // namespace

// ---------------------------------------------------------------------------

int ReadConsoleLine(char* buffer) {
  g_typed_length = 0;
  g_typed = buffer;  // shown again, with the prompt, after a stop
  int result = ReadLineKeys(buffer);
  g_typed = nullptr;
  g_typed_length = 0;
  return result;
}

int ConsoleLineOverflow() { return g_overflow; }

}  // namespace platform
