// ThreadSanitizer build only (K48_TSAN). Qt's library is not instrumented, so
// the sanitizer never sees a QMutex being locked or unlocked (both run inside
// libQt5Core) and would take every access a QMutex guards for a race. The
// programs of this build define QMutex's out-of-line members themselves: each
// calls Qt's own and tells the sanitizer of the hand-over, a release before
// the mutex is unlocked and an acquire once it is locked, keyed on the
// mutex's address. Nothing else changes: the lock is still Qt's.
#include <QMutex>

#include <dlfcn.h>
#include <sanitizer/tsan_interface.h>

namespace {

template <typename F>
F qtOwn(const char *symbol)
{
    void *f = dlsym(RTLD_NEXT, symbol);
    if (!f)
        __builtin_trap();
    return reinterpret_cast<F>(f);
}

using Lock = void (*)(QMutex *);
using TryLock = bool (*)(QMutex *, int);
using Unlock = void (*)(QMutex *);

} // namespace

void QMutex::lock() QT_MUTEX_LOCK_NOEXCEPT
{
    static const Lock own = qtOwn<Lock>("_ZN6QMutex4lockEv");
    own(this);
    __tsan_acquire(this);
}

bool QMutex::tryLock(int timeout) QT_MUTEX_LOCK_NOEXCEPT
{
    static const TryLock own = qtOwn<TryLock>("_ZN6QMutex7tryLockEi");
    const bool locked = own(this, timeout);
    if (locked)
        __tsan_acquire(this);
    return locked;
}

void QMutex::unlock() noexcept
{
    static const Unlock own = qtOwn<Unlock>("_ZN6QMutex6unlockEv");
    __tsan_release(this);
    own(this);
}
