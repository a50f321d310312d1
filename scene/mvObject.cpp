// mvObject: world transform, change of owner, search, box query, containment, culling and the
// script members. Reading files, generated meshes and the skeleton slots live in their own files.
#include "scene/mvObject.h"

#include <algorithm>

#include "engine/mvMain.h"
#include "engine/mvScripting.h"
#include "render/mvVideo.h"
#include "scene/mvCulling.h"
#include "script/mvScript.h"
#include "script/mvVArray.h"
#include "script/mvValueFactory.h"

namespace {

// Keeps a scene object's place, bounds and script side. Position and orientation are relative to
// the owner; an update combines them with the owner's world matrix before the children run, and
// the plain setters only store, so the world matrix lags until then or until updateWorldMatrix is
// called. A change of owner rewrites the own transform so that the world pose stays. Scripts reach
// the same methods through the member table, and writes to coordinates or the radius go on to
// virtual methods, so that derived classes can follow them.
bool isEmptyBox(const mvBoundingBox& box) {
    return box.min.x > box.max.x || box.min.y > box.max.y || box.min.z > box.max.z;
}

} // namespace

mvObject::mvObject(mvModule* owner)
    : mvObjectContainer(owner), ownValue(makeVObject(this)), materialEventTarget(this) {}

mvObject::~mvObject() {
    ownValue->release();
    // destroy() normally went first; a companion of an object freed without it goes here.
    disposeCompanionScript();
}

// The script goes before the module is torn down. The destructor's later call then finds no script
// and does nothing.
void mvObject::destroy() {
    disposeCompanionScript();
    mvModule::destroy();
}

void mvObject::disposeCompanionScript() {
    mvScript* script = companionScript;
    if (!script) return;
    // Cleared before the disposal, so that a second call cannot dispose of the same script again.
    companionScript = nullptr;
    mvMain* root = mvMain::instance();
    // Without a scripting module the script is deleted directly, but not while it runs, as its
    // code would return into freed memory.
    auto* scripting = root ? dynamic_cast<mvScripting*>(root->scriptingModule()) : nullptr;
    if (scripting)
        scripting->disposeScript(script);
    else if (!script->isRunning())
        delete script;
}

mvMatrix mvObject::localMatrix() const {
    return orientation.toMatrix(position);
}

// The own transform is applied first, then the owner's. The owner's matrix is taken as it stands,
// so the owner has to be updated before its children.
void mvObject::updateWorldMatrix() {
    setMatrix(m_owner ? localMatrix() * m_owner->matrix() : localMatrix());
}

bool mvObject::update(float dt) {
    if (!boneDriven) updateWorldMatrix();
    return mvModule::update(dt);
}

void mvObject::setOwner(mvModule* newOwner) {
    // Held here as well: the frames are read after the move's handlers have run.
    const mvHeldModule self(this);
    mvModule* oldOwner = m_owner;
    const mvHeldModule heldOld(oldOwner);
    const mvHeldModule heldNew(newOwner);
    // Copied before the move, because handlers that run during it may move or change the old
    // owner.
    const mvMatrix oldOwnerMatrix = oldOwner ? oldOwner->matrix() : mvMatrix();
    // Compared after the move: exactly one more means that this move took place and no other
    // followed it.
    const uint32_t placement = placementCount();
    mvModule::setOwner(newOwner);
    // Refused, ended by a handler's own move or delete, or the frame is the same.
    if (placementCount() != placement + 1 || m_owner == oldOwner) return;
    // Detached, the own transform is the world transform.
    const mvMatrix newOwnerMatrix = m_owner ? m_owner->matrix() : mvMatrix();
    // The pose stays when new local * new owner equals local * old owner. Without rotation, x = 5
    // under an owner at 10, moved to an owner at 12, becomes 5 + 10 - 12 = 3.
    const mvMatrix local = localMatrix() * oldOwnerMatrix * newOwnerMatrix.inverse();
    position = local.position();
    // Normalized, so that rounding does not build up over repeated moves.
    orientation = mvQuaternion(local).normalized();
    updateWorldMatrix();
}

bool mvObject::prepareDraw() {
    const mvVideo* const device = video();
    if (boneDriven || !device) return true;
    const mvViewCone cone{device->eye, device->viewVector, device->viewSlope};
    // Taken from the owner's matrix and the position, not from the own matrix, so a position set
    // since the last update already counts.
    const mvVector3 centre = m_owner ? m_owner->matrix().transformPoint(position) : position;
    // The draw limits measure to the centre: with maxDrawDistance 100, an object 101 away is
    // culled even if its radius is 50.
    return isSphereVisible(cone, centre, radius, mvDrawLimits{minDrawDistance, maxDrawDistance, true});
}

// Turns an offset from this object into one from its owner, and so on up the chain. Under an
// unrotated owner, position (1, 0, 0) and point (0, 2, 0) ask for (1, 2, 0).
mvVector3 mvObject::pointVelocity(const mvVector3& point) {
    if (!m_owner) return {0, 0, 0};
    return m_owner->pointVelocity(m_owner->matrix().transformDirection(position) + point);
}

bool mvObject::collectOverlapping(mvCandidateList* list, const mvBoundingBox* box) {
    if (!mvObjectContainer::collectOverlapping(list, box)) return false;
    list->append(this);
    return true;
}

// The object itself wins over a sub-object of the same name. An empty text matches an object
// without a name.
mvObject* mvObject::findObject(const std::string& wanted) {
    if (name == wanted) return this;
    return mvObjectContainer::findObject(wanted);
}

mvObject* mvObject::createObject(int32_t, mvModule* owner) {
    auto* object = new mvObject(owner);
    object->attachToOwner();
    return object;
}

void mvObject::onLoaded() {
    // What a handler returns is not used, but its reference has to be given back.
    if (mvVariant* result = fireEvent("loaded", &mvNoArgs)) result->release();
}

void mvObject::meshLoaded(mvMeshData* mesh) {
    if (mvVideo* const device = video(); (mesh->flags & MESH_VISUAL) && device) device->createMeshItem(this, mesh, 0);
}

void mvObject::setPosition(const mvVector3& newPosition) {
    position = newPosition;
}

void mvObject::setOrientation(const mvQuaternion& newOrientation) {
    orientation = newOrientation;
}

void mvObject::setCoordinate(int32_t axis, float value) {
    // Changed on a copy, so that an overriding setPosition can still compare with the old
    // position. An axis other than 0 or 1 means z.
    mvVector3 p = position;
    (axis == 0 ? p.x : (axis == 1 ? p.y : p.z)) = value;
    setPosition(p);
}

// Unlike setCoordinate, this runs when the old position is already overwritten. It passes a copy,
// so that setPosition does not get a reference to the very field it writes.
void mvObject::positionWritten(mvScriptObject& owner) {
    // The coordinate is in place already; setPosition does what moving the object takes.
    if (auto* object = dynamic_cast<mvObject*>(&owner)) object->setPosition(mvVector3(object->position));
}

void mvObject::radiusWrittenThrough(mvScriptObject& owner) {
    if (auto* object = dynamic_cast<mvObject*>(&owner)) object->radiusWritten();
}

// Keeps the point savedPosition + pivot in place. It starts from savedPosition, so repeated calls
// do not add up. With savedPosition 0, pivot (1, 0, 0) and a half turn about y, the position
// becomes (2, 0, 0). The fields are written directly, without the virtual setters, and the world
// matrix is not refreshed.
void mvObject::setOrientationAbout(const mvQuaternion& q, const mvVector3& pivot) {
    position = savedPosition + pivot - q.rotate(pivot);
    orientation = q;
}

void mvObject::subtreeLeaving(mvModule& subtree) { tellSubtreeLeaving(m_owner, subtree); }

mvQuaternion mvObject::getViewOrientation() const {
    return viewOrientation;
}

mvObject* mvObject::materialTarget() {
    mvObject* target = materialEventTarget.get();
    return target ? target : this;
}

void mvObject::containObject(const mvObject& other) {
    const mvVector3 p = other.position;
    // An object without vertices has the empty mesh box, which adds nothing.
    if (!isEmptyBox(other.meshBounds)) {
        meshBounds.addPoint(p + other.meshBounds.max);
        meshBounds.addPoint(p + other.meshBounds.min);
    }
    bounds.addBox(other.bounds);
    // The sphere stays centred on the own origin: a sub-object 5 away with radius 2 needs 7, and a
    // radius of 8 stays.
    radius = std::max(radius, p.length() + other.radius);
}

const mvMembers<mvObject>& mvObject::members() {
    using M = mvMember<mvObject>;
    // Built on the first call and chained to the module's table. The two loadFromFile entries
    // differ in their argument count. Reading x, y, z or radius gives a value tied to the field,
    // whose hook runs on a write; assigning the property takes the setter beside it.
    static const mvMembers<mvObject> table(&mvModule::members(), {
        // A model's file name runs its companion script: it is taken as text only.
        M::method("loadFromFile", 1, [](mvObject& o, const mvArgList& args) -> mvVariant* {
            o.loadFromFile(args[0]->toText(), 0);
            return nullptr;
        }).fileName(0),
        M::method("loadFromFile", 2, [](mvObject& o, const mvArgList& args) -> mvVariant* {
            const std::string path = args[0]->toText();
            o.loadFromFile(path, args[1]->toFloat());
            return nullptr;
        }).fileName(0),
        M::method("loadSkeleton", 1, [](mvObject& o, const mvArgList& args) -> mvVariant* {
            o.loadSkeleton(args[0]->toText());
            // After a missing or empty file this is still the earlier skeleton, or a null object
            // value.
            return o.skeletonValue();
        }),
        M::method("setPosition", 3, [](mvObject& o, const mvArgList& args) -> mvVariant* {
            o.setPosition(mvVector3(floatArg(args, 0), floatArg(args, 1), floatArg(args, 2)));
            // Refreshed at once, so that the script's next lines see the new place.
            o.updateWorldMatrix();
            return nullptr;
        }),
        M::method("setOrientation", 4, [](mvObject& o, const mvArgList& args) -> mvVariant* {
            const mvVector3 axis(floatArg(args, 1), floatArg(args, 2), floatArg(args, 3));
            o.setOrientation(mvQuaternion(floatArg(args, 0), axis));
            o.updateWorldMatrix();
            return nullptr;
        }),
        M::method("genMeshEllipsoid", 4, [](mvObject& o, const mvArgList& args) -> mvVariant* {
            const mvVector3 size(floatArg(args, 0), floatArg(args, 1), floatArg(args, 2));
            o.genMeshEllipsoid(size, args[3]->toInt());
            return nullptr;
        }),
        M::method("genMeshBox", 3, [](mvObject& o, const mvArgList& args) -> mvVariant* {
            o.genMeshBox(mvVector3(floatArg(args, 0), floatArg(args, 1), floatArg(args, 2)));
            return nullptr;
        }),
        M::method("getObject", 1, [](mvObject& o, const mvArgList& args) -> mvVariant* {
            return makeVObject(o.findObject(args[0]->toText()));
        }),
        M::method("containObject", 1, [](mvObject& o, const mvArgList& args) -> mvVariant* {
            // Anything but a live object counts as none.
            if (mvObject* other = objectFromValueAs<mvObject>(args[0])) o.containObject(*other);
            return nullptr;
        }),
        M::method("restoreTransform", 0, [](mvObject& o, const mvArgList&) -> mvVariant* {
            // Goes through the virtual setters, so that derived classes follow the restored place.
            o.setPosition(o.savedPosition);
            o.setOrientation(o.savedOrientation);
            o.updateWorldMatrix();
            return nullptr;
        }),
        M::get("objects", [](mvObject& o) {
            mvVariant* array = makeVArray();
            // Direct children only; modules that are not objects are left out.
            for (mvModule* child : o.children())
                if (auto* object = dynamic_cast<mvObject*>(child)) {
                    mvVariant* element = makeVObject(object);
                    asArray(array)->append(element);
                    element->release();
                }
            return array;
        }),
        M::get("skeleton", [](mvObject& o) { return o.skeletonValue(); }),
        M::property("x", [](mvObject& o) { return makeVFloatPtr(&o.position.x, o, positionWritten); },
                    [](mvObject& o, mvVariant* v) { o.setCoordinate(0, v->toFloat()); }),
        M::property("y", [](mvObject& o) { return makeVFloatPtr(&o.position.y, o, positionWritten); },
                    [](mvObject& o, mvVariant* v) { o.setCoordinate(1, v->toFloat()); }),
        M::property("z", [](mvObject& o) { return makeVFloatPtr(&o.position.z, o, positionWritten); },
                    [](mvObject& o, mvVariant* v) { o.setCoordinate(2, v->toFloat()); }),
        M::get("script", [](mvObject& o) { return makeVScript(o.companion()); }),
        M::property("sortAlpha", [](mvObject& o) { return makeVBool(o.sortAlpha != 0); },
                    [](mvObject& o, mvVariant* v) { o.sortAlpha = v->toBool(); }),
        M::property("name", [](mvObject& o) { return makeVString(o.name); },
                    [](mvObject& o, mvVariant* v) { o.name = v->toText(); }),
        M::property("radius", [](mvObject& o) { return makeVFloatPtr(&o.radius, o, radiusWrittenThrough); },
                    [](mvObject& o, mvVariant* v) {
                        // Stored first, because radiusWritten expects the new radius in place.
                        o.radius = v->toFloat();
                        o.radiusWritten();
                    }),
        M::property("minDrawDistance", [](mvObject& o) { return makeVFloatPtr(&o.minDrawDistance, &o); },
                    [](mvObject& o, mvVariant* v) { o.minDrawDistance = v->toFloat(); }),
        M::property("maxDrawDistance", [](mvObject& o) { return makeVFloatPtr(&o.maxDrawDistance, &o); },
                    [](mvObject& o, mvVariant* v) { o.maxDrawDistance = v->toFloat(); }),
    });
    return table;
}

const mvEventTable& mvObject::declaredEvents() {
    static const mvEventTable table(&mvModule::declaredEvents(), {
        {"loading", "progress", "now and then while a large scene file loads; progress from 0 to 1."},
        {"subObj_<name>", "", "before the sub-object of that name is read; a handler may return the object to fill."},
        {"loaded_<name>", "object", "when the sub-object of that name has been read."},
        {"material_<name>", "shader, colorMap, collide", "for each material of that name as a model loads; writing the arguments changes the material."},
        {"loaded", "", "when a model file has been loaded."},
    });
    return table;
}
