// Slab allocation for the small value classes (bool, int, float): arithmetic makes and frees one
// value per operation and arrays hold one per element, and a bump pointer plus a free list is
// several times cheaper than the general allocator. Script code runs on one thread.
//
// Memory given back goes on the free list for reuse by values of the same size and is never
// returned to the system, so the pool keeps the peak count of small values alive at once. Slabs
// are never freed: values may still be released by static destructors at exit. Under
// AddressSanitizer the pool is bypassed, so a use after release is still caught.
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
#ifdef MV_VALUE_POOL_BYPASSED
        return ::operator new(Size);
#else
        if (Node* node = s_free) {
            s_free = node->next;
            return node;
        }
        if (s_next == s_end)
            addSlab();
        void* memory = s_next;
        s_next += Size;
        return memory;
#endif
    }

    static void deallocate(void* memory) {
#ifdef MV_VALUE_POOL_BYPASSED
        ::operator delete(memory);
#else
        s_free = new (memory) Node{s_free};
#endif
    }

private:
    struct Node {
        Node* next;
    };
    static_assert(Size >= sizeof(Node) && Size % alignof(Node) == 0);
    static constexpr size_t slabCount = 4096;

    static void addSlab() {
        s_next = static_cast<std::byte*>(::operator new(Size * slabCount));
        s_end = s_next + Size * slabCount;
    }

    static inline Node* s_free = nullptr;
    static inline std::byte* s_next = nullptr;
    static inline std::byte* s_end = nullptr;
};

// Class-specific allocation of a final value class through its size's pool.
#define MV_POOLED_VALUE(Class)                                                                     \
    static void* operator new(size_t) { return mvValuePool<sizeof(Class)>::allocate(); }         \
    static void operator delete(void* memory) { mvValuePool<sizeof(Class)>::deallocate(memory); }
