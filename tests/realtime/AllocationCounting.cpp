/*
 * Every heap request passes a note function on its way to the allocator, and the note functions
 * add to the Counts that a thread-local pointer names, or do nothing while it is null.
 * CountingScope sets and clears that pointer, which is all it shares with the replaced functions.
 * The operators are built on the C allocator, so one new adds to both news and allocations, and
 * one delete to both deletes and frees. Array, sized and aligned deletes end in the plain delete,
 * which keeps each release to a single count.
 */
#include "AllocationCounting.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace
{
// The counting thread's counts; every other thread's pointer stays null. A
// plain thread_local of the program itself: reading it allocates nothing.
thread_local allocationCounting::Counts* counting = nullptr;

void noteNew() noexcept
{
    if (auto* counts = counting)
        ++counts->news;
}

void noteDelete (const void* pointer) noexcept
{
    if (auto* counts = counting; counts != nullptr && pointer != nullptr)
        ++counts->deletes;
}

void noteAllocation() noexcept
{
    if (auto* counts = counting)
        ++counts->allocations;
}

// The parameter is const volatile so that this same function can be handed to the sanitizer as its
// free hook.
void noteFree (const volatile void* pointer) noexcept
{
    if (auto* counts = counting; counts != nullptr && pointer != nullptr)
        ++counts->frees;
}

// malloc (0) may return null, which operator new would take for exhausted memory; asking for one
// byte keeps a zero-sized new valid.
std::size_t atLeastOne (std::size_t size) noexcept
{
    return size == 0 ? 1 : size;
}

void* allocateAligned (std::size_t size, std::align_val_t alignment) noexcept
{
    // posix_memalign refuses alignments below a pointer's size, so with 8-byte pointers a request
    // for 4 is raised to 8, while 64 stays 64.
    const auto align = std::max ((std::size_t) alignment, sizeof (void*));
    void* pointer = nullptr;
    return posix_memalign (&pointer, align, atLeastOne (size)) == 0 ? pointer : nullptr;
}
} // namespace

namespace allocationCounting
{
CountingScope::CountingScope (Counts& into)
    : counts (into)
{
    // Earlier counts are kept, not reset. The reference must stay valid until the scope ends, on
    // the same thread.
    counting = &counts;
}

CountingScope::~CountingScope()
{
    // The pointer goes back to null, not to an earlier value, so an inner scope's end would also
    // stop an outer one's counting.
    counting = nullptr;
}
} // namespace allocationCounting

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    #define GROWLSMITH_SANITIZED_HEAP 1
#elif defined(__has_feature)
    #if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
        // This test is nested because a compiler without __has_feature could not parse it in the
        // #elif above.
        #define GROWLSMITH_SANITIZED_HEAP 1
    #endif
#endif

#if GROWLSMITH_SANITIZED_HEAP
// The sanitizer's allocator calls these for every allocation and release.
extern "C" int __sanitizer_install_malloc_and_free_hooks (void (*onMalloc) (const volatile void*, std::size_t), void (*onFree) (const volatile void*));

namespace
{
void onMalloc (const volatile void*, std::size_t) noexcept
{
    noteAllocation();
}

[[maybe_unused]] const auto hooksInstalled = __sanitizer_install_malloc_and_free_hooks (onMalloc, noteFree);
} // namespace
#else
// glibc's allocator under its own names: the C allocator's entry points are
// replaced for the whole program and passed on to these.
extern "C"
{
    // Calling malloc inside its own replacement would recurse without end; these names reach the
    // allocator past the counting.
    void* __libc_malloc (std::size_t size);
    void* __libc_calloc (std::size_t count, std::size_t size);
    void* __libc_realloc (void* pointer, std::size_t size);
    void* __libc_memalign (std::size_t alignment, std::size_t size);
    void __libc_free (void* pointer);

    void* malloc (std::size_t size) noexcept
    {
        noteAllocation();
        return __libc_malloc (size);
    }

    void* calloc (std::size_t count, std::size_t size) noexcept
    {
        noteAllocation();
        return __libc_calloc (count, size);
    }

    void* realloc (void* pointer, std::size_t size) noexcept
    {
        // One allocation is counted whether the block grows in place or moves; the old block's
        // release inside glibc does not appear in frees.
        noteAllocation();
        return __libc_realloc (pointer, size);
    }

    void* memalign (std::size_t alignment, std::size_t size) noexcept
    {
        noteAllocation();
        return __libc_memalign (alignment, size);
    }

    void* aligned_alloc (std::size_t alignment, std::size_t size) noexcept
    {
        noteAllocation();
        return __libc_memalign (alignment, size);
    }

    int posix_memalign (void** result, std::size_t alignment, std::size_t size) noexcept
    {
        // A power of two shares no bit with the number below it: 64 & 63 is 0, but 48 & 47 is 32
        // and is refused. A refused request is not counted and leaves *result untouched.
        if (alignment < sizeof (void*) || (alignment & (alignment - 1)) != 0)
            return EINVAL;

        noteAllocation();
        *result = __libc_memalign (alignment, size);
        return *result != nullptr ? 0 : ENOMEM;
    }

    void free (void* pointer) noexcept
    {
        noteFree (pointer);
        __libc_free (pointer);
    }
}
#endif

// ---- operator new and delete, every form, through the C allocator.

void* operator new (std::size_t size)
{
    // Noted before the attempt, so a request that ends in bad_alloc counts too.
    noteNew();

    if (auto* pointer = std::malloc (atLeastOne (size)))
        return pointer;

    throw std::bad_alloc();
}

void* operator new[] (std::size_t size)
{
    return operator new (size);
}

void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    noteNew();
    return std::malloc (atLeastOne (size));
}

void* operator new[] (std::size_t size, const std::nothrow_t& tag) noexcept
{
    return operator new (size, tag);
}

void* operator new (std::size_t size, std::align_val_t alignment)
{
    noteNew();

    if (auto* pointer = allocateAligned (size, alignment))
        return pointer;

    throw std::bad_alloc();
}

void* operator new[] (std::size_t size, std::align_val_t alignment)
{
    return operator new (size, alignment);
}

void* operator new (std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    noteNew();
    return allocateAligned (size, alignment);
}

void* operator new[] (std::size_t size, std::align_val_t alignment, const std::nothrow_t& tag) noexcept
{
    return operator new (size, alignment, tag);
}

void operator delete (void* pointer) noexcept
{
    noteDelete (pointer);
    std::free (pointer);
}

void operator delete[] (void* pointer) noexcept
{
    operator delete (pointer);
}

void operator delete (void* pointer, std::size_t) noexcept
{
    operator delete (pointer);
}

void operator delete[] (void* pointer, std::size_t) noexcept
{
    operator delete (pointer);
}

void operator delete (void* pointer, const std::nothrow_t&) noexcept
{
    operator delete (pointer);
}

void operator delete[] (void* pointer, const std::nothrow_t&) noexcept
{
    operator delete (pointer);
}

// The alignment can be ignored, since free releases posix_memalign's blocks like any others.
void operator delete (void* pointer, std::align_val_t) noexcept
{
    operator delete (pointer);
}

void operator delete[] (void* pointer, std::align_val_t) noexcept
{
    operator delete (pointer);
}

void operator delete (void* pointer, std::size_t, std::align_val_t) noexcept
{
    operator delete (pointer);
}

void operator delete[] (void* pointer, std::size_t, std::align_val_t) noexcept
{
    operator delete (pointer);
}

void operator delete (void* pointer, std::align_val_t, const std::nothrow_t&) noexcept
{
    operator delete (pointer);
}

void operator delete[] (void* pointer, std::align_val_t, const std::nothrow_t&) noexcept
{
    operator delete (pointer);
}
