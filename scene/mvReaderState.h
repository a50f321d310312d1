// State of the model reader: the program-wide vertex scale and reference counter, and the chain
// of files being loaded (each with its mesh storage and its fault flag), which bounds nesting
// and stops scenes that refer to themselves.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/mvVector3.h"
#include "render/mvRenderRecords.h"

// An allocator whose value-less construct leaves the element default-initialised: arrays that
// are filled right after they grow are not zeroed first.
template <class T> struct mvDefaultInitAllocator : std::allocator<T> {
    template <class U> struct rebind {
        using other = mvDefaultInitAllocator<U>;
    };
    using std::allocator<T>::allocator;
    template <class U> void construct(U* p) noexcept { ::new (static_cast<void*>(p)) U; }
    template <class U, class... Args> void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};

// One file being read by loadFromFile. Contexts are kept per nesting level for the whole run,
// so the arrays of the largest mesh read at a level are allocated once and then reused.
struct mvLoadContext {
    std::string path;
    // Set by any step that met bad data; the load reports it once at its end.
    bool invalid = false;
    // The mesh being read: aligned copies of its arrays (only their first counts are the mesh's:
    // the storage is reused without being cleared), and whether a step found it broken.
    std::vector<mvVertex> vertices;
    std::vector<uint32_t, mvDefaultInitAllocator<uint32_t>> indices;
    std::vector<mvBoneWeight> weights;
    std::vector<mvMeshMaterial> materials;
    bool meshBroken = false;
};

class mvReaderState {
public:
    // Object, split and file levels one load may nest; deeper ones are skipped and reported.
    static constexpr int32_t NESTING_LIMIT = 256;
    // "loading" fires at every this many object references since program start.
    static constexpr uint32_t LOADING_EVENT_PERIOD = 16;

    // Multiplies every vertex position read; (1, 1, 1) from program start.
    static mvVector3 vertexScale;
    // Object references read since program start.
    static uint32_t referenceCount;

    // The innermost file being read; null outside a load.
    static mvLoadContext* current();
    // Whether path is one of the files being read (a reference to it would recurse).
    static bool isLoading(const std::string& path);
    // Levels entered (files, objects, splits) over every load in progress.
    static int32_t depth() { return s_depth; }

    // The program-wide values back to their start (tests only).
    static void resetForTests();

private:
    friend class mvLoadScope;
    friend class mvNestingScope;
    static std::vector<mvLoadContext*> s_chain;
    static std::vector<std::unique_ptr<mvLoadContext>> s_contexts; // one per chain level
    static mvLoadContext& contextAtLevel(size_t level);
    static int32_t s_depth;
};

// A file joins the chain for the length of its load, with the context of its level.
class mvLoadScope {
public:
    explicit mvLoadScope(const std::string& path);
    ~mvLoadScope();
    mvLoadScope(const mvLoadScope&) = delete;
    mvLoadScope& operator=(const mvLoadScope&) = delete;

    mvLoadContext& context;
};

// One level of nesting; entered() is false past NESTING_LIMIT (the level must be skipped, and
// the current load is marked invalid).
class mvNestingScope {
public:
    mvNestingScope();
    ~mvNestingScope() { --mvReaderState::s_depth; }
    mvNestingScope(const mvNestingScope&) = delete;
    mvNestingScope& operator=(const mvNestingScope&) = delete;

    bool entered() const { return m_entered; }

private:
    bool m_entered;
};
