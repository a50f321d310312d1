// mvPhysics: the physics world. Each frame it scales the frame time, splits it into equal
// sub-steps, and in each applies gravity or water to the active bodies, resolves their contacts
// through a bounded work queue, fires "contact" and "damage", and updates its children with the
// sub-step time. Before the bodies of each sub-step it casts the rays of its registered ray
// objects. It keeps the grid of bodies that triggers query.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "core/mvOrderedSet.h"
#include "engine/mvModule.h"
#include "physics/mvBodyGrid.h"
#include "physics/mvCandidateGrid.h"
#include "physics/mvCollisionShapes.h"
#include "scene/mvObjectContainer.h"

class mvBaseRope;
class mvCollisionObject;
class mvPhysObj;
class mvPhysRay;
class mvRankingRay;
class mvRayObject;

class mvPhysics : public mvModule {
public:
    explicit mvPhysics(mvModule* owner);
    ~mvPhysics() override;

    const char* className() const override { return "mvPhysics"; }
    static const mvMembers<mvPhysics>& members();
    const mvMemberTable* memberTable() const override { return &members(); }

    // The step; see mvSubSteps.h for how the frame splits. Returns the last children update's
    // result, true when no sub-step ran.
    bool update(float dt) override;
    // Collision objects join the candidate list in the order they are added.
    void addChild(mvModule* child) override;
    // A leaving body is taken off the active list and the grid and is no longer active (no
    // "stop"): put back, it waits for activate or a contact. A ray object leaves the ray
    // objects, keeping its registered mark. The resting bodies a leaving shape touched wake.
    void removeChild(mvModule* child) override;

    void addBody(mvPhysObj* body);
    // Removes every entry of body.
    void removeBody(mvPhysObj* body);
    void moveInGrid(mvPhysObj* body, const mvBoundingBox& oldBox, const mvBoundingBox& newBox);
    void removeFromGrid(mvPhysObj* body, const mvBoundingBox& box);
    // Wakes every resting body whose box meets box grown by WAKE_MARGIN (except one): what it
    // rested on went, moved or began to move. An active body there starts its rest count again
    // (restartRest) unless the change is a woken body's own move (`restart` false); every active
    // body whose resting record names the changed shape (`except`) does, wherever it lies.
    // Nothing while the world is being destroyed.
    void wakeTouching(const mvBoundingBox& box, const mvCollisionObject* except, bool restart = true);
    static constexpr float WAKE_MARGIN = 0.05f;
    // A body at rest on its rays (tyres, feet) stands on what lies in box, the box of its
    // rays' last cast: wakeTouching wakes it like a body whose own box is touched. An
    // activation ends it.
    void addStander(mvPhysObj& body, const mvBoundingBox& box);
    void removeStander(const mvPhysObj& body);
    // wakeTouching for every collision object of a subtree that leaves (or moves) at any depth
    // below this world, each by its gate box.
    void wakeSubtree(mvModule& subtree);
    // Bodies that ropes tie together rest and wake as one group: a rope whose two ends are
    // bodies files itself here (by handle) when it is attached.
    void addTie(const mvBaseRope& rope);
    // Whether a rope ties the body to another body of this world.
    bool tied(const mvPhysObj& body) const;
    // The bodies of this world that ropes tie to body at any remove, body first, the rest by
    // handle; those a rope holds still at rest.
    void tiedGroup(mvPhysObj& body, std::vector<mvPhysObj*>& group) const;
    // A tied body whose slow moments have added up to its rest time asks to rest: once every
    // body of its group has (or is at rest), after the sub-step's children update, the whole
    // group goes to rest together. One at a time, each woke the other through their rope.
    void askToRest(const mvPhysObj& body);
    // Wakes the resting bodies tied to a body that has just woken.
    void wakeTied(mvPhysObj& body);
    // A script changed what pulls every body (gravity, the water level): each body of the world
    // is disturbed.
    void disturbBodies();
    void addRayObject(mvRayObject* rayObject);
    // Removes every entry of rayObject.
    void removeRayObject(mvRayObject* rayObject);
    std::vector<mvPhysObj*> queryGrid(const mvBoundingBox& box) const { return m_grid.queryGrid(box); }

    // The candidates of a box, as the world's collision objects answer the box query in list
    // order. With the candidate grid only the objects whose gate may meet the box are asked,
    // which gives the same list; the box of a mover (a collision object of this world) is
    // answered from the mover's near objects.
    void collectCandidates(mvCandidateList& list, const mvBoundingBox& box, const mvCollisionObject* mover = nullptr);
    bool candidateGridEnabled = true;
    // Files object anew in the candidate grid after its gate box changed (nothing when it is
    // no collision object of this world or the grid is not built).
    void refileCandidate(mvCollisionObject& object);

    const std::vector<mvPhysObj*>& activeBodies() const { return m_activeBodies.items(); }
    const std::vector<mvRayObject*>& rayObjects() const { return m_rayObjects; }
    const std::vector<mvCollisionObject*>& collisionObjects() const { return m_collisionObjects; }
    const mvBodyGrid& grid() const { return m_grid; }
    // Records that body rests on support in this frame (a contact, a carry, a ground probe).
    void noteResting(mvPhysObj& body, const mvCollisionObject& support, const mvVector3& n);
    // The updates that ran sub-steps so far.
    uint32_t frameCount() const { return m_frames; }
    // The sub-steps run so far.
    uint32_t stepCount() const { return m_steps; }
    // How much of its carry along n a moving support still owes what rests on it in this frame:
    // it stands at its new place from the frame's first sub-step.
    float carryLeft(const mvCollisionObject& support, const mvVector3& n) const;

    mvVector3 gravity{0, -9.81f, 0};
    float physicTime = 0;    // milliseconds of wall-clock time of the last update
    float stepTime = 0.002f;
    float timeSpeed = 1;
    float waterLevel = -100000;

private:
    // The ray phase of a sub-step: each bundle of each registered ray object gets the nearest
    // hit over the candidates of its box, its own collision object skipped. False when the
    // world went away in a hit response.
    bool castRays(float h);
    // One bundle's nearest hit over the candidates of its box, own skipped, and its response.
    void castBundle(mvPhysRay& bundle, const mvCollisionObject* own, float h);
    // For a ranking bundle whose candidates hit it more than once within RAY_TIE of the nearest
    // fraction: tests them again and takes the hit the bundle chooses of those.
    void chooseTie(mvRankingRay& bundle, const mvCollisionObject* own, float& fraction, mvRayHit& hit);
    // Calls take(candidate, fraction, hit) with each candidate's ray test, own skipped.
    template <class Take> void rayTestCandidates(mvPhysRay& bundle, const mvCollisionObject* own, Take&& take);
    // A candidate as a collision object, or null when it is none.
    mvCollisionObject* collisionCandidate(mvObject* object) const;
    // A bundle's hit response, during which this world refiles the gates that change.
    void onHit(mvPhysRay& bundle, float fraction, float h, mvRayHit& hit);
    // object's number in the collision objects, or -1.
    int32_t candidateNumber(const mvCollisionObject& object) const;
    // Takes object off the collision objects and out of the candidate grid.
    void unfileCandidate(mvCollisionObject& object);
    // One sub-step's forces and contact queue; false when the world went away meanwhile.
    bool stepBodies(float h);
    void applyForces(mvPhysObj& body);
    // The carry velocities of the supports that scripts moved since the last frame, which
    // lasted time seconds, and the steps they carry what rests on them by.
    void followSupports(float time);
    // Moves the bodies that rest on a stepped support, and those resting on them, by its step;
    // time is the frame's.
    void carrySteps(float time);
    struct mvCarriedStep;
    // Moves body by the step when it rests on the step's support (an active one rested there in
    // the last memory frames), and files it as one.
    void carryStep(mvPhysObj& body, const mvCarriedStep& carried, uint32_t memory);
    // Pops the queue's front and resolves its contacts that need a push, a few at most; false
    // when the world went away in an event handler.
    bool resolveNext(float h);
    // The index of the mover's next contact to resolve (staticOnly: of those against an object
    // that is no body), or -1.
    int32_t nextContact(mvPhysObj& mover, float h, bool staticOnly = false);
    // Resolves the mover's first static contact that needs a push; false when the world went
    // away in an event handler.
    bool resolveStatic(mvPhysObj& mover, float h);
    // Queues the mover again while it is still an active body of this world; true.
    bool requeue(mvPhysObj* mover);
    // Predicts a mover's pose and refiles it among the candidates.
    void predict(mvPhysObj& mover, float h);
    // The mover's point velocity along the contact normal, less the other's.
    static float normalVelocity(mvPhysObj& mover, const mvContact& contact);
    // Lets the bodies left in the queue at the pop bound take the pose of their velocity, their
    // approach to static objects stopped; false when the world went away in an event handler.
    bool settleQueue(float h);
    // Scales the sub-step's parting velocities of all active bodies alike so that none exceeds
    // the parting bound, and moves the parted bodies' predicted poses to match.
    void boundParting(float h);
    void gatherContacts(mvPhysObj& mover);
    // A support that a script moved stands a whole frame's move ahead of what it carries, which
    // its carry velocity makes up over the frame's sub-steps: the contacts from first on, those
    // with support, part only the overlap beyond what is left of that move.
    void oweCarry(int32_t first, const mvCollisionObject& support);
    // A contact parting this much slower than its overlap asks for is left to later sub-steps:
    // bodies parted from several others at once never meet every ask exactly, and pushing them
    // until they did used up the queue, so that their static contacts went unresolved.
    static constexpr float PARTING_TOLERANCE = 0.05f;
    // A contact approaching slower than this (m/s) needs no push: it is what rounding and the last
    // push left of its approach. A support holding what rests on it by friction carries it by
    // stopping the approach exactly, and pushing such a contact again for every trace of approach
    // the mover's other contacts left made a stack settling on a slope cost 7 % more.
    static constexpr float APPROACH_ROUNDING = 0.0001f;
    // A contact and how it moves: vn its normal velocity, parted that plus the parting
    // velocities along its normal, separation the parting speed its overlap asks for.
    struct mvChosenContact {
        mvContact contact;
        float vn;
        float parted;
        float separation;
        // The share (0 to 1) of the mover's tilt toward or away from the face that a push here
        // stops along with its approach (tiltLever): friction meets the slip that share makes no
        // more, since the body does not slide by it.
        float untilts = 0;
        bool needsPush() const { return vn < -APPROACH_ROUNDING || parted < separation - PARTING_TOLERANCE; }
    };
    // The mover's parting velocity along the contact normal, less the other body's.
    static float partingNormal(const mvPhysObj& mover, const mvContact& contact);
    mvChosenContact chooseContact(mvPhysObj& mover, const mvContact& contact, float h);
    // The contact at index of the list, chosen, and moved to the point of its patch nearest below
    // the mover's centre or, on a still static support that the mover's centre sinks toward, to
    // the point of the patch nearest to where the push that stops that approach also stops the
    // mover's tilt (tiltLever) unless that lies farther beyond the patch than the patch reaches
    // from below the centre, when that point needs a push: always against a body, against a
    // static object for a box and for
    // a body that also touches a body (in a stack or a pile), so that a lone ball rolling on the
    // ground keeps its single contacts while a box landing beside an edge is not pushed at single
    // corners.
    mvChosenContact sharedContact(mvPhysObj& mover, int32_t index, float h);
    // The hull of the usable contacts that share the contact's other object and normal, on the
    // contact's plane (counter-clockwise about the normal): the contact's patch.
    static constexpr int32_t MAX_PATCH_POINTS = 12;
    struct mvPatch {
        mvVector3 hull[MAX_PATCH_POINTS];
        int32_t size = 0;  // fewer than two: a single point, no patch
        bool known = false;
    };
    void findPatch(const mvPhysObj& mover, const mvContact& contact, mvPatch& patch) const;
    // Whether target, on the patch's plane (normal n), lies on the patch.
    static bool onPatchHull(const mvPatch& patch, const mvVector3& target, const mvVector3& n);
    // The point of the patch nearest to target, which lies on its plane.
    static mvVector3 nearestOnPatch(const mvPatch& patch, const mvVector3& target, const mvVector3& n);
    // How far the pressure of the face between the body and its support (of the contact normal
    // `normal`) may move from the push point p toward slip: as far as the faces reach (faceReach)
    // and, on a static object, the current list's farthest contact with it that way.
    float frictionReach(const mvPhysObj& body, const mvCollisionObject& support, const mvVector3& normal,
                        const mvVector3& p, const mvVector3& slip) const;
    // Whether any contact of the current mover is with a rigid body.
    bool touchesBody() const;
    bool resolveContact(mvPhysObj& mover, const mvChosenContact& chosen, float h);
    // How an upper body resting on a lower one is held by it: not at all (the push moves both),
    // like the ground (the push moves only the upper one), or so by friction on a tilted face.
    enum class mvHold { None, Ground, Friction };
    // Resolves a contact of the mover with an active body resting on it by pushing only that
    // body, as the ground would.
    bool carry(mvPhysObj& mover, mvPhysObj& upper, const mvChosenContact& chosen, mvHold hold, float h);
    mvHold holdsLikeGround(const mvPhysObj& upper, const mvPhysObj& lower, const mvVector3& n, const mvVector3& vrel,
                           const mvVector3& support);
    // The normal push that friction on a body held as given, on a face of normal n, acts with at
    // least: its weight along n when friction holds it on a tilted face, else none.
    float frictionLoad(const mvPhysObj& body, const mvVector3& n, mvHold hold) const;
    // Whether a face tilted from level (normal n, toward the upper body) holds the upper body
    // like the ground: friction holds it there, the two lie flush, and the centre of the upper
    // body and what rests on it lies over both faces, and so on down the stack.
    bool holdsOnTilt(const mvPhysObj& upper, const mvPhysObj& lower, const mvVector3& n);
    // Whether the body rested on something in this frame or the last, or within the last
    // RESTING_STEPS sub-steps: at a high frame rate a frame has few sub-steps, and a body sliding
    // on another may touch it in none of them (its weight then left the stack under it for a
    // frame, and the stack's hold came and went).
    bool resting(const mvPhysObj& body) const;
    static constexpr uint32_t RESTING_STEPS = 16;
    // What rests on an active body: the mass and moment (mass times position) of the body and
    // of every body whose resting records lead down to it; steady -1 until worked out.
    struct mvStackLoad {
        mvPhysObj* body;
        float mass;
        mvVector3 moment;
        int8_t steady;
    };
    // The sub-step's loads of the active bodies, by handle (worked out at the first need).
    void weighStacks();
    // Files the active bodies by handle, each with its own load alone.
    void indexStacks();
    mvStackLoad* stackLoad(int32_t handle);
    // The mass of the body and of what its stack piles on it (the body's own for one at rest).
    float carriedMass(const mvPhysObj& body);
    // Whether two bodies touching with normal n lie flush (n along a face axis of each).
    static bool liesFlush(const mvPhysObj& upper, const mvPhysObj& lower, const mvVector3& n);
    // How far the face across n of the body's box reaches around the point p on it, and so the
    // face of the support where it is a box body: where the pressure between them may move. 0
    // where the body is no box lying flush on such a face.
    static float faceReach(const mvPhysObj& body, const mvCollisionObject& support, const mvVector3& n,
                           const mvVector3& p);
    // Whether the body and every body down its stack rest on faces parallel to n, the bottom one
    // on something fixed (a stack of slabs on one plane).
    bool restsFlushDown(const mvPhysObj& body, const mvVector3& n);
    // Whether the body rests (a fresh record) on a face parallel to n.
    bool restsFlush(const mvPhysObj& body, const mvVector3& n) const;
    // Whether the body stands with its load: at rest, or resting with the load's centre over its
    // underside and over the top of what it rests on, down the stack (depth bodies below the
    // first asked).
    bool steady(const mvPhysObj& body, int32_t depth = 0);
    // Whether a module is still in this world (alive and a child of it).
    bool holds(const mvModule* module) const;
    // Rests each group of tied bodies whose bodies all asked to rest in this sub-step.
    void restTiedGroups();
    // The two bodies of this world a live, enabled rope ties (false when it ties no two).
    bool tiedBy(int32_t rope, mvPhysObj*& a, mvPhysObj*& b) const;
    void enqueue(mvPhysObj* body);
    void releaseQueue();
    // Fires an event without arguments; handlers may change any box, so the grid is refiled.
    void fireStepEvent(mvCollisionObject& object, const char* name);
    void damageInStep(mvCollisionObject& object, const mvVector3& lever, float amount);

    // In the order they woke; a body that stops leaves without a search of the others.
    mvOrderedSet<mvPhysObj> m_activeBodies;
    std::vector<mvRayObject*> m_rayObjects;
    // The ray objects again, each with its module and its own collision object (or null).
    struct mvRayCaster {
        mvRayObject* rayObject;
        mvModule* module;
        mvCollisionObject* own;
    };
    std::vector<mvRayCaster> m_rayCasters;
    std::vector<mvCollisionObject*> m_collisionObjects;
    mvBodyGrid m_grid;
    // The bodies at rest on their rays, by handle, with their rays' box.
    struct mvStander {
        int32_t handle;
        mvBoundingBox box;
    };
    std::vector<mvStander> m_standers;
    mvContactBuffer m_contacts;
    // The patches found for the current contact list, by contact (empty until the first).
    std::vector<mvPatch> m_patches;
    mvCandidateList m_candidates;
    // The hits of a ranking bundle that tie with its nearest, by candidate.
    struct mvRayHitAt {
        float fraction;
        const mvCollisionObject* candidate;
        mvRayHit hit;
    };
    std::vector<mvRayHitAt> m_rayHits;
    // The sub-step's work queue: each entry holds a reference until the sub-step ends.
    std::vector<mvPhysObj*> m_queue;
    size_t m_queueHead = 0;
    mvCandidateGrid m_candidateGrid;
    // Gates may have changed unannounced (scripts, handlers, children updates): the grid checks
    // every filing before the next query.
    bool m_candidateGridStale = true;
    // The time left in the frame, the current sub-step's included.
    float m_frameLeft = 0;
    // What carrySteps moves: a support's handle, its box before the step, and the step.
    struct mvCarriedStep {
        int32_t support;
        mvBoundingBox box;
        mvVector3 step;
    };
    std::vector<mvCarriedStep> m_carriedSteps;
    uint32_t m_frames = 0;
    uint32_t m_steps = 0;
    // Set when a handler or a damage response ran during a contact resolution.
    bool m_handlersRan = false;
    std::vector<int32_t> m_candidateNumbers;
    // Ropes that tied two bodies when attached, by handle; gone ones are dropped as met.
    std::vector<int32_t> m_ties;
    // Tied bodies that asked to rest in this sub-step, by handle.
    std::vector<int32_t> m_askingToRest;
    // Set while wakeTied wakes a group: the waking of its bodies does not start it again.
    bool m_wakingTied = false;
    std::vector<mvStackLoad> m_stackLoads;
    // How far the sub-step's loads are worked out: not at all, the bodies filed by handle each
    // with its own load (`indexStacks`), or weighed (`weighStacks`).
    enum class mvStacks : uint8_t { Stale, Indexed, Weighed };
    mvStacks m_stacks = mvStacks::Stale;
};
