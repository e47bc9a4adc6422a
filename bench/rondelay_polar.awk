# The curve arithmetic of rondelay for output type 0 (or 1 with TYPE=1), in
# awk, for comparison: header copied with the counts adjusted, then per
# value r = v - min (at least 0; with TYPE=1 v is first 10 log10(v), or min
# for v <= 0), the angle spread evenly from min_angle to max_angle, the
# turned angle pi/2 - theta, and x = r sin, y = r cos printed with "%23.14E".
#   mawk -v MIN=-40 -v CIRCLES=4 -v A0=0 -v A1=360 [-v TYPE=1] -f rondelay_polar.awk in.dat
BEGIN {
  RS = "\r\n"
  pi = atan2(0, -1)
  closed = ((A1 - A0) - 360 < 0.01 && (A1 - A0) - 360 > -0.01)
  a0 = A0 * pi / 180
  a1 = A1 * pi / 180
  state = "header"
}
state == "header" {
  if ($1 == -1) { print $0 "\r"; getline t1; getline t2; print t1 "\r"; print t2 "\r"; next }
  curves = $1 + 0
  getline; points = $1 + 0
  printf "%d\r\n%d\r\n", curves + 36 + CIRCLES, points + closed
  state = "data"; k = 1; j = 0
  next
}
{
  j++
  v = $1 + 0
  if (TYPE == 1) v = (v > 0) ? 10 * log(v) / log(10) : MIN
  v = v - MIN
  r[j] = (v < 0) ? 0 : v
  if (j < points) next
  if (k > 1) printf "%d\r\n", points + closed
  printf "y\r\nn\r\n"
  if (k > 1) printf "dotted %d\r\n", 170
  for (i = 1; i <= points; i++) {
    t = pi / 2 - ((a1 - a0) * ((i - 1) / (points - 1)) + a0)
    printf "%23.14E\r\n%23.14E\r\n", r[i] * sin(t), r[i] * cos(t)
  }
  if (closed) { t = pi / 2 - a0; printf "%23.14E\r\n%23.14E\r\n", r[1] * sin(t), r[1] * cos(t) }
  k++; j = 0
}
