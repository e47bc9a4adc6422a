// Running the user's shell from the interrupt menu.
#pragma once

namespace platform {

// Starts $SHELL when it is set and absolute, else /bin/sh, with no
// arguments, the program's environment, and the terminal in its normal mode,
// and waits for it. Returns 0 when it ran (its own exit status is not
// examined) or the DOS code of the failure to start it: ENOENT 2,
// ENOMEM/EAGAIN 8, E2BIG 10, ENOEXEC 11, any other errno as its own number.
// Ctrl-C and Ctrl-\ typed while the shell runs reach the shell, not the
// program: both are ignored by the program until the shell has ended.
int RunShell();

// The mapping above, from the errno of a failed fork or exec:
//   ENOENT -> 2, ENOMEM -> 8, EAGAIN -> 8, E2BIG -> 10, ENOEXEC -> 11,
//   EACCES -> 13 (its own number), ...
int DosCodeFromStartErrno(int err);

}  // namespace platform
