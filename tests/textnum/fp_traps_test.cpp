// With invalid, zero-divide and overflow trapping (as in the converter), no
// formatting or conversion may raise a trap of its own (they are integer
// arithmetic), and the traps must still be armed afterwards; the masked
// sections mask inside and re-arm after. Each check runs in a child process.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cfenv>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <string>

#include "platform/fpu.h"
#include "platform/machine.h"
#include "textnum/format.h"
#include "textnum/parse.h"
#include "tests/support/process.h"
#include "tests/support/x87.h"

namespace textnum {
namespace {

[[noreturn]] void ExitWithFpError(int error_number, std::uintptr_t) {
  char line[32];
  int n = std::snprintf(line, sizeof line, "trap %d\n", error_number);
  testsupport::WriteAndExit(std::string_view(line, static_cast<std::size_t>(n)), error_number);
}

void FormatAndParseExtremes() {
  const long double values[] = {1e4932L,           -1e4932L,          LDBL_MAX,      -LDBL_MAX,
                                LDBL_MIN,          0x1p-16445L,       -0x1p-16445L,  0x1p-681L,
                                0.0L,              -0.0L,             HUGE_VALL,     -HUGE_VALL,
                                std::nanl(""),     1e36L,             9.999e35L,     0x1.ffffffffffffffffp-16383L};
  char out[kRealTextCapacity];
  for (long double v : values) {
    const Extended x = x87::Ex(v);
    FormatReal(x, 23, -1, out);
    FormatReal(x, 10, 1, out);
    FormatReal(x, 0, 18, out);
    FormatReal(x, 300, -1, out);
    FormatRealField23(x, out);
    char digits[18];
    int e = 0;
    RealToDigits(x, digits, &e);
  }
  const std::string texts[] = {"1e4940", "1e400", "-1e4932", "1e-4960", "1e4998", "0e4998",
                               "-.",     "1e-4998", std::string(6000, '9'), "0." + std::string(6000, '9'),
                               "1.19e4932", "$FFFFFFFF", "1e$1386"};
  for (const std::string& t : texts) {
    Extended v;
    double d = 0;
    std::int32_t i = 0;
    TextToReal(t, &v);
    PlainDecimalToReal(t, &v);
    PlainDecimalToDouble(t, &d);
    TextToInteger(t, &i);
  }
}

class FpTrapsTest : public ::testing::Test {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(FpTrapsTest, ExtremeValuesRaiseNoTrap) {
  EXPECT_EXIT(
      {
        platform::EnableFpTraps(ExitWithFpError);
        FormatAndParseExtremes();
        _exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(FpTrapsTest, TrapsStayArmedAfterwards) {
  EXPECT_EXIT(
      {
        platform::EnableFpTraps(ExitWithFpError);
        FormatAndParseExtremes();
        volatile long double zero = 0.0L;
        volatile long double one = 1.0L;
        volatile long double q = one / zero;  // must trap: division by zero
        (void)q;
        _exit(0);
      },
      ::testing::ExitedWithCode(200), "trap 200");
  EXPECT_EXIT(
      {
        platform::EnableFpTraps(ExitWithFpError);
        FormatAndParseExtremes();
        volatile long double big = LDBL_MAX;
        volatile long double p = big * big;  // must trap: overflow
        (void)p;
        _exit(0);
      },
      ::testing::ExitedWithCode(205), "trap 205");
}

// Formatting inside a section, as the converter runs it: no trap inside,
// the traps armed again after it, and the caller's settings back.
void FormatExtremesMasked() {
  const long double values[] = {1e4932L, -LDBL_MAX, LDBL_MIN, 0x1p-16445L, 0x1p-681L,
                                0.0L,    -0.0L,     HUGE_VALL, std::nanl(""), 1e36L};
  char out[kRealTextCapacity];
  platform::MaskedFpSection masked;
  for (long double x : values) {
    FormatReal(x87::Ex(x), 23, -1, out);
    FormatReal(x87::Ex(x), 10, 1, out);
    FormatReal(x87::Ex(x), 300, -1, out);
  }
}

// Each row: what runs after EnableFpTraps in a child, the exit code and
// message expected, and why.
struct SectionCase {
  void (*run)();
  int exit_code;
  const char* message;
  const char* why;
};

void DivideByZero() {
  volatile long double zero = 0.0L;
  volatile long double one = 1.0L;
  volatile long double q = one / zero;
  (void)q;
}

void Overflow() {
  volatile long double big = LDBL_MAX;
  volatile long double p = big * big;
  (void)p;
}

const SectionCase kSectionCases[] = {
    {[] {
       FormatExtremesMasked();
       Overflow();
     },
     205, "trap 205", "overflow traps again after a section of masked formatting"},
    {[] {
       {
         platform::MaskedFpSection masked;
         DivideByZero();  // raised and flagged, not trapped
       }
       _exit(0);
     },
     0, "", "a division by zero inside a section does not trap, nor at the section's end"},
    {[] {
       {
         platform::MaskedFpSection masked;
         DivideByZero();
       }
       Overflow();
     },
     205, "trap 205",
     "the zero-divide flag raised inside is cleared: a pending one would report 200 here"},
    {[] {
       platform::MaskedFpSection outer;
       {
         platform::MaskedFpSection inner;
       }
       DivideByZero();  // still inside the outer section
       _exit(0);
     },
     0, "", "an inner section's end leaves the outer section masked"},
    {[] {
       {
         platform::MaskedFpSection outer;
         { platform::MaskedFpSection inner; }
       }
       DivideByZero();
     },
     200, "trap 200", "the outer section's end re-arms the traps"},
    {[] {
       {
         platform::MaskedFpSection outer;
         {
           platform::MaskedFpSection inner;
           DivideByZero();
         }
       }
       Overflow();
     },
     205, "trap 205", "a flag raised in an inner section is cleared by the outer section's end"},
    {[] {
       { platform::MaskedFpSection first; }
       {
         platform::MaskedFpSection second;
         DivideByZero();
       }
       _exit(0);
     },
     0, "", "a section after a closed one masks again"},
};

TEST_F(FpTrapsTest, MaskedSectionsMaskInsideAndRearmAfter) {
  for (const SectionCase& c : kSectionCases) {
    EXPECT_EXIT(
        {
          platform::EnableFpTraps(ExitWithFpError);
          c.run();
          _exit(99);
        },
        ::testing::ExitedWithCode(c.exit_code), c.message)
        << c.why;
  }
}

// A section hands back exactly the caller's control settings: trap masks,
// rounding and precision, x87 and SSE alike.
TEST_F(FpTrapsTest, MaskedSectionRestoresTheCallersSettings) {
  EXPECT_EXIT(
      {
        platform::EnableFpTraps(ExitWithFpError);
        std::fesetround(FE_UPWARD);
        const std::uint16_t cw = platform::machine::ReadX87Control();
        const std::uint32_t mxcsr = platform::machine::ReadMxcsr();
        {
          platform::MaskedFpSection masked;
          if (platform::machine::ReadX87Control() == cw) _exit(1);  // nothing was masked
          char out[kRealTextCapacity];
          FormatReal(x87::Ex(2.0L / 3.0L), 23, -1, out);
        }
        if (platform::machine::ReadX87Control() != cw) _exit(2);
        constexpr std::uint32_t kFlags = 0x3F;  // cleared by the section's end
        if ((platform::machine::ReadMxcsr() & ~kFlags) != (mxcsr & ~kFlags)) _exit(3);
        _exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace textnum
