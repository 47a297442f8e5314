/* The process's socket to wineserver, left open until the process's exit
   closes it (see shim.h). */
#include <dlfcn.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>

#include "shim.h"

/* A process started by another wine process is handed the socket by number
   in WINESERVERSOCKET; the first one connects to "socket" in the server's
   folder. */
static volatile int server_socket = -1;

__attribute__((constructor)) static void find_inherited_socket(void) {
  const char* number = getenv("WINESERVERSOCKET");
  if (number) server_socket = atoi(number);
}

typedef int (*connect_fn)(int, const struct sockaddr*, socklen_t);

int connect(int fd, const struct sockaddr* address, socklen_t length) {
  static connect_fn real;
  if (!real) real = (connect_fn)dlsym(RTLD_NEXT, "connect");
  int r = real(fd, address, length);
  const struct sockaddr_un* unix_address = (const struct sockaddr_un*)address;
  if (r == 0 && address && address->sa_family == AF_UNIX && length > sizeof(sa_family_t) &&
      strcmp(unix_address->sun_path, "socket") == 0)
    server_socket = fd;
  return r;
}

int close(int fd) {
  if (fd >= 0 && fd == server_socket) return 0;
  return (int)shim_syscall(SYS_close, fd, 0, 0, 0, 0, 0);
}
