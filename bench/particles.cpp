// Particle emitters in steady state (as many particles emitted as retired each frame), 10,000
// and 100,000 live: a frame is the emitter's update, its prepareDraw and the points draw of the
// video device under the GL driver, against a bare loop over a plain array of particles doing the
// same arithmetic (the same random launch, motion, retirement, colours and sizes) and the same GL
// calls. The counter "ratio" is engine time over bare time, "particles/ms" the engine's rate;
// "sorted" sorts far to near in both.
#define GL_GLEXT_PROTOTYPES
#include <benchmark/benchmark.h>

#include "mvBenchStage.h"
#include "mvSideBySide.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glu.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "core/mvRandom.h"
#include "items/mvParticleEmitter.h"
#include "platform/mvSystem.h"
#include "render/mvFlyingCamera.h"
#include "render/mvVideo_OGL.h"
#include "render/mvViewport.h"

namespace {

constexpr int32_t WIDTH = 640, HEIGHT = 480;
constexpr float STEP = 0.01f;
constexpr int32_t LIFE_FRAMES = 100; // each particle lives 1 s: 1/100 of them retire each frame
constexpr float LIFE = STEP * LIFE_FRAMES;
const mvVector3 EMITTER_AT{0, -5, -60};
const mvVector3 GRAVITY{0, -9.81f, 0};
constexpr float AIR_RESIST = 0.1f;

float randomFraction() {
    return float(mvRand()) / float(MV_RAND_MAX);
}

// The emitter's settings, shared by both loops.
struct Settings {
    mvVector3 direction{0, 1, 0};
    float minSpeed = 3, maxSpeed = 10, minAngle = 0, maxAngle = 0.5f;
    mvColorRange range{mvColor(255, 200, 64, 255), mvColor(255, 64, 0, 0)};
    mvColor color{255, 255, 255, 255};
    float scaleFactor = 0.5f, scaleStart = 0.2f, scaleEnd = 0.8f;
};

struct PlainParticle {
    mvVector3 position, velocity;
    float life, age;
    mvColorRange range;
    float key;
};

class ParticleScene {
public:
    ParticleScene() {
        configureHeap();
        m_stage.emplace(WIDTH, HEIGHT);
        m_video = m_stage->video;
        if (!m_video) return;
        mvModule* root = m_stage->root;
        m_video->pointSprites = 1;
        auto* viewport = new mvViewPort(m_video);
        viewport->attachToOwner();
        viewport->setVisible(true);
        viewport->width = WIDTH;
        viewport->height = HEIGHT;
        m_scene = new mvModule(root);
        m_scene->attachToOwner();
        m_scene->setVisible(true);
        auto* camera = new mvFlyingCamera(root);
        camera->attachToOwner();
        viewport->setModule(m_scene);
        viewport->setCamera(camera);
        m_video->init();
    }
    bool ready() const { return m_video != nullptr; }

    // A fresh emitter and plain array, both filled to steady state with count live particles.
    void start(int32_t count, bool sorted) {
        if (m_emitter) m_emitter->destroyAndRelease();
        m_emitter = new mvParticleEmitter(m_scene);
        m_emitter->attachToOwner();
        m_emitter->setVisible(true);
        m_emitter->setPosition(EMITTER_AT);
        m_emitter->minLife = m_emitter->maxLife = LIFE;
        m_emitter->colorRanges = {m_settings.range};
        m_emitter->scaleFactor = m_settings.scaleFactor;
        m_emitter->scaleStart = m_settings.scaleStart;
        m_emitter->scaleEnd = m_settings.scaleEnd;
        m_emitter->sortParticles = sorted;
        m_emitter->maxDistance = 1000;
        m_plain.clear();
        m_points.assign(size_t(count) + 64, mvPoint({0, 0, 0}, mvColor(), 0));
        m_sorted = sorted;
        m_perFrame = count / LIFE_FRAMES;
        for (int32_t i = 0; i < LIFE_FRAMES; ++i) {
            engineFrame(false);
            bareFrame(false);
        }
    }

    void engineFrame(bool draw = true) {
        clear();
        m_emitter->instantEmit(m_perFrame);
        m_scene->update(STEP);
        if (draw) {
            m_video->update(STEP);
            glFinish();
        }
    }

    // What the emitter and the device do for these settings, written out over a plain array.
    void bareFrame(bool draw = true) {
        clear();
        for (int32_t i = 0; i < m_perFrame; ++i) m_plain.push_back(launch());
        float largest = 0;
        size_t kept = 0;
        for (PlainParticle& p : m_plain) {
            p.age += STEP;
            if (p.age >= p.life) continue;
            p.position += p.velocity * STEP;
            p.velocity += (GRAVITY - p.velocity * AIR_RESIST) * STEP;
            largest = std::max(largest, p.position.distanceSquared(EMITTER_AT));
            m_plain[kept++] = p;
        }
        m_plain.resize(kept);
        benchmark::DoNotOptimize(std::sqrt(largest));
        if (!draw) return;
        if (m_sorted) {
            for (PlainParticle& p : m_plain) p.key = p.position.lengthSquared();
            std::stable_sort(m_plain.begin(), m_plain.end(),
                             [](const PlainParticle& a, const PlainParticle& b) { return a.key > b.key; });
        }
        for (size_t i = 0; i < m_plain.size(); ++i) {
            const PlainParticle& p = m_plain[i];
            m_points[i].position = p.position;
            m_points[i].color = p.range.at(p.age / p.life) * m_settings.color;
            m_points[i].size = sizeFactor(p.age);
        }
        drawBare(int32_t(m_plain.size()));
    }

    size_t engineCount() const { return m_emitter->particles().size(); }

private:
    // The draws and the arithmetic of the emitter's newParticle: speed, tilt, roll, life, range.
    PlainParticle launch() {
        const Settings& e = m_settings;
        PlainParticle p;
        p.position = EMITTER_AT;
        const float r0 = randomFraction();
        const float speed = (1 - r0) * e.minSpeed + r0 * e.maxSpeed;
        const float r1 = randomFraction();
        const float tilt = (1 - r1) * e.minAngle + r1 * e.maxAngle;
        const float roll = randomFraction() * 6.28319f;
        const mvVector3 across = e.direction.cross({0, 0, 1});
        const mvQuaternion turn = mvQuaternion(tilt, across) * mvQuaternion(roll, e.direction);
        const mvVector3 d = m_ownerMatrix.transformDirection(mvQuaternion().rotate(turn.rotate(e.direction)));
        p.velocity = d * speed;
        const float r3 = randomFraction();
        p.life = (1 - r3) * LIFE + r3 * LIFE;
        p.age = 0;
        p.range = e.range * e.color;
        benchmark::DoNotOptimize(mvRand()); // the range index
        p.key = 0;
        return p;
    }

    float sizeFactor(float age) const {
        if (age <= m_settings.scaleStart) return 1;
        return 1 + m_settings.scaleFactor * (std::min(age, m_settings.scaleEnd) - m_settings.scaleStart);
    }

    // The 3D pass's set-up and the points item's draw: point sprites in runs of one size.
    void drawBare(int32_t count) {
        glViewport(0, 0, WIDTH, HEIGHT);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        gluPerspective(60, double(WIDTH) / HEIGHT, 0.1, 100);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        gluLookAt(0, 0, 0, 0, 0, -1, 0, 1, 0);
        glEnable(GL_POINT_SPRITE_ARB);
        glTexEnvi(GL_POINT_SPRITE_ARB, GL_COORD_REPLACE_ARB, GL_TRUE);
        const float attenuation[3] = {0.5f, 0.25f, 0.25f};
        glPointParameterfv(GL_POINT_DISTANCE_ATTENUATION, attenuation);
        glEnable(GL_LIGHTING);
        glEnable(GL_DEPTH_TEST);
        glDepthMask(GL_FALSE);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glEnable(GL_ALPHA_TEST);
        glAlphaFunc(GL_GREATER, 0.001f);
        glDisable(GL_TEXTURE_2D);
        glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
        glEnable(GL_COLOR_MATERIAL);
        const float scale = float(HEIGHT) / (2 * std::tan(30 * 3.14159265f / 180));
        mvDynamicPointsRuns(count, scale);
        glDisable(GL_COLOR_MATERIAL);
        glDisable(GL_BLEND);
        glDisable(GL_ALPHA_TEST);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_LIGHTING);
        glFinish();
    }

    void mvDynamicPointsRuns(int32_t count, float scale) const {
        int32_t first = 0;
        for (int32_t i = 1; i <= count; ++i) {
            if (i < count && m_points[size_t(i)].size == m_points[size_t(first)].size) continue;
            glPointSize(scale * m_points[size_t(first)].size);
            glBegin(GL_POINTS);
            for (int32_t k = first; k < i; ++k) {
                const mvPoint& point = m_points[size_t(k)];
                glColor4ub(point.color.r, point.color.g, point.color.b, point.color.a);
                glVertex3f(point.position.x, point.position.y, point.position.z);
            }
            glEnd();
            first = i;
        }
    }

    static void clear() {
        glDepthMask(GL_TRUE);
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }

    std::optional<mvBenchStage> m_stage;
    mvModule* m_scene = nullptr;
    mvVideo_OGL* m_video = nullptr;
    mvParticleEmitter* m_emitter = nullptr;
    Settings m_settings;
    mvMatrix m_ownerMatrix;
    std::vector<PlainParticle> m_plain;
    std::vector<mvPoint> m_points;
    int32_t m_perFrame = 0;
    bool m_sorted = false;
};

ParticleScene& particleScene() {
    static ParticleScene scene;
    return scene;
}

// Engine and bare frames alternately, args: live particles, sorted (0 or 1).
void BM_ParticleFrame(benchmark::State& state) {
    ParticleScene& scene = particleScene();
    if (!scene.ready()) return state.SkipWithError("no GL window");
    const int32_t count = int32_t(state.range(0));
    scene.start(count, state.range(1) != 0);
    const mvSideBySideTimes times = runSideBySide(state, scene);
    const double engine = times.engine, bare = times.bare;
    const double frames = double(state.iterations());
    state.counters["live"] = double(scene.engineCount());
    state.counters["engine_ms"] = engine / frames * 1000;
    state.counters["bare_ms"] = bare / frames * 1000;
    state.counters["particles/ms"] = engine > 0 ? double(count) * frames / (engine * 1000) : 0;
    state.counters["ratio"] = bare > 0 ? engine / bare : 0;
}
BENCHMARK(BM_ParticleFrame)
    ->ArgNames({"live", "sorted"})
    ->Args({10000, 0})
    ->Args({100000, 0})
    ->Args({10000, 1})
    ->Args({100000, 1})
    ->MinTime(3) // the first frames after a start are slower; enough frames to even them out
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
