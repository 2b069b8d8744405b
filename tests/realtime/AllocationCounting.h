#pragma once

/** Counts the heap's use by one thread while it asks: every operator new
    and delete (replaced here for the whole program), and every malloc,
    calloc, realloc, aligned allocation and free beneath them and beside
    them, as JUCE's HeapBlock and C libraries call them. Without sanitizers
    the C allocator's entry points are replaced and passed on to glibc's own;
    under AddressSanitizer or ThreadSanitizer, which own those entry points,
    the sanitizer's allocator hooks count instead. */
namespace allocationCounting
{
struct Counts
{
    long news = 0; // operator new, any form
    long deletes = 0; // operator delete of anything but nullptr
    long allocations = 0; // malloc and the rest, whoever calls them
    long frees = 0; // free of anything but nullptr

    long total() const { return news + deletes + allocations + frees; }
};

/** Counts this thread's use of the heap from construction to destruction,
    adding to `into`. Scopes do not nest. */
class CountingScope
{
public:
    explicit CountingScope (Counts& into);
    ~CountingScope();

    CountingScope (const CountingScope&) = delete;
    CountingScope& operator= (const CountingScope&) = delete;

private:
    Counts& counts;
};
} // namespace allocationCounting
