#pragma once

/** Counts heap allocations and mutex locks made by the calling thread while a
    RealtimeCounters::Scope lives. The test binary replaces the global operator new and
    delete and interposes pthread_mutex_lock and its relatives; calls from other threads,
    and calls outside a scope, are passed through uncounted.

    Nothing inside a scope may itself allocate or lock (no gtest assertions there): read
    the counts after the scope has ended.
*/
namespace RealtimeCounters
{
    struct Counts
    {
        long allocations = 0;
        long deallocations = 0;
        long locks = 0;
    };

    class Scope
    {
    public:
        Scope() noexcept;
        ~Scope() noexcept;

        /** What the calling thread did since the scope began. */
        Counts counts() const noexcept;

        Scope (const Scope&) = delete;
        Scope& operator= (const Scope&) = delete;
    };
}
