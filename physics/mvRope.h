// Ropes between two ends, each a point fixed to an object (in the object's frame) or a world
// point, drawn as a black line strip. mvPhysRope is a chain of point masses joined by links
// that pull only when stretched, sagging under the world's gravity; mvStraightRope is one
// massless damped spring that switches itself off for good when its force passes its strength.
// Under the physics world both kinds take an active body's end where the sub-step puts it, so a
// rope may be created before or after the bodies it holds.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/mvModule.h"
#include "physics/mvRopeLinks.h"
#include "render/mvRenderRecords.h"
#include "scene/mvObject.h"
#include "script/mvWeak.h"

class mvPhysObj;
class mvVideoItem;

class mvBaseRope : public mvModule {
public:
    explicit mvBaseRope(mvModule* owner);

    const char* className() const override { return "mvBaseRope"; }
    static const mvMembers<mvBaseRope>& members();
    const mvMemberTable* memberTable() const override { return &members(); }
    void deleteVideoItems() override;
    // Moved to another owner (or none, where nothing updates it) it lets go of its ends first, as
    // a rope that stops holding does; under an owner that updates it, it pulls again from there.
    void setOwner(mvModule* newOwner) override;
    // A rope that stops holding (deleted, disabled, switched off) lets go of its ends first: a
    // body it held at rest wakes. One that holds again (enabled again) with its ends farther
    // apart than its length lets out what they moved apart meanwhile and takes it in at
    // REEL_SPEED: a stretch the rope never felt holds no energy, so its bodies come back at that
    // speed instead of being flung by a spring stretched by metres.
    void destroy() override;
    void setEnabled(bool enabled) override;

    // Nodes a physics rope may have.
    static constexpr int32_t MAX_NODES = 10000;
    // Metres per second at which a rope takes in what it let out.
    static constexpr float REEL_SPEED = 1;

    mvWeak<mvObject> objectA;
    mvVector3 pointA;
    mvWeak<mvObject> objectB;
    mvVector3 pointB;
    float tightness = 10000;
    float strength = 1e6f;
    float antiBounce = 0.5f;
    float restLength = 0.25f;
    mvPrimitiveData primitive;

    // The rope pulls differently (its tightness, damping or node weight changed): the bodies at
    // its ends wake, or count their slow time again where they are about to rest.
    void disturbEnds();

protected:
    // One end during an update: where it is, how it moves, its lever from the object, the body
    // that takes its force (or null) and the force it held when it went to rest.
    struct End {
        mvVector3 position;
        mvVector3 velocity;
        mvVector3 offset;
        mvPhysObj* body = nullptr;
        mvVector3* held = nullptr;
    };
    // Gives an end's body the rope's force: a body at rest wakes once the force differs from
    // the one that held it there (a moving anchor, a shortened rope).
    static void pull(const End& end, const mvVector3& force);
    // Pulls the ends' bodies with nothing (but keptA at end A and keptB at end B), except while
    // the world is being torn down.
    void letGo(const mvObject* keptA = nullptr, const mvObject* keptB = nullptr);
    // The end of object at point; an object that has gone since leaves the end a world point
    // where it was last seen. With stepPose an active body's end is where the sub-step puts it,
    // whether or not the body has published that pose yet.
    End endOf(mvWeak<mvObject>& object, mvVector3& point, mvVector3& lastSeen, mvVector3& held,
              bool stepPose = false);
    // Lets go of the bodies that leave their ends, stores the new ends and answers where they
    // are now, through the objects' world matrices.
    void setEnds(mvObject* a, const mvVector3& pa, mvObject* b, const mvVector3& pb, mvVector3& worldA,
                 mvVector3& worldB);
    // A new line strip of count black vertices and its render item, replacing an earlier one;
    // nothing without a video device.
    void makeStrip(int32_t count);
    // Writes the vertex positions (when there are vertices) and hands them to the item.
    void updateStrip(const mvVector3* positions, int32_t count);

    // How far each link (a straight rope's one) reaches beyond its length as the rope holds
    // again: its stretch then, let out. Empty when nothing is let out.
    virtual void letOutStretch() {}
    // Takes in REEL_SPEED times dt of what is let out, from every link alike by its share.
    void takeIn(float dt);
    // The length link is let out by now.
    float letOut(size_t link) const { return link < m_letOut.size() ? m_letOut[link] : 0; }

    mvVector3 m_lastA, m_lastB;
    mvVector3 m_heldA, m_heldB;
    std::vector<float> m_letOut;

private:
    std::vector<mvVertex> m_vertices;
    mvVideoItem* m_item = nullptr;
};

struct mvRopeNode {
    mvVector3 position;
    mvVector3 velocity;
    mvVector3 force;
};

class mvPhysRope : public mvBaseRope {
public:
    explicit mvPhysRope(mvModule* owner);

    const char* className() const override { return "mvPhysRope"; }
    static const mvMembers<mvPhysRope>& members();
    const mvMemberTable* memberTable() const override { return &members(); }

    // Links pull ends and nodes, nodes move under their forces and the world's gravity, then
    // the line strip follows. The links' tensions are taken implicitly over the sub-step with
    // the masses of nodes and bodies (mvRopeTensions), so no rope adds energy whatever it holds.
    // With dt <= 0 only the springs pull; with unitMass <= 0 (or not finite) the nodes stay
    // where they are and the springs hold the ends to them, undamped.
    bool update(float dt) override;

    // Nodes every segmentLength along the line (one at least, at most MAX_NODES); the rest
    // length of a link is shortened by tension / tightness.
    virtual void attach(mvObject* a, const mvVector3& pa, mvObject* b, const mvVector3& pb, float segmentLength,
                        float tension);

    std::vector<mvRopeNode> nodes;
    float unitMass = 2;

private:
    // The share of a taut end link's pull that its body takes within the sub-step (the rest it
    // takes explicitly), and the body's fall by that share.
    void yieldEnd(mvRopeLink& link, const End& end, bool near, float dt);
    // The springs alone, when no time passes: the ends feel their links, nothing moves.
    void pullStill(const End& a, const End& b, bool withA, bool withB);
    // A link's direction, stretch beyond rest and stretching speed from its near point to its
    // far point.
    void measure(mvRopeLink& link, const mvVector3& near, const mvVector3& far, const mvVector3& nearVelocity,
                 const mvVector3& farVelocity, float rest) const;
    void letOutStretch() override;

    std::vector<mvRopeLink> m_links;
    mvRopeTensions m_tensions;
    std::vector<mvVector3> m_strip;
    // A still node's force of this update (its links' tensions and its weight): settling (the
    // bodies at the ends have just come to rest), it is kept; later, whether it left the kept
    // one by more than the waking margin (WAKING_ACCELERATION times unitMass), which moves the
    // nodes again.
    bool stillNodeStirred(size_t index, const mvVector3& force, bool settling);

    // The nodes keep still (with the bodies at rest), and the forces on them then.
    bool m_still = false;
    std::vector<mvVector3> m_stillForces;
    // Every body at the rope's ends was at rest at the last update.
    bool m_endsResting = false;
};

class mvStraightRope : public mvBaseRope {
public:
    explicit mvStraightRope(mvModule* owner);

    const char* className() const override { return "mvStraightRope"; }
    static const mvMembers<mvStraightRope>& members();
    const mvMemberTable* memberTable() const override { return &members(); }

    // The damped spring between the ends; above strength the rope switches off (disabled and
    // invisible) and applies nothing. An active body's end is where the sub-step puts it, so the
    // rope sees the same pose whether it was made before its bodies or after them.
    bool update(float dt) override;

    virtual void attach(mvObject* a, const mvVector3& pa, mvObject* b, const mvVector3& pb, float tension);

private:
    // The pull on end A over a sub-step of dt: never more than the ends can take without
    // overshooting, whatever the tightness, antiBounce and masses (dt <= 0: the plain spring).
    mvVector3 force(const End& a, const End& b, float dt) const;
    void letOutStretch() override;
};
