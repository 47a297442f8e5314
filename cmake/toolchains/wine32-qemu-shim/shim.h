/*
 * Preloaded into wine's 32-bit loader (Debian's wine 8.0) when it runs under
 * qemu-i386 (qemu-user 7.2) on an x86-64 kernel that starts no 32-bit
 * program; wine32-loader builds it from this folder's files with gcc -m32.
 * It works around three things wine trips over there:
 *
 * 1. (mappings.c) qemu-user 7.2 ignores MAP_FIXED_NOREPLACE: a hinted mmap over an address range in
 *    use does not fail with EEXIST; qemu finds another hole and returns that.
 *    Wine reserves its address space with such mmaps (halving the range down
 *    to 64 KiB on each failure) and keeps any address above 2 GiB it is
 *    handed, so its start-up would take over two minutes. Here a list of the
 *    guest's mappings (read once from /proc/self/maps, which qemu shows in
 *    guest addresses, then kept up to date through every mmap, munmap and
 *    mremap made through libc) gives the kernel's answer: such an mmap over
 *    a known mapping fails with EEXIST at once, and one that qemu puts
 *    elsewhere is unmapped and fails with EEXIST.
 *
 * 2. (thread_segments.c) qemu keeps one GDT for all guest threads, where the kernel keeps the TLS
 *    entries of the GDT per thread. glibc (%gs) and wine (%fs, when
 *    set_thread_area gives it a GDT entry) load the same GDT selector in
 *    every thread, each with its own base; under qemu the last thread to set
 *    it wins, and any other thread that reloads the segment (wine does in
 *    every signal handler, qemu on every sigreturn) then runs on another
 *    thread's TLS and TEB: hangs, and "wine client error: write: Bad file
 *    descriptor". Here every thread's %gs moves to an LDT entry of its own
 *    (the LDT is per process, as on the kernel), and wine is refused a GDT
 *    entry for %fs, so that it takes an LDT entry per thread as well.
 *
 * 3. (server_socket.c) Wine's exit is slow under emulation. A process ends by closing its
 *    socket to wineserver and then exiting; the server, on seeing the socket
 *    close, gives the process 1/64 s to be gone and then kills it. The few
 *    milliseconds of emulated code between the two can outlast that on a
 *    busy machine, and the process then ends by SIGKILL (status 137 to its
 *    Unix parent) whatever its exit code. Here that one socket is not closed
 *    by close(): the process's exit closes it, so the server's kill finds
 *    the process already exiting, with its own status.
 *
 * Limits: the LDT entries below 512 are this shim's, one per thread (wine
 * takes those from 512 up), so a thread past the 511th keeps glibc's shared
 * GDT entry; and a mapping made without going through libc (a raw system
 * call) is not in the list.
 */
#pragma once

/* A system call made directly, past this shim's own syscall() and libc's
   wrappers that the shim replaces. */
long shim_syscall(long nr, long a, long b, long c, long d, long e, long f);
