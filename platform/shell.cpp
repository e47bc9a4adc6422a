// The user's shell, run from the interrupt menu.
//
// The child reports a failed exec through a pipe that closes on a successful
// exec (O_CLOEXEC): the parent reads either the child's errno or nothing.
#include "platform/shell.h"
#include "platform/console_internal.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/console.h"

extern char** environ;

namespace platform {
namespace {

const char* ShellPath() {
  const char* shell = std::getenv("SHELL");
  return shell != nullptr && shell[0] == '/' ? shell : "/bin/sh";
}

// Reads exactly size bytes unless the pipe ends first; returns the count.
std::size_t ReadFully(int fd, void* data, std::size_t size) {
  std::size_t got = 0;
  while (got < size) {
    ssize_t n = read(fd, static_cast<char*>(data) + got, size - got);
    if (n > 0) {
      got += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      break;
    }
  }
  return got;
}

void WaitForChild(pid_t pid) {
  int status;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace

int DosCodeFromStartErrno(int err) {
  switch (err) {
    case ENOENT: return 2;
    case ENOMEM: case EAGAIN: return 8;
    case E2BIG: return 10;
    case ENOEXEC: return 11;
    default: return err;
  }
}

int RunShell() {
  const char* path = ShellPath();
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) return DosCodeFromStartErrno(errno);

  // The program ignores Ctrl-C and Ctrl-\ while the shell runs; the child
  // puts the defaults back before exec (an ignored signal would stay ignored
  // in the shell and everything it starts).
  struct sigaction ignore {}, old_int {}, old_quit {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGINT, &ignore, &old_int);
  sigaction(SIGQUIT, &ignore, &old_quit);
  ConsoleSuspend();

  int result = 0;
  pid_t pid = fork();
  if (pid == 0) {
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    if (old_int.sa_handler != SIG_IGN) sigaction(SIGINT, &dfl, nullptr);
    if (old_quit.sa_handler != SIG_IGN) sigaction(SIGQUIT, &dfl, nullptr);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    close(report[0]);
    // The shell gets the console: the terminal the keys come from and the
    // stream the console writes to, when standard input or output carries
    // the program's data.
    if (detail::g_key_fd > 0) dup2(detail::g_key_fd, STDIN_FILENO);
    if (detail::g_out_fd != STDOUT_FILENO) dup2(detail::g_out_fd, STDOUT_FILENO);
    char* argv[] = {const_cast<char*>(path), nullptr};
    execve(path, argv, environ);
    int err = errno;
    ssize_t ignored = write(report[1], &err, sizeof err);
    (void)ignored;
    _exit(127);
  }
  if (pid < 0) {
    result = DosCodeFromStartErrno(errno);
    close(report[0]);
    close(report[1]);
  } else {
    close(report[1]);
    int err = 0;
    if (ReadFully(report[0], &err, sizeof err) == sizeof err) result = DosCodeFromStartErrno(err);
    close(report[0]);
    WaitForChild(pid);
  }

  ConsoleResume();
  sigaction(SIGINT, &old_int, nullptr);
  sigaction(SIGQUIT, &old_quit, nullptr);
  return result;
}

}  // namespace platform
