// The tracer control: projection, placement, rotation or scale, and the distance fade.
#include "gui/mvTracerCtrl.h"

#include <cmath>

#include "core/mvMathUtil.h"
#include "core/mvMatrix.h"
#include "render/mvCamera.h"
#include "render/mvViewport.h"
#include "script/mvValueFactory.h"

namespace {

// p through the screen matrix with the division by w; false when w is 0 or the result is not
// finite (the point has no place on the screen).
bool project(const mvMatrix& m, const mvVector3& p, mvVector3& out) {
    // Row-vector product, with the translation in m[12] to m[14]. Finite float inputs cannot
    // overflow these double sums, so a result too large for float appears only in the narrowing
    // after the division.
    const double x = double(p.x) * m.m[0] + double(p.y) * m.m[4] + double(p.z) * m.m[8] + m.m[12];
    const double y = double(p.x) * m.m[1] + double(p.y) * m.m[5] + double(p.z) * m.m[9] + m.m[13];
    const double z = double(p.x) * m.m[2] + double(p.y) * m.m[6] + double(p.z) * m.m[10] + m.m[14];
    const double w = double(p.x) * m.m[3] + double(p.y) * m.m[7] + double(p.z) * m.m[11] + m.m[15];
    if (w == 0) return false;
    // Written before the finiteness test, so after a false return out may hold unusable values.
    out = mvVector3(float(x / w), float(y / w), float(z / w));
    return std::isfinite(out.x) && std::isfinite(out.y) && std::isfinite(out.z);
}

mvVector3 vectorArgs(const mvArgList& a) {
    return mvVector3(floatArg(a, 0), floatArg(a, 1), floatArg(a, 2));
}

} // namespace

const mvMembers<mvTracerCtrl>& mvTracerCtrl::members() {
    using M = mvMember<mvTracerCtrl>;
    // Built once, on the first call, and linked to mvControl's table.
    static const mvMembers<mvTracerCtrl> table(&mvControl::members(), {
        M::method("setTargetPosition", 3, [](mvTracerCtrl& t, const mvArgList& a) -> mvVariant* {
            t.targetPosition = vectorArgs(a);
            return nullptr;
        }),
        M::method("setTargetUp", 3, [](mvTracerCtrl& t, const mvArgList& a) -> mvVariant* {
            t.targetUp = vectorArgs(a);
            return nullptr;
        }),
        M::method("enableFade", 4, [](mvTracerCtrl& t, const mvArgList& a) -> mvVariant* {
            t.enableFade(floatArg(a, 0), floatArg(a, 1), floatArg(a, 2), floatArg(a, 3));
            return nullptr;
        }),
        M::property("targetViewport", [](mvTracerCtrl& t) { return makeVObject(t.targetViewport()); },
                    [](mvTracerCtrl& t, mvVariant* v) { t.setTargetViewport(objectFromValueAs<mvViewPort>(v)); }),
        M::property("targetModule", [](mvTracerCtrl& t) { return makeVObject(t.targetModule()); },
                    [](mvTracerCtrl& t, mvVariant* v) { t.setTargetModule(objectFromValueAs<mvModule>(v)); }),
        M::property("rotate", [](mvTracerCtrl& t) { return makeVBool(t.rotate != 0); },
                    [](mvTracerCtrl& t, mvVariant* v) { t.rotate = v->toBool(); }),
        M::property("scale", [](mvTracerCtrl& t) { return makeVBool(t.scale != 0); },
                    [](mvTracerCtrl& t, mvVariant* v) { t.scale = v->toBool(); }),
    });
    return table;
}

mvViewPort* mvTracerCtrl::targetViewport() const {
    return m_targetViewport.get();
}

void mvTracerCtrl::setTargetViewport(mvViewPort* viewport) {
    m_targetViewport = mvWeak<mvViewPort>(viewport);
}

void mvTracerCtrl::enableFade(float d0, float d1, float d2, float d3) {
    // The distances are stored unchecked; fadeVisibility relies on d0 <= d1 <= d2 <= d3.
    fade = true;
    fadeDistances = {d0, d1, d2, d3};
}

float mvTracerCtrl::fadeVisibility(float g) const {
    const auto [d0, d1, d2, d3] = fadeDistances;
    // These outer tests come first, so equal neighbours never divide by zero: with d0 == d1, no g
    // gets past here and is still below d1. With 0, 100, 10000, 11000, a distance of 25 gives 1 -
    // 75/100 = 0.25, 500 gives 1, and 10750 gives 1 - 750/1000 = 0.25.
    if (g <= d0 || g >= d3) return 0;
    if (g < d1) return 1 - (d1 - g) / (d1 - d0);
    if (g > d2) return 1 - (g - d2) / (d3 - d2);
    return 1;
}

bool mvTracerCtrl::prepareDraw() {
    mvViewPort* viewport = targetViewport();
    if (!isVisible() || !viewport) return true;
    const mvModule* module = targetModule();
    const mvMatrix m = module ? module->matrix() : mvMatrix();
    const mvVector3 world = m.transformPoint(targetPosition);
    const mvCamera* camera = viewport->camera();
    if (camera) {
        const mvVector3 eye = camera->getPosition();
        const mvVector3 view = camera->getLookAt() - eye;
        // Only the sign matters, so view needs no normalising. With the eye at the origin looking
        // at (0, 0, 10), a target at (3, 0, -2) gives -20 and is not drawn. Without this test, the
        // division by a negative w could mirror such a point onto the screen.
        if (view.dot(world - eye) < 0) return false;
    }
    // The fade needs no projection: a target at the eye, which has none, is hidden too.
    if (fade && camera) setVisibility(fadeVisibility(world.distance(camera->getPosition())));
    const mvMatrix& screen = viewport->matrix();
    mvVector3 p;
    // A point without a place on the screen keeps the last layout for this frame.
    if (!project(screen, world, p)) return true;
    mvVector3 upPoint;
    // Up is projected as a second point, because perspective makes its screen direction depend on
    // where the target stands. Both projections must succeed before the layout is touched.
    if (rotate && !project(screen, m.transformPoint(targetPosition + targetUp), upPoint)) return true;

    setPosition(p.x - 0.5f * width, p.y - 0.5f * height);
    if (rotate) {
        const mvVector3 u = upPoint - p;
        const float angle = angleOf(u.y, u.x);
        // Moves p to the origin, turns, then moves back, so the target's screen point stays fixed.
        // Rotation wins when scale is set too.
        setMatrix(mvMatrix(-p) * mvMatrix(angle, mvVector3(0, 0, 1)) * mvMatrix(p));
    } else if (scale && camera) {
        float distance = world.distance(camera->getPosition());
        // A target exactly at the eye would divide by zero below; it is drawn at scale 1 instead.
        // Otherwise distance 4 gives a quarter of the size, and 0.5 doubles it.
        if (distance == 0) distance = 1;
        setMatrix(mvMatrix(-p) * mvMatrix(1 / distance) * mvMatrix(p));
    }
    return true;
}
