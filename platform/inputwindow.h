// Reading a regular file through windows of address space that the file's
// pages are mapped into, instead of copying them with read(): a
// reservation is made once, for a span of up to kSpanWindows windows plus
// one page of zero bytes after them that a reader may look at past the
// end; a span of whole windows is mapped at a time, and each refill takes
// the next window of it.
//
// Only whole windows are mapped: a span maps the whole windows the file
// holds from the descriptor's offset on (by its size at that moment), and
// the descriptor's offset moves past them, as reads would move it. When
// the file holds no whole window more (its last part, or a file that
// cannot be mapped) the caller reads into the reservation's start the
// usual way: it then holds plain memory again.
//
// A page of a mapped window that the file no longer has (it was cut short
// while it was read) or that the disk cannot deliver raises SIGBUS when it
// is touched; the handler calls the fault handler given here (a read error,
// as a failed read would be: it must not return), and only for addresses
// inside a reservation: any other SIGBUS ends the process as before.
//   ReserveInputWindow(1 << 20) -> 64 MiB + 4096 readable bytes, all zero
//   NextInputWindow(r, 1 << 20, fd) on a 3 MiB + 5 file at offset 0 -> r,
//     holding bytes 0 to 1 MiB - 1 (the offset moves to 3 MiB); then
//     r + 1 MiB, r + 2 MiB; then nullptr (the 5 bytes are for a read)
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

inline constexpr int kInputWindows = 4;
inline constexpr int kSpanWindows = 64;

// Reserves kSpanWindows windows of window_size bytes plus one page (or,
// where that much address space is not there, one window and a page),
// readable and writable, all zero. nullptr when window_size is not a whole
// number of pages, kInputWindows reservations exist already, or not even
// one window fits: the caller reads into its own storage then.
char* ReserveInputWindow(std::size_t window_size);
// The next window of the file open on handle: the next one of the span
// mapped last, or the first of a new span. Mapped windows are read-only.
// nullptr when the file (a regular one) holds no whole window past the
// descriptor's offset or the mapping fails; the reservation's start is
// then plain memory for a read, and the caller reads from then on.
char* NextInputWindow(char* reservation, std::size_t window_size, int handle);
// Gives the reservation's address space back.
void ReleaseInputWindow(char* reservation, std::size_t window_size);

// Called in the SIGBUS handler for a fault inside a window, with the DOS
// number of a failed read (161) and the address of the instruction that
// touched the window; must not return.
using InputWindowFaultHandler = void (*)(int number, std::uintptr_t code_address);
void SetInputWindowFaultHandler(InputWindowFaultHandler handler);

}  // namespace platform
