/* What the parts of the shim share (see shim.h). */
#include "shim.h"

#include <dlfcn.h>
#include <stdlib.h>

typedef long (*syscall_fn)(long, ...);

long shim_syscall(long nr, long a, long b, long c, long d, long e, long f) {
  static syscall_fn real;
  if (!real) real = (syscall_fn)dlsym(RTLD_NEXT, "syscall");
  return real(nr, a, b, c, d, e, f);
}

/* Only the 32-bit loader wants the shim: wine's 64-bit helpers (wineserver,
   the 64-bit services) it starts would complain about it. */
__attribute__((constructor)) static void only_this_process(void) { unsetenv("LD_PRELOAD"); }
