// Slab allocation for the small value classes (bool, int, float): arithmetic makes and frees one
// value per operation and arrays hold one per element, and a bump pointer plus a free list is
// several times cheaper than the general allocator. Script code runs on one thread.
#pragma once

#include <cstddef>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#define MV_VALUE_POOL_BYPASSED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MV_VALUE_POOL_BYPASSED 1
#endif
#endif

// Blocks of Size bytes cut from slabs of `slabBlocks` blocks (one of them links the slabs). A
// block given back goes on a free list for the next allocation; nothing is returned to the
// system, so the allocator keeps the peak count of blocks in use at once. Slabs are never
// freed: blocks may still be given back by static destructors at exit. Constant-initialised
// and trivially destructible, so it works before and after the program's own static objects.
template <size_t Size> class mvSlabAllocator {
public:
    static constexpr size_t slabBlocks = 4096;

    void* allocate() {
        if (Node* node = m_free) {
            m_free = node->next;
            return node;
        }
        if (m_next == m_end)
            addSlab();
        void* memory = m_next;
        m_next += Size;
        return memory;
    }

    void deallocate(void* memory) { m_free = new (memory) Node{m_free}; }

private:
    struct Node {
        Node* next;
    };
    static_assert(Size >= sizeof(Node) && Size % alignof(Node) == 0);

    // The first block of a slab links to the slab before it, so every slab stays reachable.
    void addSlab() {
        auto* slab = static_cast<std::byte*>(::operator new(Size * slabBlocks));
        m_slabs = new (slab) Node{m_slabs};
        m_next = slab + Size;
        m_end = slab + Size * slabBlocks;
    }

    Node* m_slabs = nullptr;
    Node* m_free = nullptr;
    std::byte* m_next = nullptr;
    std::byte* m_end = nullptr;
};

// The allocator of the value classes of one size. Under AddressSanitizer it is bypassed, so a
// use after release is still caught.
template <size_t Size> class mvValuePool {
public:
    static void* allocate() {
#ifdef MV_VALUE_POOL_BYPASSED
        return ::operator new(Size);
#else
        return s_slabs.allocate();
#endif
    }

    static void deallocate(void* memory) {
#ifdef MV_VALUE_POOL_BYPASSED
        ::operator delete(memory);
#else
        s_slabs.deallocate(memory);
#endif
    }

private:
    static inline mvSlabAllocator<Size> s_slabs;
};

// Class-specific allocation of a final value class through its size's pool.
#define MV_POOLED_VALUE(Class)                                                                     \
    static void* operator new(size_t) { return mvValuePool<sizeof(Class)>::allocate(); }         \
    static void operator delete(void* memory) { mvValuePool<sizeof(Class)>::deallocate(memory); }
