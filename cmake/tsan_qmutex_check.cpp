// ThreadSanitizer build only: shows that the sanitizer sees QMutexes as the
// program uses them (cmake/tsan_qmutex.cpp). The tsan stage of
// scripts/test.sh runs it twice:
//   tsan_qmutex_check inversion   two QMutexes taken in opposite orders by
//                                 two threads, one after the other: the
//                                 sanitizer must report a lock-order
//                                 inversion (the threads never meet, so it
//                                 is the order alone that is reported)
//   tsan_qmutex_check clean       what QMutexes guard, taken the ways the
//                                 program takes them: no report
#include <QMutex>
#include <QMutexLocker>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

namespace {

// Runs `first` on a thread of its own to its end, then `second` likewise.
template <typename First, typename Second>
void oneAfterTheOther(First first, Second second)
{
    std::thread(first).join();
    std::thread(second).join();
}

void inversion()
{
    QMutex a, b;
    oneAfterTheOther(
        [&] {
            QMutexLocker outer(&a);
            QMutexLocker inner(&b);
        },
        [&] {
            QMutexLocker outer(&b);
            QMutexLocker inner(&a);
        });
}

// Two threads at once count under one mutex, through each way of taking it:
// without the hand-over every count would be a race.
void guardedCount()
{
    QMutex mutex;
    long count = 0;
    auto work = [&] {
        for (int i = 0; i < 1000; ++i) {
            switch (i % 3) {
            case 0: {
                QMutexLocker lock(&mutex);
                ++count;
                break;
            }
            case 1: {
                std::lock_guard<QMutex> lock(mutex);
                ++count;
                break;
            }
            default:
                if (mutex.tryLock(1000)) {
                    ++count;
                    mutex.unlock();
                }
            }
        }
    };
    std::thread one(work), two(work);
    one.join();
    two.join();
    std::printf("counted %ld\n", count);
}

// A try-lock with a time-out gives up rather than wait for ever, so it
// closes no cycle: taking b that way under a, and a under b elsewhere, is no
// inversion.
void tryLockUnderAnother()
{
    QMutex a, b;
    oneAfterTheOther(
        [&] {
            QMutexLocker outer(&a);
            if (b.tryLock(100))
                b.unlock();
        },
        [&] {
            QMutexLocker outer(&b);
            QMutexLocker inner(&a);
        });
}

// A recursive mutex taken again by its holder.
void recursive()
{
    QMutex mutex(QMutex::Recursive);
    QMutexLocker outer(&mutex);
    QMutexLocker inner(&mutex);
}

// Nests two mutexes that live in this call's frame.
void nestLocal(bool reversed)
{
    QMutex x, y;
    QMutexLocker outer(reversed ? &y : &x);
    QMutexLocker inner(reversed ? &x : &y);
}

// Called twice from one frame, the two calls' mutexes share addresses: once
// the first pair is destroyed, the second pair's order is its own.
void sameAddressesAgain()
{
    nestLocal(false);
    nestLocal(true);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 2 && std::strcmp(argv[1], "inversion") == 0) {
        inversion();
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "clean") == 0) {
        guardedCount();
        tryLockUnderAnother();
        recursive();
        sameAddressesAgain();
        return 0;
    }
    std::fprintf(stderr, "usage: %s inversion|clean\n", argv[0]);
    return 2;
}
