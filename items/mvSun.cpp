// The sun.
#include "items/mvSun.h"

#include <cmath>
#include <string>

#include "core/mvConstants.h"
#include "engine/mvMain.h"
#include "render/mvVideo.h"
#include "scene/mvCulling.h"
#include "script/mvValueFactory.h"

namespace {

constexpr float PI = 3.14159265f;
constexpr float SECONDS_PER_DAY = 86400;
constexpr float DISC_DISTANCE = 0.94f;
constexpr float AXIAL_TILT = 0.4014257f; // 23 degrees

} // namespace

// The child list holds the light and m_light is a weak handle beside it, so a light that is
// deleted leaves null for update to find, not a stale pointer.
mvSun::mvSun(mvModule* owner) : mvModule(owner) {
    auto* light = new mvLight(this);
    light->attachToOwner();
    light->diffuse = {2, 2, 1.9f, 1};
    light->specular = {2, 2, 1.9f, 1};
    light->ambient = {0.2f, 0.2f, 0.3f, 1};
    m_light = mvWeak<mvLight>(light);
}

const mvMembers<mvSun>& mvSun::members() {
    using M = mvMember<mvSun>;
    static const mvMembers<mvSun> table(&mvModule::members(), {
        M::method("generateMesh", 2, [](mvSun& sun, const mvArgList& args) -> mvVariant* {
            const int32_t n = args[0]->toInt();
            const float size = args[1]->toFloat();
            sun.generateMesh(n, size);
            return nullptr;
        }),
        M::property("clock", [](mvSun& sun) { return makeVObject(sun.clock()); },
                    [](mvSun& sun, mvVariant* v) { sun.setClock(objectFromValueAs<mvClock>(v)); }),
    });
    return table;
}

mvLight* mvSun::light() const {
    return m_light.get();
}

void mvSun::removeChild(mvModule* child) {
    // A light that moves to another owner is still alive, so its weak handle would stay valid and
    // update would keep placing it; the handle is therefore dropped here.
    if (child == m_light.get()) m_light.reset();
    mvModule::removeChild(child);
}

float mvSun::dayFraction(int32_t time) {
    // The remainder is taken on the integer, before the conversion to float, so a large clock time
    // loses no seconds to rounding. 64800 gives 0.75 and -21600 gives -0.25.
    return float(time % 86400) / SECONDS_PER_DAY;
}

mvQuaternion mvSun::orientationAt(float t) {
    const mvQuaternion heading(2 * PI * t, mvVector3(0, 1, 0));
    // The term with fabs is a tent over the day: 0 at t = 0 and 1, PI/2 at 0.5. The elevation so
    // runs from about -0.384 to 1.187 radians and equals AXIAL_TILT at 0.25 and 0.75.
    const float elevation = (PI / 2) * (1 - 2 * std::fabs(0.5f - t)) - PI / 4 + AXIAL_TILT;
    const mvQuaternion tilt(elevation, mvVector3(1, 0, 0));
    return tilt * heading;
}

bool mvSun::update(float dt) {
    const mvClock* source = clock();
    // Without a clock the day stands still at 0.75, where the elevation is just the tilt.
    m_orientation = orientationAt(source ? dayFraction(source->getTime()) : 0.75f);
    if (mvLight* sunLight = light()) sunLight->position = m_orientation.rotate(DIRECTION) * LIGHT_DISTANCE;
    return mvModule::update(dt);
}

std::optional<mvMeshBuffers> mvSun::buildDisc(int32_t n, float size) {
    // Checked before anything is sized or divided by n: a negative n would turn into a huge
    // reserve.
    if (n < 1 || n > MAX_SEGMENTS) return std::nullopt;
    mvMeshBuffers mesh;
    mesh.vertices.reserve(size_t(n) + 2);
    const mvColor white(255, 255, 255, 255);
    for (int32_t i = 0; i <= n; ++i) {
        const float angle = 2 * PI * float(i) / float(n);
        const float c = std::cos(angle), s = std::sin(angle);
        // The rim lies in the plane z = 1, so scaling the model by a distance puts the disc at
        // that distance and widens its radius by the same factor.
        mesh.vertices.emplace_back(mvVector3(size * c, -size * s, 1), mvVector3(), white, c, -s);
    }
    mesh.vertices.emplace_back(mvVector3(0, 0, 1), mvVector3(), white, 0.5f, 0.5f);
    const uint32_t centre = uint32_t(n) + 1;
    mesh.indices.reserve(size_t(3) * size_t(n));
    // For n = 4 the rim is 0 to 4 and the centre 5, giving (0,1,5), (1,2,5), (2,3,5) and (3,4,5).
    for (uint32_t i = 0; i < uint32_t(n); ++i) mesh.indices.insert(mesh.indices.end(), {i, i + 1, centre});

    mvMaterial& material = mesh.material.material;
    material.texture[0] = TEXTURE;
    material.shader = SHADER;
    material.flags = MATERIAL_GLOW;
    material.ambient = material.diffuse = material.specular = BLACK;
    material.emission = mvColor(255, 255, 224, 255);
    mesh.material.shininess = 0;
    return mesh;
}

bool mvSun::generateMesh(int32_t n, float size) {
    // A sun deleted while a call still holds it makes no items.
    if (isDestroyed()) return false;
    // The count is widened first, so n + 2 cannot overflow for an n near the int32_t limit.
    if (n > MAX_SEGMENTS && !checkGeneratedVertices(int64_t{n} + 2)) return false;
    // Built before the old item is touched, so a refused count leaves the present mesh in place.
    std::optional<mvMeshBuffers> disc = buildDisc(n, size);
    if (!disc) {
        mvMain::errorMsg("Sun mesh: segment count " + std::to_string(n) + " is not in 1 to " +
                         std::to_string(MAX_SEGMENTS));
        return false;
    }
    m_axis = DIRECTION;
    m_size = size;
    // The item leaves the module's list as it goes.
    deleteVideoItem(m_meshItem);
    // Cleared before the device is asked for, as the return without a device would otherwise leave
    // a pointer to the deleted item.
    m_meshItem = nullptr;
    mvVideo* const device = video();
    if (!device) return false;
    mvMeshData mesh = disc->meshData();
    m_meshItem = device->createMeshItem(this, &mesh, 2);
    return m_meshItem != nullptr;
}

bool mvSun::prepareDraw() {
    const mvVideo* const device = video();
    if (!device) return false;
    const float viewDistance = device->viewVector.length();
    const float scale = DISC_DISTANCE * viewDistance;
    // With a view distance of 1000 and a size of 0.05, scale is 940, the radius 47, and the centre
    // lies 940 from the eye.
    const float r = m_size * scale;
    setMatrix(m_orientation.toMatrix() * mvMatrix(device->eye, mvVector3(scale, scale, scale)));
    const mvVector3 centre = matrix().transformPoint(m_axis);
    // No distance rule: the disc is always at 0.94 of the view distance.
    return isSphereVisible({device->eye, device->viewVector, device->viewSlope}, centre, r, mvDrawLimits());
}

void mvSun::deleteVideoItems() {
    mvModule::deleteVideoItems();
    // A pointer kept past the base call would reach deleteVideoItem at the next generateMesh.
    m_meshItem = nullptr;
}
