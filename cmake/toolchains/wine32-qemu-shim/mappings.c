/* The guest's mappings, kept so that an mmap with MAP_FIXED_NOREPLACE gets
   the kernel's answer under qemu-user 7.2, which ignores the flag (see
   shim.h). */
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "shim.h"

#ifndef MAP_FIXED_NOREPLACE
#define MAP_FIXED_NOREPLACE 0x100000
#endif

#define MAX_RANGES 65536
typedef struct {
  /* Half-open, so a range ending at 0x2000 and one starting there touch without overlapping. */
  uint64_t start, end; /* [start, end) */
} range_t;
static range_t ranges[MAX_RANGES]; /* sorted, disjoint */
static int nranges;
/* Stays 0 if that file can't be opened. The list is then neither updated nor consulted, and only
   the check of the returned address in do_mmap is left. */
static int ready; /* the list was read from /proc/self/maps */

/* A spin lock: a mutex could call back into this shim, or be taken again in
   a signal handler that maps memory. */
static volatile int lock_word;
static void lock(void) {
  while (__atomic_exchange_n(&lock_word, 1, __ATOMIC_ACQUIRE))
    shim_syscall(SYS_sched_yield, 0, 0, 0, 0, 0, 0);
}
static void unlock(void) { __atomic_store_n(&lock_word, 0, __ATOMIC_RELEASE); }

/* The first range that ends after addr. */
static int first_after(uint64_t addr) {
  /* Binary search on the ends. With [10,20) and [30,40), addr 19 gives 0 and addr 20 gives 1,
     since an end is exclusive; past the last range it gives nranges. */
  int lo = 0, hi = nranges;
  while (lo < hi) {
    int mid = (lo + hi) / 2;
    if (ranges[mid].end <= addr)
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo;
}

static int overlaps(uint64_t start, uint64_t end) {
  /* One range is enough to look at: earlier ones end at or before start, and later ones begin
     further up. */
  int i = first_after(start);
  return i < nranges && ranges[i].start < end;
}

static void drop_at(int i) {
  memmove(&ranges[i], &ranges[i + 1], (nranges - i - 1) * sizeof(range_t));
  nranges--;
}

/* Splits ranges[i] around [start, end); false when the list is full (the
   range is then kept whole, which only makes the answer stricter). */
static int split_at(int i, uint64_t start, uint64_t end) {
  if (nranges >= MAX_RANGES) return 0;
  /* The tail moves up first to free slot i + 1, and the old end is copied there before it is cut.
     Splitting [1,9) around [3,5) leaves [1,3) and [5,9). */
  memmove(&ranges[i + 2], &ranges[i + 1], (nranges - i - 1) * sizeof(range_t));
  ranges[i + 1].start = end;
  ranges[i + 1].end = ranges[i].end;
  ranges[i].end = start;
  nranges++;
  return 1;
}

static void remove_range(uint64_t start, uint64_t end) {
  int i = first_after(start);
  while (i < nranges && ranges[i].start < end) {
    /* Four cases: the range sticks out on both sides, only below, only above, or not at all.
       Sticking out above ends the loop, because the next range starts beyond end. */
    range_t r = ranges[i];
    if (r.start < start && r.end > end) {
      split_at(i, start, end);
      return;
    }
    if (r.start < start) {
      ranges[i++].end = start;
    } else if (r.end > end) {
      ranges[i].start = end;
      return;
    } else {
      /* The next range slides into slot i, so i stays. */
      drop_at(i);
    }
  }
}

/* Adds [start, end), merged with the ranges it touches. */
static void add_range(uint64_t start, uint64_t end) {
  if (start >= end) return;
  /* Clearing the span first keeps the list disjoint when a mapping replaces or repeats a known
     one. */
  remove_range(start, end);
  int i = first_after(start);
  /* A left neighbour that touches is taken out and put back as part of one entry: with [1,2)
     listed, adding [2,3) stores [1,3). */
  if (i > 0 && ranges[i - 1].end == start) {
    start = ranges[i - 1].start;
    remove_range(start, end);
    i = first_after(start);
  }
  if (i < nranges && ranges[i].start == end) {
    end = ranges[i].end;
    remove_range(start, end);
    i = first_after(start);
  }
  if (nranges >= MAX_RANGES) return;
  memmove(&ranges[i + 1], &ranges[i], (nranges - i) * sizeof(range_t));
  ranges[i].start = start;
  ranges[i].end = end;
  nranges++;
}

static void load_maps(void) {
  static char buf[1 << 20];
  int fd = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  size_t len = 0;
  ssize_t n;
  /* A read may return only part of the file, so it repeats until the end, keeping one byte for the
     terminator. */
  while (len < sizeof buf - 1 && (n = read(fd, buf + len, sizeof buf - 1 - len)) > 0)
    len += (size_t)n;
  close(fd);
  buf[len] = 0;
  for (char* line = buf; line && *line;) {
    char* next = strchr(line, '\n');
    if (next) *next++ = 0;
    unsigned long long start, end;
    if (sscanf(line, "%llx-%llx", &start, &end) == 2) add_range(start, end);
    line = next;
  }
  ready = 1;
}

/* Widened before adding, so a length near 4 GiB doesn't wrap in 32 bits. 1 gives 4096, and 4096
   stays 4096. */
static uint64_t page_round(size_t len) { return ((uint64_t)len + 4095) & ~(uint64_t)4095; }

static void note_mapped(uint64_t start, uint64_t size) {
  lock();
  if (ready) add_range(start, start + size);
  unlock();
}

static void note_unmapped(uint64_t start, uint64_t size) {
  lock();
  if (ready) remove_range(start, start + size);
  unlock();
}

static int known_mapping_under(uint64_t start, uint64_t size) {
  lock();
  int known = ready && overlaps(start, start + size);
  unlock();
  return known;
}

static void* raw_mmap(void* addr, size_t len, int prot, int flags, int fd, uint64_t off) {
  /* mmap2 takes its offset in units of 4096 bytes, so one that is no multiple can't be passed on. */
  if (off & 4095) {
    errno = EINVAL;
    return MAP_FAILED;
  }
  return (void*)shim_syscall(SYS_mmap2, (long)addr, (long)len, prot, flags, fd, (long)(off >> 12));
}

static void* do_mmap(void* addr, size_t len, int prot, int flags, int fd, uint64_t off) {
  uint64_t size = page_round(len);
  int noreplace = (flags & MAP_FIXED_NOREPLACE) && !(flags & MAP_FIXED) && addr;
  if (noreplace && known_mapping_under((uintptr_t)addr, size)) {
    errno = EEXIST;
    return MAP_FAILED;
  }
  void* p = raw_mmap(addr, len, prot, flags & ~MAP_FIXED_NOREPLACE, fd, off);
  if (p == MAP_FAILED) return p;
  /* Without the flag the address is only a hint. A mapping placed elsewhere is undone here and
     never entered the list. */
  if (noreplace && p != addr) {
    shim_syscall(SYS_munmap, (long)p, (long)len, 0, 0, 0, 0);
    errno = EEXIST;
    return MAP_FAILED;
  }
  note_mapped((uintptr_t)p, size);
  return p;
}

void* mmap(void* addr, size_t len, int prot, int flags, int fd, off_t off) {
  /* Through uint32_t, so that an offset of 2 GiB or more isn't sign-extended into a huge 64-bit
     one. */
  return do_mmap(addr, len, prot, flags, fd, (uint64_t)(uint32_t)off);
}

void* mmap64(void* addr, size_t len, int prot, int flags, int fd, off64_t off) {
  return do_mmap(addr, len, prot, flags, fd, (uint64_t)off);
}

int munmap(void* addr, size_t len) {
  long r = shim_syscall(SYS_munmap, (long)addr, (long)len, 0, 0, 0, 0);
  if (r == 0) note_unmapped((uintptr_t)addr, page_round(len));
  return (int)r;
}

void* mremap(void* old, size_t old_len, size_t new_len, int flags, ...) {
  void* new_addr = NULL;
  /* The fifth argument is there only with this flag; reading it otherwise is undefined. */
  if (flags & MREMAP_FIXED) {
    va_list ap;
    va_start(ap, flags);
    new_addr = va_arg(ap, void*);
    va_end(ap);
  }
  long r =
      shim_syscall(SYS_mremap, (long)old, (long)old_len, (long)new_len, flags, (long)new_addr, 0);
  if ((void*)r != MAP_FAILED) {
    /* Old before new: when a block grows in place from one page to two, the reverse order would
       strike the first page off again. */
    note_unmapped((uintptr_t)old, page_round(old_len));
    note_mapped((uintptr_t)r, page_round(new_len));
  }
  return (void*)r;
}

__attribute__((constructor)) static void read_mappings(void) {
  lock();
  load_maps();
  unlock();
}
