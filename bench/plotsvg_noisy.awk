# Writes a plot file of CURVES curves of POINTS values each, in dB (between
# -40 and 0): a slow sine plus a uniform random part in every value, so that
# a picture's simplification keeps nearly every point. Lines end with CR LF.
#   mawk -v CURVES=2000 -v POINTS=4096 -f plotsvg_noisy.awk > noisy.dat
BEGIN {
  pi = atan2(0, -1)
  printf "-1\r\nNoisy pattern\r\n%d curves of %d values in dB\r\n", CURVES, POINTS
  printf "%d\r\n%d\r\n", CURVES, POINTS
  srand(1)
  for (c = 1; c <= CURVES; c++) {
    for (j = 0; j < POINTS; j++) {
      db = -20 + 10 * sin(2 * pi * j / POINTS * (1 + c % 5)) + 8 * (rand() - 0.5)
      printf "%.2f\r\n", db
    }
  }
}
