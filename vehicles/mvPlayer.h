// mvPlayer: the human steered by the person at the window. An input target of the window that
// keeps the key table, reads its bindings from a keyset script, and each update turns keys and
// mouse into look angles, walking forces, turning, air control and jump requests. As a driver,
// or the controller of a turret or weapon, it fills their control buffers from the same input
// (mvPlayerControls.cpp). It owns a small collision hull and the three-ray ground probe.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "core/mvInput.h"
#include "engine/mvKeysetObject.h"
#include "render/mvViewport.h"
#include "vehicles/mvHuman.h"

// The player's key bindings, in keyset order.
enum mvPlayerBinding : int32_t {
    BIND_FORWARD,
    BIND_BACKWARD,
    BIND_LEFT,
    BIND_RIGHT,
    BIND_JUMP,
    BIND_RUN,
    BIND_ENDRUN,
    BIND_AIRPLANE_ACCELERATE,
    BIND_AIRPLANE_ACCELERATE2,
    BIND_AIRPLANE_DECELERATE,
    BIND_AIRPLANE_BRAKE,
    BIND_AIRPLANE_TURN_LEFT,
    BIND_AIRPLANE_TURN_RIGHT,
    BIND_AIRPLANE_ROLL_LEFT,
    BIND_AIRPLANE_ROLL_RIGHT,
    BIND_AIRPLANE_UP,
    BIND_AIRPLANE_DOWN,
    BIND_SHOOT,
    BINDING_COUNT
};

struct mvPlayerBindingInfo {
    const char* name;       // the keyset variable
    int32_t defaultCode;    // 0: unbound
};
extern const std::array<mvPlayerBindingInfo, BINDING_COUNT> playerBindings;

class mvPlayer : public mvHuman, public mvBufferedInput, public mvKeysetObject {
public:
    static constexpr float LOOK_FACTOR = 3.5f;  // radians per window width of mouse motion

    explicit mvPlayer(mvModule* owner);

    const char* className() const override { return "mvPlayer"; }
    static const mvMembers<mvPlayer>& members();
    const mvMemberTable* memberTable() const override { return &members(); }
    static const mvEventTable& declaredEvents();
    const mvEventTable* eventTable() const override { return &declaredEvents(); }

    bool update(float dt) override;

    // The 18 bindings and 3 settings, each at its default when the keyset omits it.
    void readKeyset() override;
    void fillControls(mvModule* object, uint32_t typeCode, uint8_t* buffer, int32_t length, float dt) override;
    void reportControls(mvModule* object, uint32_t typeCode, uint8_t* buffer, int32_t length, float dt) override;
    // Run latch, jump request, the key table, then "keyDown_" + the key's name.
    void keyDown(int32_t code) override;
    // Turns the look (or, with moveCamera, the camera offsets).
    void mouseMove(float dx, float dy) override;

    int32_t binding(mvPlayerBinding which) const { return bindings[which]; }
    // Whether a key is held; unbound (0) and codes outside the table are never held.
    bool held(int32_t code) const { return code > 0 && code < KEY_COUNT && keys[size_t(code)] != 0; }
    bool heldBinding(mvPlayerBinding which) const { return held(bindings[which]); }

    float lastMouseDx = 0;
    float lastMouseDy = 0;
    uint8_t running = 0;
    uint8_t moveCamera = 0;
    uint8_t airplaneMouseCtrl = 0;
    uint8_t airplaneInvertUpDown = 0;
    float mouseSensitivity = 4.0f;
    std::array<int32_t, BINDING_COUNT> bindings{};
    mvWeak<mvViewPort> trackViewport;
    mvVector3 aim{0, 0, -1};

protected:
    // A walking key held (forward against backward, left against right), not riding.
    bool walkAsked() const override;

private:
    void buildHull();
    void turnTowardMotion(float dt);
    void followHead(float dt);
    void walk(float dt, float fwd, float side);
    void airControl();
    void fillAirplane(uint8_t* buffer, float dt);
    void fillTurret(mvModule* object, uint8_t* buffer);
    // Whether the turret has not yet been turned by the latest mouse motion (and marks it so).
    bool takeTurretMotion(mvModule* object);
    // Time since the mouse moved last; the mouse stick divides the motion by it.
    void noteMouseFrame();

    // Mouse motion is per frame, fills per sub-step: a turret turns by a motion once, and the
    // airplane stick divides it by the time between motions.
    struct TurretMotion {
        int32_t turret;   // handle
        uint32_t move;    // the mouse motion it last turned by
    };
    uint32_t m_mouseMoves = 0;
    std::vector<TurretMotion> m_turretMotions;
    float m_mouseInterval = 0;
    float m_sinceMouseMove = 0;
    bool m_aimReported = false;
    // The upward speed the feet's hold gave at the last update to lift the player onto higher
    // ground; the player does not keep it once that ground is gone from under the probe.
    float m_stepUp = 0;
};
