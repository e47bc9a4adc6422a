# Writes a plot file of CURVES curves of POINTS values each, in dB (between
# -40 and 0, with a main lobe and side lobes), lines ended by CR LF; with
# POWER=1 the same pattern as power ratios 10^(dB/10) (1e-4 to 1, for output
# type 1).
#   mawk -v CURVES=1000 -v POINTS=4096 [-v POWER=1] -f rondelay_gen.awk > big.dat
BEGIN {
  pi = atan2(0, -1)
  printf "-1\r\nBenchmark pattern\r\n%d curves of %d values in dB\r\n", CURVES, POINTS
  printf "%d\r\n%d\r\n", CURVES, POINTS
  srand(1)
  for (c = 1; c <= CURVES; c++) {
    width = 2 + (c % 7)
    for (j = 0; j < POINTS; j++) {
      a = 2 * pi * j / (POINTS - 1)
      u = width * sin(a / 2)
      v = (u == 0) ? 1 : sin(u) / u
      db = 20 * log(v < 0 ? -v : v) / log(10)
      if (db < -40 || v == 0) db = -40 + 3 * rand()
      if (POWER) printf "%.6g\r\n", exp(db / 10 * log(10))
      else printf "%.2f\r\n", db
    }
  }
}
