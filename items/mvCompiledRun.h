// Display lists of plain mesh runs shared between mesh items: every item of a device whose run
// compiles to the same GL commands (same shader, material state, textures, vertices and indices)
// calls one list, so objects that carry the same loaded or generated mesh compile it once.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/mvVector3.h"
#include "platform/mvPlatformWindow.h"
#include "script/mvWeak.h"

class mvShader_OGL;
class mvVideo_OGL;

class mvCompiledRun : public std::enable_shared_from_this<mvCompiledRun> {
public:
    // What a run compiles from, byte for byte; runs with equal signatures draw the same.
    using Signature = std::vector<uint8_t>;

    // The run that an item of device compiled with this shader and signature and that is still
    // drawn, or null.
    static std::shared_ptr<mvCompiledRun> find(mvVideo_OGL* device, const mvShader_OGL* shader,
                                               const Signature& signature);
    // Takes over a compiled list with the box of its vertices. Its textures need no reference of
    // their own: every item that draws the list holds references on the same textures.
    static std::shared_ptr<mvCompiledRun> add(mvVideo_OGL* device, const mvShader_OGL* shader, Signature signature,
                                              uint32_t displayList, const mvBoundingBox& bounds);
    // Deletes the list in the context it was made in, while that lives.
    ~mvCompiledRun();
    mvCompiledRun(const mvCompiledRun&) = delete;
    mvCompiledRun& operator=(const mvCompiledRun&) = delete;

    const uint32_t displayList;
    const mvBoundingBox bounds;

private:
    mvCompiledRun(mvVideo_OGL* device, const mvShader_OGL* shader, Signature signature, uint32_t displayList,
                  const mvBoundingBox& bounds);

    mvWeak<mvVideo_OGL> m_device;
    mvContextId m_context; // current when the list was taken over, as it was when compiled
    const mvShader_OGL* m_shader;
    Signature m_signature;
    uint64_t m_hash;
};
