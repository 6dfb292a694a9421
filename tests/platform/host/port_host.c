// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
/* A host program for the port tests, linked to libVellNorda02MK.so as a customer's program is.
 * Prints one line per step ("connect 1", "check 1", ...), so the test reads what happened.
 *
 *   port_host fork COM        connects, forks one child that exits at once through exit() and
 *                             one that stays alive, then prints a check, compares the line
 *                             settings, disconnects and connects again while the child lives
 *   port_host reconnect COM   connect, disconnect, connect again (run without root by the test)
 *   port_host connect COM     one connect; prints the result and the error text */
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include "VellNorda02MK.h"

static void report(const char* step, int result) {
  printf("%s %d error %d %s\n", step, result, GetErrorCode(), GetErrorMsg());
  fflush(stdout);
}

/* The line settings of the port's device as any opener sees them. */
static int read_settings(int com, struct termios* t) {
  char path[4096];
  snprintf(path, sizeof path, "%s/COM%d", getenv("VELLNORDA_PORTS"), com);
  const int fd = open(path, O_RDONLY | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return 0;
  const int ok = tcgetattr(fd, t) == 0;
  close(fd);
  return ok;
}

static int print_check(void) {
  cbAddSale("\xD5\xEB\xE5\xE1", 45.50, 1, 1); /* "Хлеб" */
  cbSetCash(50.00);
  return CheckPrint();
}

static int do_fork(int com) {
  int ok = ConnectKKM(com);
  report("connect", ok);
  if (!ok) return 1;
  struct termios before, after;
  memset(&before, 0, sizeof before); /* the padding between fields compares equal too */
  memset(&after, 0, sizeof after);
  if (!read_settings(com, &before)) return 1;

  const pid_t exiting = fork();
  if (exiting == 0) exit(0); /* runs the library's destructor, as any child's exit does */
  const pid_t living = fork();
  if (living == 0) {
    for (;;) pause();
  }
  int status = 0;
  waitpid(exiting, &status, 0);
  printf("child exited %d\n", WIFEXITED(status) ? WEXITSTATUS(status) : -1);

  report("check", print_check());
  if (!read_settings(com, &after)) return 1;
  printf("settings %s\n", memcmp(&before, &after, sizeof before) == 0 ? "unchanged" : "changed");
  report("disconnect", DisconnectKKM());
  report("reconnect", ConnectKKM(com));
  report("check", print_check());
  printf("child alive %d\n", waitpid(living, &status, WNOHANG) == 0);
  kill(living, SIGKILL);
  waitpid(living, &status, 0);
  DisconnectKKM();
  return 0;
}

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  const int com = atoi(argv[2]);
  if (getenv("PORT_HOST_LOG_DIR")) SetProtocolDir(getenv("PORT_HOST_LOG_DIR"));
  if (strcmp(argv[1], "fork") == 0) return do_fork(com);
  if (strcmp(argv[1], "reconnect") == 0) {
    report("connect", ConnectKKM(com));
    report("disconnect", DisconnectKKM());
    report("connect", ConnectKKM(com));
    DisconnectKKM();
    return 0;
  }
  if (strcmp(argv[1], "connect") == 0) {
    report("connect", ConnectKKM(com));
    return 0;
  }
  return 2;
}
