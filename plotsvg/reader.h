// Reading a scatter plot file (as rondelay writes it) or a plain plot file
// (rondelay's input) into a Plot.
//
// Lines end with CR LF, CR or LF; a Ctrl-Z ends the text. A line longer than
// 255 characters keeps its first 255.
// The shapes of the lines (block flags, flag lines, "dotted N", marker
// lines, the dash patterns rondelay gives) are plotfile/scatter.h's; this
// reader decides how they follow each other and what it draws of them.
//
// The header (both kinds): the optional blocks -1 (two title lines),
// -2 (icon count, at most 16, and the icon lines), -3 (four reals),
// -4 (label count, at most 25, then x, y and text of each label), -5 (lines up
// to one beginning with E or e), in this order, then the line count (at
// least 1) and the point count (not negative). Blank lines in front of a
// number line are passed over; a number line's number is its first word.
//
// How the kind is told: after the header the head of the first curve is read
// as a scatter curve head (label blocks "-1" x y text, style lines "-2" and
// "-3" with its count line, in any order and number, then the flag lines).
// When that reaches the first flag line ("y" or "n", in either case) the file
// is a scatter plot file; at any other line it is read again from the start
// as a plain plot file. A plain plot file's value lines are numbers or marker
// lines, never a lone "y" or "n", so no valid plain file is taken for a
// scatter file (unless the lines after its last value complete such a head:
// values -2, -2 followed by a line "y", say).
//
// A scatter curve: its head, the point count line (not for the first curve,
// whose count is the header's point count), the two flag lines "y" and "n"
// (either letter in either case, their meaning is not interpreted), an
// optional line "dotted N" (N from 0 to 255), then count pairs of number
// lines x and y. Blank lines between these items are passed over.
//
// Data and grid curves: the curves before the first curve whose head holds a
// label block or a style line are data curves; that curve and every one
// after it belong to the grid (rondelay writes the data curves first, then
// the spokes and circles, each with a label block or a style line). A grid
// curve with a style line is a thin grid line; one without (the labelled
// spokes at 0, 90, 180 and 270 degrees) is an axis line.
//
// A plain curve: point count value lines, each as rondelay reads it (up to
// two marker lines starting with B, D, b or d passed over before a value; an
// empty line is 0; the value is the first number of the line). Its points are
// (index, value), the index from 1, and it gets the dash pattern rondelay
// will give it (solid, 170, 238, 252, 204, 250, 246, 250, then again).
//
// In both kinds the lines after the last curve are not read, and a file that
// ends before its last curve is complete is an error.
#pragma once

#include <cstdint>
#include <string_view>

#include "plotsvg/model.h"
#include "runtime/outcome.h"
#include "runtime/textfile.h"
#include "textnum/extended_arith.h"

namespace plotsvg {

struct ReadError {
  std::int64_t line = 0;  // the line where reading failed; 0: not tied to a line
  char message[96] = {};
};

// Asked about every 65536 lines read and once per curve, by the reader and
// the writers, and between the looks of a wait for a FIFO's partner: true
// when the run is to stop (the break key). The call that asked then stops
// at once, reading or writing nothing more, and returns break
// (runtime::Outcome::Break(), located by the program's end); nothing here
// ends the program.
using StopPoll = bool (*)();

// Called once the file is open, with its OS handle (open until the read
// ends), before its first line is read.
using ReadOpened = void (*)(int handle);

// Reads the file into plot (which it clears first). Returns done; break
// when poll stopped it; or, on any failure, a silent refusal with exit
// code 1 and error filled for the caller's message: "cannot open: no such
// file", "expected a number", "unexpected end of file", ... . Never ends
// the program itself. The file reports to io, the run's I/O state: a stop
// its refills meet (the break key) stays pending there, and the read then
// ends as at the end of the text.
runtime::Outcome ReadPlotFile(runtime::IoState& io, std::string_view name, Plot& plot, ReadError& error,
                              StopPoll poll, ReadOpened opened = nullptr);

// What a DOS error number of the text files means, for the messages:
// 2 -> "no such file", 5 -> "access denied", 101 -> "disk full", ...
const char* DosErrorText(std::uint16_t code);

}  // namespace plotsvg
