#include "vehicles/mvPlayer.h"

#include <algorithm>
#include <cmath>

#include "core/mvMathUtil.h"
#include "physics/mvContactRules.h"
#include "physics/mvPhysics.h"
#include "render/mvRenderRecords.h"
#include "script/mvValueFactory.h"
#include "vehicles/mvVehicle.h"

namespace {
constexpr int32_t letterKey(char letter) { return KEY_A + (letter - 'A'); }
} // namespace

const std::array<mvPlayerBindingInfo, BINDING_COUNT> playerBindings = {{
    {"forward", KEY_UP},
    {"backward", KEY_DOWN},
    {"left", KEY_LEFT},
    {"right", KEY_RIGHT},
    {"jump", KEY_CONTROL},
    {"run", KEY_SHIFT},
    {"endrun", 0},
    {"airplaneAccelerate", letterKey('W')},
    {"airplaneAccelerate2", KEY_CONTROL},
    {"airplaneDecelerate", 0},
    {"airplaneBrake", letterKey('S')},
    {"airplaneTurnLeft", letterKey('A')},
    {"airplaneTurnRight", letterKey('D')},
    {"airplaneRollLeft", KEY_LEFT},
    {"airplaneRollRight", KEY_RIGHT},
    {"airplaneUp", KEY_DOWN},
    {"airplaneDown", KEY_UP},
    {"shoot", KEY_SPACE},
}};

namespace {

constexpr float LOOK_PITCH_LIMIT = 3 * MV_PI / 8;
constexpr float CAMERA_PITCH_LIMIT = MV_PI / 2;
constexpr float JUMP_CONTACT = 0.4f;    // ground no more than 0.08 above the feet
constexpr float STEEP_NORMAL_Y = 0.7f;  // steeper ground pushes instead of carrying
constexpr float WALK_GAIN = 12.5f;
constexpr float WALK_CORRECTION = 0.5f;
constexpr float DIAGONAL = 0.7071f;
static_assert(WALK_GAIN * WALK_CORRECTION == mvHuman::WALK_ACCELERATION);

// Below -pi add 2 pi, then above pi subtract 2 pi: one step each way.
float wrapLook(float a) {
    if (a < -MV_PI) a += MV_TWO_PI;
    if (a > MV_PI) a -= MV_TWO_PI;
    return a;
}

// The hull in the body's frame: a double pyramid from HULL_BOTTOM to 1.6 above the feet.
constexpr float HULL_BOTTOM = 0.4f;
const mvVector3 HULL_VERTICES[] = {{0.3f, 1.0f, 0}, {-0.3f, 1.0f, 0}, {0, 1.6f, 0},
                                   {0, HULL_BOTTOM, 0}, {0, 1.0f, 0.15f}, {0, 1.0f, -0.15f}};
const uint32_t HULL_TRIANGLES[] = {0, 4, 3, 0, 2, 4, 1, 4, 2, 1, 3, 4, 0, 3, 5, 0, 5, 2, 1, 5, 3, 1, 2, 5};
// Ground probe: three rays whose contact runs over the 0.8 from the hull's lowest level to 0.4
// below the feet. They start STEP_REACH higher: the hull's sloped underside catches the top edge
// of a step only once it lies a few millimetres above the hull's lowest point (more the faster
// the player walks: at 2 m/s a sub-step moves it 4 mm, past the sliver of underside the edge
// crosses), so a step between the two went under the hull while the feet held the player at its
// ground. A hit within the reach counts as contact 0, ground at the hull's lowest level.
constexpr float PROBE_LENGTH = 0.8f;
constexpr float STEP_REACH = 0.05f;
const mvVector3 PROBE_STARTS[] = {{0, HULL_BOTTOM + STEP_REACH, 0.15f},
                                  {0.15f, HULL_BOTTOM + STEP_REACH, -0.15f},
                                  {-0.15f, HULL_BOTTOM + STEP_REACH, -0.15f}};
const mvVector3 PROBE_DIRECTION{0, -(PROBE_LENGTH + STEP_REACH), 0};

} // namespace

mvPlayer::mvPlayer(mvModule* owner) : mvHuman(owner) {
    readKeyset();
    rotationLock = 7;
    buildHull();
    groundRay = new mvHumanRay(3, this);
    for (int32_t i = 0; i < 3; ++i) groundRay->setRay(i, PROBE_STARTS[i], PROBE_DIRECTION);
    groundRay->lead = STEP_REACH / (PROBE_LENGTH + STEP_REACH);
}

void mvPlayer::buildHull() {
    mvVertex vertices[6];
    for (size_t i = 0; i < 6; ++i) vertices[i].position = HULL_VERTICES[i];
    uint32_t indices[24];
    std::copy(std::begin(HULL_TRIANGLES), std::end(HULL_TRIANGLES), indices);
    mvMeshData mesh;
    mesh.vertices = vertices;
    mesh.vertexCount = 6;
    mesh.indices = indices;
    mesh.indexCount = 24;
    mesh.flags = MESH_COLLISION;
    setCollStyle(COLLSTYLE_MESH);
    buildCollisionMesh(mesh, false);
}

const mvMembers<mvPlayer>& mvPlayer::members() {
    using M = mvMember<mvPlayer>;
    static const mvMembers<mvPlayer> table(&mvHuman::members(), {
        M::setter("keyset", [](mvPlayer& p, mvVariant* v) { p.loadKeyset(v->toText()); }).fileName(0),
        M::property("moveCamera", [](mvPlayer& p) { return makeVBool(p.moveCamera != 0); },
                    [](mvPlayer& p, mvVariant* v) { p.moveCamera = v->toBool() ? 1 : 0; }),
        M::method("resetCamPos", 0, [](mvPlayer& p, const mvArgList&) -> mvVariant* {
            p.cameraPitch = 0;
            p.cameraYaw = 0;
            return nullptr;
        }),
        M::property("trackViewport", [](mvPlayer& p) { return makeVObject(p.trackViewport.get()); },
                    [](mvPlayer& p, mvVariant* v) {
                        // Only an object value names a viewport: numbers act as none.
                        p.trackViewport = mvWeak<mvViewPort>(v->typeId() == VT_OBJECT ? objectFromValueAs<mvViewPort>(v) : nullptr);
                    }),
    });
    return table;
}

const mvEventTable& mvPlayer::declaredEvents() {
    static const mvEventTable table(&mvHuman::declaredEvents(), {
        {"keyDown_<key>", "", "a key pressed while the player is the window's input target (also on auto-repeat)."},
    });
    return table;
}

void mvPlayer::readKeyset() {
    // A keyset script that deleted this player (or what it stands in) leaves it as it was.
    if (isDestroyed()) return;
    mouseSensitivity = getFloat("mouseSensitivity", 4.0f);
    for (size_t i = 0; i < playerBindings.size(); ++i)
        bindings[i] = getKey(playerBindings[i].name, playerBindings[i].defaultCode);
    airplaneMouseCtrl = getBool("airplaneMouseCtrl", false) ? 1 : 0;
    airplaneInvertUpDown = getBool("airplaneInvertUpDown", false) ? 1 : 0;
}

void mvPlayer::keyDown(int32_t code) {
    const bool firstPress = isKeyCode(code) && !keys[size_t(code)];
    const int32_t endrun = bindings[BIND_ENDRUN];
    if (endrun != 0 && firstPress) {
        if (code == endrun && running) running = 0;
        else if (code == bindings[BIND_RUN] && !running) running = 1;
    }
    // Without a skeleton no take-off would run, and airborne would never clear again.
    if (code != 0 && code == bindings[BIND_JUMP] && firstPress && skeleton && groundContact() >= JUMP_CONTACT) {
        jumpTimer = jumpTime;
        airborne = 1;
    }
    mvBufferedInput::keyDown(code);
    const mvHeldModule self(this);
    if (mvVariant* result = fireEvent("keyDown_" + getKeyName(code), &mvNoArgs)) result->release();
}

void mvPlayer::mouseMove(float dx, float dy) {
    if (moveCamera) {
        cameraPitch = clampValue(cameraPitch + LOOK_FACTOR * dy, -CAMERA_PITCH_LIMIT, CAMERA_PITCH_LIMIT);
        cameraYaw += LOOK_FACTOR * dx;
    } else {
        lastMouseDx = dx;
        lastMouseDy = dy;
        lookPitch = clampValue(lookPitch + LOOK_FACTOR * dy, -LOOK_PITCH_LIMIT, LOOK_PITCH_LIMIT);
        lookYaw = wrapLook(lookYaw + LOOK_FACTOR * dx);
    }
    noteMouseFrame();
}

void mvPlayer::noteMouseFrame() {
    ++m_mouseMoves;
    m_mouseInterval = m_sinceMouseMove;
    m_sinceMouseMove = 0;
}

bool mvPlayer::update(float dt) {
    if (dt > 0) m_sinceMouseMove += dt;
    if (mvVehicle* riding = vehicle()) {
        riding->activate();
        return mvHuman::update(dt);
    }
    if (bindings[BIND_ENDRUN] == 0) running = heldBinding(BIND_RUN) ? 1 : 0;
    const float fwd = float(int(heldBinding(BIND_BACKWARD)) - int(heldBinding(BIND_FORWARD)));
    const float side = float(int(heldBinding(BIND_RIGHT)) - int(heldBinding(BIND_LEFT)));
    turnTowardMotion(dt);
    followHead(dt);
    // A body without mass has no walking behaviour: nothing is divided by it.
    if (mass > 0) {
        walk(dt, fwd, side);
        velocity += force * (dt / mass);
        force.setZero();
    }
    mvHuman::activate();
    return mvHuman::update(dt);
}

bool mvPlayer::walkAsked() const {
    return !vehicle() && (heldBinding(BIND_FORWARD) != heldBinding(BIND_BACKWARD) ||
                          heldBinding(BIND_LEFT) != heldBinding(BIND_RIGHT));
}

void mvPlayer::turnTowardMotion(float dt) {
    mvVector3 local = orientation.conjugate().rotate(velocity);
    local.y = 0;
    float turn = 0;
    if (local.x * local.x + local.z * local.z > 0.25f) {
        float d = angleOf(local.z, local.x) - MV_PI;
        if (!freeWalk) {
            // Turn until the motion lies straight ahead, to one side or behind, as its place
            // relative to the look selects.
            const float s = d + lookYaw;
            if (s < -5 * MV_PI / 8) d += MV_PI;
            else if (s > 5 * MV_PI / 8) d -= MV_PI;
            else if (s < -3 * MV_PI / 8) d += MV_PI / 2;
            else if (s > 3 * MV_PI / 8) d -= MV_PI / 2;
        }
        turn = -6 * d * dt;
        lookYaw = wrapLook(lookYaw - turn);
    }
    if (dt > 0) angularVelocity = mvVector3(0, clampValue(turn / dt, -50.0f, 50.0f), 0);
}

void mvPlayer::followHead(float dt) {
    if (lookYaw > headYaw) headYaw = std::min(lookYaw, headYaw + 4 * std::min(lookYaw - headYaw, 4.0f) * dt);
    else if (headYaw > lookYaw) headYaw = std::max(lookYaw, headYaw - 4 * std::min(headYaw - lookYaw, 4.0f) * dt);
}

void mvPlayer::walk(float dt, float fwd, float side) {
    const mvQuaternion walking = mvQuaternion(lookYaw, mvVector3(0, 1, 0)) * orientation;
    const float contact = groundContact();
    if (contact < 0) {
        // Stepping up is no leap: ground that falls or tips away from under the feet (a crate
        // tipping over a ledge ahead of the player) took the lift the hold gave with it, which
        // otherwise threw the player up to 4 m.
        if (velocity.y > 0) velocity.y -= std::min(m_stepUp, velocity.y);
        m_stepUp = 0;
        airControl();
        return;
    }
    mvCollisionObject* ground = groundRay->groundObject.get();
    // The ground's own vertical speed, and the contact where a support that a script moves
    // stands over the frame: it owes what rests on it the rest of its frame's move.
    float groundSpeed = 0, heldContact = contact;
    mvPhysics* physics = world();
    if (ground) groundSpeed = ground->pointVelocity(position - ground->position).y;
    if (ground && physics) {
        heldContact += physics->carryLeft(*ground, {0, 1, 0}) / PROBE_LENGTH;
        if (!airborne) physics->noteResting(*this, *ground, groundRay->groundNormal);
    }
    mvVector3 f;
    if (!airborne) {
        const mvVector3 n = groundRay->groundNormal;
        if (n.y <= STEEP_NORMAL_Y) {
            f += mvVector3(20 * mass * n.x, 0, 20 * mass * n.z);
        } else {
            const float k = 2 * n.y - 1;
            float speed = running ? runSpeed : walkSpeed;
            if (!freeWalk && fwd == 1) speed = walkSpeed;
            mvVector3 target(side * k * sideSpeed, velocity.y, fwd * k * speed);
            if (side != 0 && fwd != 0) target = mvVector3(side * k * speed * DIAGONAL, velocity.y, fwd * k * speed * DIAGONAL);
            target = walking.rotate(target);
            if (ground) target += ground->pointVelocity(position - ground->position);
            const mvVector3 delta = mvVector3(target.x - velocity.x, 0, target.z - velocity.z).clampedLength(WALK_CORRECTION);
            f += delta * (mass * WALK_GAIN);
        }
    } else {
        if (velocity.y < 1 && jumpTimer <= 0) airborne = 0;
        const int32_t state = bodyState();
        if ((fwd == -1 || (freeWalk && (fwd != 0 || side != 0))) &&
            (state == HUMAN_BEGIN_STANDING_JUMP || state == HUMAN_BEGIN_FORWARD_JUMP)) {
            setBodyState(HUMAN_BEGIN_FORWARD_JUMP);
            const float leap = 1.5f * walkSpeed;
            const float scaled = side != 0 && fwd != 0 ? leap * DIAGONAL : leap;
            forwardJumpVelocity = walking.rotate(mvVector3(side * scaled, 0, fwd * scaled).withLength(leap));
        }
    }
    // Holds the feet on the ground: the vertical velocity becomes the ground's plus 20 (0.5 -
    // contact). Of that the feet press on the ground only what stops the player's fall onto it.
    float pressed = 0;
    m_stepUp = 0;
    if ((!airborne || jumpTimer > 0) && dt > 0) {
        const float rise = (heldContact - 0.5f) * -20;
        f.y += (rise + groundSpeed - velocity.y) * mass / dt;
        pressed = (groundSpeed - velocity.y) * mass / dt;
        m_stepUp = std::max(rise, 0.0f);
    }
    force += f;
    // The feet push a body under them back, no harder than its mass at their point (its effective
    // mass there, turning included) lets them change its speed more than the player's own: the
    // whole push on a light crate changed its speed many times more, and that speed, fed back
    // into the next push through its point velocity, threw it at thousands of m/s. The lift
    // that raises the player onto a step is no push on the step: pressed, it tipped and lifted
    // low crates a player walked onto. The push always takes effect, on a body at rest too.
    if (auto* body = dynamic_cast<mvPhysObj*>(ground); body && body != this) {
        const mvHeldModule held(body);
        const mvVector3 lever = position - body->position;
        const mvVector3 feet(f.x, pressed, f.z);
        const float k = responseAlong(feet.normalized(), lever, mvContactRules::impulseBody(*body));
        const float share = k > 0 && std::isfinite(k) && mass > 0 ? std::min(1.0f, 1 / (k * mass)) : 1.0f;
        // Feet push down on what they stand on; they never pull it up.
        mvVector3 push = feet * (-0.75f * share);
        push.y = std::min(push.y, 0.0f);
        body->push(push, lever);
    }
}

void mvPlayer::airControl() {
    const mvQuaternion walking = mvQuaternion(lookYaw, mvVector3(0, 1, 0)) * orientation;
    mvVector3 a = walking.conjugate().rotate(velocity);
    const bool left = heldBinding(BIND_LEFT), right = heldBinding(BIND_RIGHT);
    const bool forward = heldBinding(BIND_FORWARD), backward = heldBinding(BIND_BACKWARD);
    if (right && !left) a.x = std::max(a.x, 3.0f);
    if (left && !right) a.x = std::min(a.x, -3.0f);
    if (backward && !forward) a.z = std::max(a.z, 5.0f);
    if (forward && !backward) a.z = std::min(a.z, -5.0f);
    const mvVector3 b = walking.rotate(a);
    force.x += (b.x - velocity.x) * mass;
    force.z += (b.z - velocity.z) * mass;
}
