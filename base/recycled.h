#pragma once

#include <cstddef>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#define WYRMELD_RECYCLED_POISON 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define WYRMELD_RECYCLED_POISON 1
#endif
#endif
#if defined(WYRMELD_RECYCLED_POISON)
#include <sanitizer/asan_interface.h>
#endif

namespace wyrmeld {

// A class T that derives from Recycled<T> takes its memory from blocks kept
// per thread: the block of an object deleted on a thread is handed to the
// next object of the class made there. Battles make and free the same kinds
// of objects every tick (shells, their figures, explosions), so once a
// battle is warm they no longer go to the heap. Objects are constructed and
// destroyed as always; only where their bytes come from changes. A class
// derived from T, of another size, goes to the heap. Under AddressSanitizer
// a kept block is poisoned, so a use after free is still caught.
template <typename T>
class Recycled {
public:
    static void* operator new(std::size_t size)
    {
        if (void* block = Take(size))
            return block;
        return ::operator new(size);
    }
    static void* operator new(std::size_t size, const std::nothrow_t&) noexcept
    {
        if (void* block = Take(size))
            return block;
        return ::operator new(size, std::nothrow);
    }
    static void operator delete(void* block, std::size_t size) noexcept
    {
        if (block != nullptr && !Keep(block, size))
            ::operator delete(block);
    }

private:
    // At most this many blocks are kept per thread: more than a battle ever
    // has in use at once, so a burst (a hostile robot firing without end)
    // gives its memory back.
    static constexpr std::size_t kMostKept = 1024;

    struct Block {
        Block* next;
    };

    // Plain data, so that it lives as long as its thread; the reaper frees
    // the blocks when the thread ends and closes the list to later deletes
    // (objects freed by other thread-local objects' destructors).
    struct FreeList {
        Block* head;
        std::size_t count;
        bool closed;
    };
    struct Reaper {
        Reaper() = default;
        Reaper(const Reaper&) = delete;
        Reaper& operator=(const Reaper&) = delete;
        ~Reaper()
        {
            while (void* block = Take(sizeof(T)))
                ::operator delete(block);
            Blocks().closed = true;
        }
    };

    static FreeList& Blocks()
    {
        thread_local constinit FreeList blocks{nullptr, 0, false};
        return blocks;
    }

    static void* Take(std::size_t size)
    {
        FreeList& blocks = Blocks();
        if (size != sizeof(T) || blocks.head == nullptr)
            return nullptr;
        Block* block = blocks.head;
#if defined(WYRMELD_RECYCLED_POISON)
        ASAN_UNPOISON_MEMORY_REGION(block, sizeof(T));
#endif
        blocks.head = block->next;
        --blocks.count;
        return block;
    }

    static bool Keep(void* memory, std::size_t size)
    {
        static_assert(sizeof(Block) <= sizeof(T));
        FreeList& blocks = Blocks();
        if (size != sizeof(T) || blocks.closed || blocks.count == kMostKept)
            return false;
        // Made on the first block kept on this thread, destroyed when it ends.
        thread_local Reaper reaper;
        (void)reaper;
        blocks.head = ::new (memory) Block{blocks.head};
        ++blocks.count;
#if defined(WYRMELD_RECYCLED_POISON)
        ASAN_POISON_MEMORY_REGION(memory, sizeof(T));
#endif
        return true;
    }
};

}  // namespace wyrmeld
