// The run of lines with 32-byte vectors; this file alone is built for AVX2,
// and linerun.cpp calls it only on a machine that has it.
#include "numfix/linerun_kernel.inc"
#include "numfix/linerun_vectors32.inc"

namespace numfix {

LineRun RunLinesAvx2(const char* in, const char* in_end, char* out, char* out_end,
                     const volatile std::sig_atomic_t& key_attention) {
  return RunLines<Avx2>(in, in_end, out, out_end, key_attention, -1);
}

}  // namespace numfix
