// Under ThreadSanitizer only: lets a test program start other programs
// (QProcess) without losing track of its own threads.
//
// Qt starts a program with glibc's clone(CLONE_VM | CLONE_VFORK): the child
// runs in the parent's memory until it execs. ThreadSanitizer intercepts
// clone and, inside that child, does its after-fork bookkeeping for a
// threaded process: from then on it ignores every lock and unlock of the
// calling thread. As the child shares the parent's memory, that bookkeeping
// lands on the parent's thread, which goes on with every later mutex unseen,
// so each access it guards by a lock is reported as a race. A child that
// shares memory only execs, so it gets the C library's clone as it is;
// every other clone still goes through ThreadSanitizer.
#if defined(__SANITIZE_THREAD__)

#include <cstdarg>
#include <dlfcn.h>
#include <sched.h>
#include <sys/types.h>

namespace {
using CloneFn = int (*)(int (*)(void*), void*, int, void*, ...);

CloneFn libcClone() {
    static const CloneFn fn = [] {
        void* libc = dlopen("libc.so.6", RTLD_LAZY | RTLD_NOLOAD);
        return libc ? reinterpret_cast<CloneFn>(dlsym(libc, "clone")) : nullptr;
    }();
    return fn;
}

CloneFn sanitizerClone() {
    static const CloneFn fn = reinterpret_cast<CloneFn>(dlsym(RTLD_NEXT, "clone"));
    return fn;
}
} // namespace

extern "C" int clone(int (*fn)(void*), void* stack, int flags, void* arg, ...) {
    va_list rest;
    va_start(rest, arg);
    auto* parentTid = va_arg(rest, pid_t*);
    void* tls = va_arg(rest, void*);
    auto* childTid = va_arg(rest, pid_t*);
    va_end(rest);
    const bool sharesMemory = (flags & CLONE_VM) && !(flags & CLONE_THREAD);
    CloneFn real = sharesMemory && libcClone() ? libcClone() : sanitizerClone();
    return real(fn, stack, flags, arg, parentTid, tls, childTid);
}

#endif
