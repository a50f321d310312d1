// The registry of shared run lists, looked up by a hash of the signature and confirmed byte for
// byte.
#define GL_GLEXT_PROTOTYPES
#include "items/mvCompiledRun.h"

#include <GL/gl.h>

#include <cstring>
#include <unordered_map>

#include "render/mvVideo_OGL.h"

namespace {

// Runs still drawn, by signature hash. Kept for the whole program: runs that outlive the
// program's end still leave it.
std::unordered_multimap<uint64_t, mvCompiledRun*>& registry() {
    static auto* runs = new std::unordered_multimap<uint64_t, mvCompiledRun*>();
    return *runs;
}

// Eight bytes at a time, multiplied and folded.
uint64_t hashOf(const mvCompiledRun::Signature& signature) {
    uint64_t hash = signature.size();
    size_t at = 0;
    for (; at + 8 <= signature.size(); at += 8) {
        uint64_t word;
        std::memcpy(&word, signature.data() + at, 8);
        hash = (hash ^ word) * 0x9E3779B97F4A7C15ull;
        hash ^= hash >> 29;
    }
    for (; at < signature.size(); ++at) hash = (hash ^ signature[at]) * 0x100000001B3ull;
    return hash;
}

} // namespace

mvCompiledRun::mvCompiledRun(mvVideo_OGL* device, const mvShader_OGL* shader, Signature signature,
                             uint32_t displayList, const mvBoundingBox& bounds)
    : displayList(displayList), bounds(bounds), m_device(device), m_context(mvContextScope::current()), m_shader(shader),
      m_signature(std::move(signature)), m_hash(hashOf(m_signature)) {
    registry().emplace(m_hash, this);
}

mvCompiledRun::~mvCompiledRun() {
    auto [first, last] = registry().equal_range(m_hash);
    for (auto it = first; it != last; ++it) {
        if (it->second == this) {
            registry().erase(it);
            break;
        }
    }
    const mvContextScope own(m_context);
    if (own.bound()) glDeleteLists(displayList, 1);
}

std::shared_ptr<mvCompiledRun> mvCompiledRun::find(mvVideo_OGL* device, const mvShader_OGL* shader,
                                                   const Signature& signature) {
    auto [first, last] = registry().equal_range(hashOf(signature));
    for (auto it = first; it != last; ++it) {
        mvCompiledRun* run = it->second;
        if (run->m_device.get() == device && run->m_shader == shader && run->m_signature == signature)
            return run->shared_from_this();
    }
    return nullptr;
}

std::shared_ptr<mvCompiledRun> mvCompiledRun::add(mvVideo_OGL* device, const mvShader_OGL* shader, Signature signature,
                                                  uint32_t displayList, const mvBoundingBox& bounds) {
    return std::shared_ptr<mvCompiledRun>(new mvCompiledRun(device, shader, std::move(signature), displayList, bounds));
}
