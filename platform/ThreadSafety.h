// What each lock guards, said in the types so that clang's -Wthread-safety
// checks it where the code is built: a member marked TAMA_GUARDED_BY(lock)
// read or written without that lock held does not compile. The marks are
// empty for GCC, which builds the same code unchecked.
//
// The standard library's mutexes carry no such marks, so the code's locks are
// Mutex and RecursiveMutex, held for a scope by MutexHeld, as std::mutex by
// std::lock_guard.
#pragma once

#include <mutex>

#ifdef __clang__
#define TAMA_THREAD_ANNOTATION(attribute) __attribute__((attribute))
#else
#define TAMA_THREAD_ANNOTATION(attribute)
#endif

#define TAMA_CAPABILITY(name) TAMA_THREAD_ANNOTATION(capability(name))
#define TAMA_SCOPED_CAPABILITY TAMA_THREAD_ANNOTATION(scoped_lockable)
#define TAMA_GUARDED_BY(lock) TAMA_THREAD_ANNOTATION(guarded_by(lock))
#define TAMA_REQUIRES(...) TAMA_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
#define TAMA_ACQUIRE(...) TAMA_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define TAMA_RELEASE(...) TAMA_THREAD_ANNOTATION(release_capability(__VA_ARGS__))

template <class Native>
class TAMA_CAPABILITY("mutex") BasicMutex {
public:
    void lock() TAMA_ACQUIRE() { native_.lock(); }
    void unlock() TAMA_RELEASE() { native_.unlock(); }
    Native& native() { return native_; }

private:
    Native native_;
};

using Mutex = BasicMutex<std::mutex>;
// A lock its holder may take again, as COM calls into one object re-enter it.
using RecursiveMutex = BasicMutex<std::recursive_mutex>;

template <class Native>
class TAMA_SCOPED_CAPABILITY MutexHeld {
public:
    explicit MutexHeld(BasicMutex<Native>& mutex) TAMA_ACQUIRE(mutex) : held_(mutex.native()) {}
    ~MutexHeld() TAMA_RELEASE() {}
    MutexHeld(const MutexHeld&) = delete;
    MutexHeld& operator=(const MutexHeld&) = delete;

    // For a condition variable's wait, which lets the lock go and has it
    // again before it returns.
    std::unique_lock<Native>& ForWaiting() { return held_; }

private:
    std::unique_lock<Native> held_;
};
