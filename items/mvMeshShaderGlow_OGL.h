// A glowing material: drawn after the opaque pass (inside an occlusion query when the device has
// them on), then a flare star in the material's emission colour over its centre, sized by how
// much of it the query saw, or without queries by its apparent size and its angle off the view.
#pragma once

#include <cstdint>

#include "core/mvColor.h"
#include "items/mvMeshShader_OGL.h"

class mvMeshShaderGlow_OGL : public mvMeshShader_OGL {
public:
    // A query name when the device has occlusion queries on.
    mvMeshShaderGlow_OGL(mvModule* owner, mvVideo_OGL* device, const mvMeshMaterial& material);
    ~mvMeshShaderGlow_OGL() override;
    const char* className() const override { return "mvMeshShaderGlow_OGL"; }

    // Queues in the glow list (a full list leaves it undrawn and without a flare in this pass).
    void render() override;
    // Draws the list, counting its samples when queries are on (the query is made when first
    // needed, so a switch turned on later counts too).
    void renderOcclusionQuery() override;
    // Sizes the flare; false when nothing of it is seen or it lies behind the eye.
    bool measureGlow() override;
    void renderFlare() override;
    bool canShareList() const override { return false; }

    // Flare alpha and size for a glow size.
    static uint8_t flareAlpha(float glowSize);
    static float flareSize(float glowSize);

    float glowSize = 0;
    uint32_t query = 0; // 0 until queries are on
    mvColor glowColor;

private:
    bool m_queried = false; // a query ran in this pass
};
