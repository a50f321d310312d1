// Free lists for the small value classes (bool, int, float): arithmetic makes and frees one
// value per operation, and a free list is several times cheaper than the general allocator.
// Script code runs on one thread. Under AddressSanitizer the lists are bypassed, so a use
// after release is still caught.
#pragma once

#include <cstddef>
#include <new>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MV_VALUE_POOL_BYPASSED 1
#endif
#endif

template <size_t Size> class mvValuePool {
public:
    static void* allocate() {
#ifndef MV_VALUE_POOL_BYPASSED
        if (Node* node = s_free) {
            s_free = node->next;
            --s_freeCount;
            return node;
        }
#endif
        return ::operator new(Size);
    }

    static void deallocate(void* memory) {
#ifndef MV_VALUE_POOL_BYPASSED
        if (s_freeCount < maxFree) {
            s_free = new (memory) Node{s_free};
            ++s_freeCount;
            return;
        }
#endif
        ::operator delete(memory);
    }

private:
    struct Node {
        Node* next;
    };
    static_assert(Size >= sizeof(Node));
    // Enough for the temporaries of any expression; more goes back to the allocator.
    static constexpr size_t maxFree = 4096;
    static inline Node* s_free = nullptr;
    static inline size_t s_freeCount = 0;
};

// Class-specific allocation of a final value class through its size's free list.
#define MV_POOLED_VALUE(Class)                                                                     \
    static void* operator new(size_t) { return mvValuePool<sizeof(Class)>::allocate(); }         \
    static void operator delete(void* memory) { mvValuePool<sizeof(Class)>::deallocate(memory); }
