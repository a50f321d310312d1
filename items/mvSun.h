// mvSun: a light that follows the time of day of a game clock across the sky, and a glowing
// disc (with its flare) drawn just inside the camera's view distance in the light's direction.
#pragma once

#include <cstdint>
#include <optional>

#include "core/mvQuaternion.h"
#include "engine/mvClock.h"
#include "engine/mvModule.h"
#include "render/mvMeshBuffers.h"
#include "script/mvWeak.h"

class mvLight;

class mvSun : public mvModule {
public:
    // The largest segment count whose disc (n + 2 vertices) stays within MAX_GENERATED_VERTICES.
    static constexpr int32_t MAX_SEGMENTS = int32_t(MAX_GENERATED_VERTICES - 2);
    static constexpr float LIGHT_DISTANCE = 100000;
    // The sun's direction in its own frame: the light's, and the disc's axis once there is one.
    static constexpr mvVector3 DIRECTION{0, 0, 1};
    static constexpr const char* TEXTURE = "effects/sky/sun.dds";
    static constexpr const char* SHADER = "effects/sky/sky.shader";

    // Makes the light as the sun's child, with its sun colours.
    explicit mvSun(mvModule* owner);

    const char* className() const override { return "mvSun"; }
    static const mvMembers<mvSun>& members();
    const mvMemberTable* memberTable() const override { return &members(); }

    // Orientation for the clock's time of day; the light moves there, with or without a disc;
    // then the children.
    bool update(float dt) override;
    // Places the disc at 0.94 x the view distance facing the eye; false when it cannot be seen.
    bool prepareDraw() override;
    // Forgets the mesh item with the module's items.
    void deleteVideoItems() override;
    // The light leaving the sun's children is forgotten.
    void removeChild(mvModule* child) override;

    // Builds the disc of n segments and radius size (at distance 1) and replaces the mesh item.
    // n below 1 is reported through "errorMsg", n above MAX_SEGMENTS as a script error ("Mesh
    // too large ..."); both keep the mesh, axis and size there are and give false.
    bool generateMesh(int32_t n, float size);
    // The disc: n + 1 rim vertices (the last repeats the first), the centre, n triangles.
    static std::optional<mvMeshBuffers> buildDisc(int32_t n, float size);

    // Day fraction of a clock time in seconds: (time mod 86400) / 86400, the remainder
    // truncated, so negative times give negative fractions.
    static float dayFraction(int32_t time);
    // The sun's orientation for a day fraction: elevation about x, then heading about y.
    static mvQuaternion orientationAt(float dayFraction);

    // Null without one, or once it is gone.
    mvClock* clock() const { return m_clock.get(); }
    // Takes an mvClock only; anything else leaves none.
    void setClock(mvClock* clock) { m_clock = mvWeak<mvClock>(clock); }
    // Null once the light has left the sun or is gone.
    mvLight* light() const;
    mvVideoItem* meshItem() const { return m_meshItem; }
    const mvQuaternion& orientation() const { return m_orientation; }
    const mvVector3& axis() const { return m_axis; }
    float size() const { return m_size; }

private:
    mvVideoItem* m_meshItem = nullptr;
    mvVector3 m_axis{0, 0, 0};
    float m_size = 0;
    mvQuaternion m_orientation;
    mvWeak<mvLight> m_light;
    mvWeak<mvClock> m_clock;
};
