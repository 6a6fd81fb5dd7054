/*
 * Counts allocations and locks made by the one thread that holds a live Scope. It replaces every
 * global operator new and delete with versions built on malloc and free, and it defines pthread
 * lock functions that count the call and then forward it to the next definition found through
 * dlsym. All hooks read the thread_local flag and counts, so other threads pass through uncounted.
 * The counts must be read on the thread that made the Scope.
 */
#include "RealtimeCounters.h"

#include <dlfcn.h>
#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>

namespace
{
    // thread_local makes each thread see its own flag and counts, so only the thread that opened a
    // scope is counted.
    thread_local bool counting = false;
    thread_local RealtimeCounters::Counts counted;

    void* allocate (std::size_t size)
    {
        if (counting)
            ++counted.allocations;

        // Zero-byte requests become one byte, so new still returns a unique non-null pointer even
        // where malloc(0) gives null.
        if (auto* p = std::malloc (size == 0 ? 1 : size))
            return p;

        throw std::bad_alloc();
    }

    void* allocateAligned (std::size_t size, std::align_val_t alignment)
    {
        if (counting)
            ++counted.allocations;

        void* p = nullptr;

        // posix_memalign needs an alignment that is a power of two and at least sizeof(void*), so
        // smaller alignments are raised to that.
        if (posix_memalign (&p, std::max ((std::size_t) alignment, sizeof (void*)), size == 0 ? 1 : size) == 0)
            return p;

        throw std::bad_alloc();
    }

    void release (void* p) noexcept
    {
        // Deleting null is not counted as a deallocation.
        if (p == nullptr)
            return;

        if (counting)
            ++counted.deallocations;

        // Memory from malloc and from posix_memalign is released the same way, which is why every
        // delete form below ends here.
        std::free (p);
    }

    /** The C library's own function of that name, looked up on first use (dlsym takes
        no lock through these symbols, so the lookup cannot recurse). */
    template <typename Function>
    Function next (std::atomic<Function>& cache, const char* name) noexcept
    {
        // If two threads look up a function at once, both store the same pointer, so the result
        // does not depend on which store comes last.
        auto function = cache.load (std::memory_order_acquire);

        if (function == nullptr)
        {
            // RTLD_NEXT skips this definition and finds the one in the library loaded after it.
            function = reinterpret_cast<Function> (dlsym (RTLD_NEXT, name));
            cache.store (function, std::memory_order_release);
        }

        return function;
    }

    using MutexFunction = int (*) (pthread_mutex_t*);
    using RwLockFunction = int (*) (pthread_rwlock_t*);

    std::atomic<MutexFunction> realMutexLock { nullptr };
    std::atomic<MutexFunction> realMutexTryLock { nullptr };
    std::atomic<RwLockFunction> realReadLock { nullptr };
    std::atomic<RwLockFunction> realWriteLock { nullptr };

    void countLock() noexcept
    {
        if (counting)
            ++counted.locks;
    }
}

namespace RealtimeCounters
{
    Scope::Scope() noexcept
    {
        // Opening a scope clears the counts that an earlier scope on this thread left behind.
        counted = {};
        counting = true;
    }

    Scope::~Scope() noexcept                { counting = false; }
    // This reads the calling thread's counts, so it must be called on the thread that opened the
    // scope.
    Counts Scope::counts() const noexcept   { return counted; }
}

//==============================================================================
void* operator new (std::size_t size)                                               { return allocate (size); }
void* operator new[] (std::size_t size)                                             { return allocate (size); }
void* operator new (std::size_t size, std::align_val_t a)                           { return allocateAligned (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a)                         { return allocateAligned (size, a); }

void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    // The throwing path is reused, and its bad_alloc becomes the null result that nothrow new
    // promises.
    try { return allocate (size); } catch (...) { return nullptr; }
}

void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocate (size); } catch (...) { return nullptr; }
}

void operator delete (void* p) noexcept                                             { release (p); }
void operator delete[] (void* p) noexcept                                           { release (p); }
void operator delete (void* p, std::size_t) noexcept                                { release (p); }
void operator delete[] (void* p, std::size_t) noexcept                              { release (p); }
void operator delete (void* p, std::align_val_t) noexcept                           { release (p); }
void operator delete[] (void* p, std::align_val_t) noexcept                         { release (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept              { release (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept            { release (p); }
void operator delete (void* p, const std::nothrow_t&) noexcept                      { release (p); }
void operator delete[] (void* p, const std::nothrow_t&) noexcept                    { release (p); }

extern "C"
{
    // Each lock is counted before the real call, so a trylock that fails is counted as well.
    int pthread_mutex_lock (pthread_mutex_t* m)     { countLock(); return next (realMutexLock, "pthread_mutex_lock") (m); }
    int pthread_mutex_trylock (pthread_mutex_t* m)  { countLock(); return next (realMutexTryLock, "pthread_mutex_trylock") (m); }
    int pthread_rwlock_rdlock (pthread_rwlock_t* l) { countLock(); return next (realReadLock, "pthread_rwlock_rdlock") (l); }
    int pthread_rwlock_wrlock (pthread_rwlock_t* l) { countLock(); return next (realWriteLock, "pthread_rwlock_wrlock") (l); }
}
