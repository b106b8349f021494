// ThreadSanitizer build only (K48_TSAN). Qt's library is not instrumented, so
// the sanitizer never sees a QMutex being locked or unlocked (both run inside
// libQt5Core): it would take every access a QMutex guards for a race and
// would never see two QMutexes taken in opposite orders. The programs of
// this build define QMutex's out-of-line members themselves: each calls Qt's
// own inside the sanitizer's mutex notes (before and after a lock, a try-lock
// and an unlock, and the destruction), keyed on the mutex's address. The
// sanitizer then knows which thread holds which mutex: the hand-over from
// one holder to the next, the order in which a thread nests them (a
// lock-order inversion is reported) and a recursive mutex taken again by its
// holder. Nothing else changes: the lock is still Qt's.
//
// What reaches these members: QMutexLocker, std::lock_guard and
// std::unique_lock over a QMutex, QMutex's own lock(), tryLock(),
// try_lock(), try_lock_for() and unlock(), and the destructor of a QMutex.
// Not reached: QBasicMutex's inline lock() and unlock() (used on a
// QBasicMutex itself), and a QRecursiveMutex's construction and destruction,
// which stay inside Qt's library; the program uses neither. Construction
// needs no note: the sanitizer makes a mutex's record at its first lock.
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
using Destroy = void (*)(QMutex *);

} // namespace

void QMutex::lock() QT_MUTEX_LOCK_NOEXCEPT
{
    static const Lock own = qtOwn<Lock>("_ZN6QMutex4lockEv");
    __tsan_mutex_pre_lock(this, 0);
    own(this);
    __tsan_mutex_post_lock(this, 0, 0);
}

// A negative time-out waits as long as it takes, as lock() does; any other
// may give up, so it cannot close a wait cycle and orders no other lock.
bool QMutex::tryLock(int timeout) QT_MUTEX_LOCK_NOEXCEPT
{
    static const TryLock own = qtOwn<TryLock>("_ZN6QMutex7tryLockEi");
    const unsigned kind = timeout < 0 ? 0 : __tsan_mutex_try_lock;
    __tsan_mutex_pre_lock(this, kind);
    const bool locked = own(this, timeout);
    __tsan_mutex_post_lock(this, locked ? kind : kind | __tsan_mutex_try_lock_failed, 0);
    return locked;
}

void QMutex::unlock() noexcept
{
    static const Unlock own = qtOwn<Unlock>("_ZN6QMutex6unlockEv");
    __tsan_mutex_pre_unlock(this, 0);
    own(this);
    __tsan_mutex_post_unlock(this, 0);
}

// The sanitizer forgets the mutex, and the order it was taken in, so that
// another mutex at the same address (the same stack slot, a new object on the
// heap) starts afresh.
QMutex::~QMutex()
{
    static const Destroy own = qtOwn<Destroy>("_ZN6QMutexD2Ev");
    __tsan_mutex_destroy(this, 0);
    own(this);
}
