// Running the user's shell from the interrupt menu.
#pragma once

namespace platform {

// Starts $SHELL when it is set and absolute, else /bin/sh, with no
// arguments, the program's environment, and the terminal in its normal mode,
// and waits for it. Returns 0 when it ran (its own exit status is not
// examined) or the DOS code of the failure to start it: ENOENT 2,
// ENOMEM/EAGAIN 8, E2BIG 10, ENOEXEC 11, any other errno as its own number.
int RunShell();

}  // namespace platform
