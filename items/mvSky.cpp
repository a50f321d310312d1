// The sky dome.
#include "items/mvSky.h"

#include <cmath>
#include <string>

#include "core/mvConstants.h"
#include "engine/mvMain.h"
#include "render/mvVideo.h"

namespace {

constexpr float PI = 3.14159265f;
// The dome stays just inside the view distance: a view vector of length 1000 gives a radius of
// 990.
constexpr float DOME_SCALE = 0.99f;
constexpr mvFloatColor FOG_COLOR{0.8f, 0.9f, 1.0f, 1.0f};

// Ties MAX_RINGS to the vertex limit from both sides: it must be the largest ring count that fits,
// so changing one without the other stops the build.
static_assert(mvSky::domeVertexCount(mvSky::MAX_RINGS) <= MAX_GENERATED_VERTICES &&
              mvSky::domeVertexCount(mvSky::MAX_RINGS + 1) > MAX_GENERATED_VERTICES);

} // namespace

mvSky::mvSky(mvModule* owner) : mvModule(owner) {}

const mvMembers<mvSky>& mvSky::members() {
    using M = mvMember<mvSky>;
    static const mvMembers<mvSky> table(&mvModule::members(), {
        M::method("generateMesh", 1, [](mvSky& sky, const mvArgList& args) -> mvVariant* {
            sky.generateMesh(args[0]->toInt());
            return nullptr;
        }),
    });
    return table;
}

// Builds a dome of radius 1, which prepareDraw scales. For n = 2 there are 8 segments, 2 rings of
// 9 vertices and the top, 19 in all.
std::optional<mvMeshBuffers> mvSky::buildDome(int32_t n) {
    if (n < 1 || n > MAX_RINGS) return std::nullopt;
    const int32_t segments = 4 * n;
    // The last vertex of a ring repeats the first one's place with u = 1 instead of 0, so the
    // texture closes without running backwards over the last segment.
    const int32_t ringSize = segments + 1;
    mvMeshBuffers mesh;
    mesh.vertices.reserve(size_t(n) * size_t(ringSize) + 1);
    for (int32_t i = 0; i < n; ++i) {
        const float elevation = float(i) / float(n) * (PI / 2);
        // Red and green fade from 128 towards 0 at the top: n = 4 and i = 1 give 128 - 32 = 96.
        // The product is 64-bit so that it can't overflow.
        const int32_t shade = 128 - int32_t(int64_t{128} * i / n);
        // Runs from 0.95 at the lowest ring towards the 0.05 of the top vertex.
        const float v = 0.95f - 0.9f * float(i) / float(n);
        for (int32_t k = 0; k <= segments; ++k) {
            const float azimuth = float(k) / float(segments) * (2 * PI);
            mvVector3 position(std::cos(azimuth) * std::cos(elevation), std::sin(elevation),
                               std::sin(azimuth) * std::cos(elevation));
            // The lowest ring hangs below the horizon.
            if (i == 0) position.y = -0.5f;
            mesh.vertices.emplace_back(position, mvVector3(), mvColor(shade, shade, 255, 255),
                                       float(k) / float(segments), v);
        }
    }
    const uint32_t top = uint32_t(n) * uint32_t(ringSize);
    mesh.vertices.emplace_back(mvVector3(0, 1, 0), mvVector3(), mvColor(0, 0, 255, 255), 0.0f, 0.05f);

    // Six indices for each of 4n * (n - 1) quads plus three for each of 4n cap triangles: 48 + 24
    // = 72 for n = 2.
    mesh.indices.reserve(size_t(24) * size_t(n) * size_t(n) - size_t(12) * size_t(n));
    const uint32_t h = uint32_t(ringSize);
    // With a single ring there are no bands, only the cap below.
    for (int32_t j = 0; j + 1 < n; ++j) {
        for (int32_t k = 0; k < segments; ++k) {
            const uint32_t q = uint32_t(j) * h + uint32_t(k);
            mesh.indices.insert(mesh.indices.end(), {q, q + 1, q + h, q + h, q + 1, q + h + 1});
        }
    }
    for (int32_t k = 0; k < segments; ++k) {
        const uint32_t q = uint32_t(n - 1) * h + uint32_t(k);
        mesh.indices.insert(mesh.indices.end(), {q, q + 1, top});
    }

    mvMaterial& material = mesh.material.material;
    material.texture[0] = TEXTURE;
    material.shader = SHADER;
    material.flags = 0;
    material.ambient = material.diffuse = material.specular = BLACK;
    material.emission = mvColor(32, 32, 32, 255);
    mesh.material.shininess = 0;
    return mesh;
}

bool mvSky::generateMesh(int32_t n) {
    // A sky deleted while a call still holds it makes no items.
    if (isDestroyed()) return false;
    if (n > MAX_RINGS && !checkGeneratedVertices(domeVertexCount(n))) return false;
    // Built before the old item is deleted, so a refused ring count leaves the present sky in
    // place.
    std::optional<mvMeshBuffers> dome = buildDome(n);
    if (!dome) {
        mvMain::errorMsg("Sky mesh: ring count " + std::to_string(n) + " is not in 1 to " +
                         std::to_string(MAX_RINGS));
        return false;
    }
    // The item leaves the module's list as it goes.
    deleteVideoItem(m_meshItem);
    // Cleared before the device check, whose early return would otherwise leave a pointer to the
    // deleted item.
    m_meshItem = nullptr;
    mvVideo* const device = video();
    if (!device) return false;
    mvMeshData mesh = dome->meshData();
    m_meshItem = device->createMeshItem(this, &mesh, 2);
    return m_meshItem != nullptr;
}

bool mvSky::update(float dt) {
    mvVideo* const device = video();
    // The distance comes from the last prepareDraw, so the fog follows the view of the previous
    // draw.
    if (m_viewDistance > 0 && device) {
        device->fogColor = FOG_COLOR;
        device->fogStart = 0;
        device->fogEnd = m_viewDistance;
    }
    return mvModule::update(dt);
}

bool mvSky::prepareDraw() {
    mvVideo* const device = video();
    const float distance = device ? device->viewVector.length() : 0;
    const float radius = DOME_SCALE * distance;
    // Centred on the eye, so the camera can't get nearer to the dome. Without a device the radius
    // and the stored distance are 0, and update then leaves the fog alone.
    setMatrix(mvMatrix(device ? device->eye : mvVector3(), mvVector3(radius, radius, radius)));
    m_viewDistance = distance;
    return true;
}

void mvSky::deleteVideoItems() {
    mvModule::deleteVideoItems();
    // generateMesh hands this pointer to deleteVideoItem, so it mustn't keep an item that is
    // already gone.
    m_meshItem = nullptr;
}
