// Reading a regular file through a window of address space that the file's
// pages are mapped into, instead of copying them with read(): the window
// is reserved once (its size, plus one page of zero bytes after it that a
// reader may look at past the end), and each refill maps the next
// window-sized part of the file over it.
//
// Only whole windows are mapped: a refill maps when the file holds a whole
// window from the descriptor's offset on (by its size at that moment), and
// the descriptor's offset moves past the window, as a read would move it.
// Anything else (the last part of a file, a file that cannot be mapped)
// the caller reads into the window the usual way, once ClearInputWindow
// has put plain memory back under it.
//
// A page of a mapped window that the file no longer has (it was cut short
// while it was read) or that the disk cannot deliver raises SIGBUS when it
// is touched; the handler calls the fault handler given here (a read error,
// as a failed read would be: it must not return), and only for addresses
// inside a window: any other SIGBUS ends the process as before.
//   ReserveInputWindow(1 << 20) -> 1 MiB + 4096 readable bytes, all zero
//   MapInputWindow(w, 1 << 20, fd) on a 3 MiB file at offset 0 -> true,
//     the window holds bytes 0 to 1 MiB - 1, the offset is 1 MiB
//   the same at offset 2.5 MiB -> false, nothing changed
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

inline constexpr int kInputWindows = 4;

// Reserves window_size bytes plus one page, readable and writable, all
// zero. While file pages are mapped in, the window is read-only. nullptr when window_size is not a
// whole number of pages, kInputWindows windows exist already, or the
// address space is not there: the caller reads into its own storage then.
char* ReserveInputWindow(std::size_t window_size);
// Maps the window_size bytes of the file open on handle that follow the
// descriptor's offset into the window, and moves the offset past them.
// False, with nothing changed, when the file (a regular one) does not hold
// them all or the mapping fails.
bool MapInputWindow(char* window, std::size_t window_size, int handle);
// Puts zeroed plain memory back under a window that holds file pages.
void ClearInputWindow(char* window, std::size_t window_size);
// Gives the window's address space back.
void ReleaseInputWindow(char* window, std::size_t window_size);

// Called in the SIGBUS handler for a fault inside a window, with the DOS
// number of a failed read (161) and the address of the instruction that
// touched the window; must not return.
using InputWindowFaultHandler = void (*)(int number, std::uintptr_t code_address);
void SetInputWindowFaultHandler(InputWindowFaultHandler handler);

}  // namespace platform
