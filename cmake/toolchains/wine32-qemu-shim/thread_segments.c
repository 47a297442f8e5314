/* A segment of its own for every thread's TLS, where qemu keeps one GDT for
   all of them (see shim.h). */
#include <asm/ldt.h>
#include <dlfcn.h>
#include <errno.h>
#include <pthread.h>
#include <signal.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>
#include <sys/syscall.h>

#include "shim.h"

static volatile int next_ldt_entry = 1; /* wine takes 512 and up once %gs is in the LDT */
static unsigned int gdt_gs_entry;       /* glibc's GDT entry for %gs, as the process began */

static unsigned int gs_base(void) {
  unsigned int base;
  __asm__ volatile("movl %%gs:0, %0" : "=r"(base)); /* glibc's TCB points to itself */
  return base;
}

static unsigned short gs_selector(void) {
  unsigned short selector;
  __asm__ volatile("movw %%gs, %0" : "=r"(selector));
  return selector;
}

static void load_gs(unsigned short selector) {
  __asm__ volatile("movw %0, %%gs" : : "r"(selector));
}

static void tls_desc(struct user_desc* d, unsigned int entry, unsigned int base) {
  memset(d, 0, sizeof *d);
  d->entry_number = entry;
  d->base_addr = base;
  d->limit = 0xfffff;
  d->seg_32bit = 1;
  d->limit_in_pages = 1;
  d->useable = 1;
}

/* Moves this thread's %gs (glibc's TLS) to an LDT entry of its own with the
   same base. */
static void own_gs(void) {
  unsigned int base = gs_base();
  int entry = __atomic_fetch_add(&next_ldt_entry, 1, __ATOMIC_RELAXED);
  if (entry >= 512) return;
  struct user_desc d;
  tls_desc(&d, entry, base);
  if (shim_syscall(SYS_modify_ldt, 1, (long)&d, sizeof d, 0, 0, 0) != 0) return;
  load_gs((unsigned short)((entry << 3) | 7));
}

/* qemu's clone(CLONE_SETTLS) writes the new thread's TLS into the GDT entry
   the descriptor names, then gives the child the parent's %gs selector: so
   the parent must stand on that GDT entry, holding its own base, while it
   clones. Returns the selector to go back to afterwards, or 0. */
static unsigned short gs_to_gdt(void) {
  unsigned short own = gs_selector();
  if (!gdt_gs_entry || !(own & 4)) return 0;
  struct user_desc d;
  tls_desc(&d, gdt_gs_entry, gs_base());
  if (shim_syscall(SYS_set_thread_area, (long)&d, 0, 0, 0, 0, 0) != 0) return 0;
  load_gs((unsigned short)((gdt_gs_entry << 3) | 3));
  return own;
}

struct start {
  void* (*fn)(void*);
  void* arg;
  sigset_t mask;
};

static void* thread_start(void* p) {
  struct start s = *(struct start*)p;
  free(p);
  /* %gs is the GDT entry clone set to this thread's TLS; all signals are
     still blocked, so none can reload it before it moves. */
  own_gs();
  pthread_sigmask(SIG_SETMASK, &s.mask, NULL);
  return s.fn(s.arg);
}

typedef int (*pthread_create_fn)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);

int pthread_create(pthread_t* t, const pthread_attr_t* attr, void* (*fn)(void*), void* arg) {
  static pthread_create_fn real;
  if (!real) real = (pthread_create_fn)dlsym(RTLD_NEXT, "pthread_create");
  struct start* s = malloc(sizeof *s);
  if (!s) return EAGAIN;
  s->fn = fn;
  s->arg = arg;
  /* No signal between the switch to the GDT entry and the way back. */
  sigset_t all, saved;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &saved);
  s->mask = saved;
  unsigned short own = gs_to_gdt();
  int r = real(t, attr, thread_start, s);
  if (own) load_gs(own);
  if (r) free(s);
  pthread_sigmask(SIG_SETMASK, &saved, NULL);
  return r;
}

/* wine's ntdll calls set_thread_area and modify_ldt through syscall(). */
long syscall(long nr, ...) {
  va_list ap;
  va_start(ap, nr);
  long a = va_arg(ap, long), b = va_arg(ap, long), c = va_arg(ap, long);
  long d = va_arg(ap, long), e = va_arg(ap, long), f = va_arg(ap, long);
  va_end(ap);
  if (nr == SYS_set_thread_area && a && ((struct user_desc*)a)->entry_number == (unsigned int)-1) {
    errno = ENOSYS; /* no GDT entry for %fs: wine takes an LDT entry per thread */
    return -1;
  }
  return shim_syscall(nr, a, b, c, d, e, f);
}

__attribute__((constructor)) static void own_first_gs(void) {
  unsigned short selector = gs_selector();
  if (!(selector & 4)) gdt_gs_entry = selector >> 3;
  own_gs();
}
