// mvSky: a dome around the camera, just inside its view distance, that sets the video device's
// fog to fade into a pale sky blue at that distance.
#pragma once

#include <cstdint>
#include <optional>

#include "engine/mvModule.h"
#include "render/mvMeshBuffers.h"

class mvSky : public mvModule {
public:
    // Vertices of a dome of n rings: n (4 n + 1) + 1, or INT64_MAX where that passes 2^60.
    static constexpr int64_t domeVertexCount(int64_t n) {
        return n <= (int64_t(1) << 29) ? n * (4 * n + 1) + 1 : INT64_MAX;
    }
    // The largest ring count whose dome stays within MAX_GENERATED_VERTICES.
    static constexpr int32_t MAX_RINGS = 511;
    static constexpr const char* TEXTURE = "effects/sky/sky.dds";
    static constexpr const char* SHADER = "effects/sky/sky.shader";

    explicit mvSky(mvModule* owner);

    const char* className() const override { return "mvSky"; }
    static const mvMembers<mvSky>& members();
    const mvMemberTable* memberTable() const override { return &members(); }

    // Once the sky has been drawn: fog colour (0.8, 0.9, 1, 1) from 0 to the view distance of
    // the last draw. Then the children.
    bool update(float dt) override;
    // Centres the dome on the eye with radius 0.99 x the view distance; never culls.
    bool prepareDraw() override;
    // Forgets the mesh item with the module's items.
    void deleteVideoItems() override;

    // Builds the dome of n rings and replaces the mesh item. n below 1 is reported through
    // "errorMsg", n above MAX_RINGS as a script error ("Mesh too large ..."); both keep the mesh
    // there is and give false.
    bool generateMesh(int32_t n);

    // The dome of n rings (4n segments each, the seam vertex repeated, one top vertex); empty
    // for n outside 1 to MAX_RINGS.
    static std::optional<mvMeshBuffers> buildDome(int32_t n);

    mvVideoItem* meshItem() const { return m_meshItem; }
    float viewDistance() const { return m_viewDistance; }

private:
    mvVideoItem* m_meshItem = nullptr;
    float m_viewDistance = 0;
};
