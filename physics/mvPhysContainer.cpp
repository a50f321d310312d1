#include "physics/mvPhysContainer.h"

#include "physics/mvPhysObj.h"

mvModule* makePhysContainer(mvModule* module) {
    auto* object = dynamic_cast<mvObject*>(module);
    if (!object || object->isDestroyed()) return nullptr;
    const mvHeldModule heldObject(object);
    const mvVector3 centre = (object->meshBounds.min + object->meshBounds.max) * 0.5f;
    const mvQuaternion turn = object->orientation;
    auto* body = new mvPhysObj(object->owner());
    const mvHeldModule heldBody(body);
    body->attachToOwner();
    body->setOrientation(turn);
    body->setPosition(object->position + turn.rotate(centre));
    body->setVelocity(mvVector3());
    object->setOwner(body);
    // The move runs the old owner's handlers (a vehicle lets a passenger go): one that deleted
    // or moved the object, or deleted the body, leaves nothing to contain.
    if (object->owner() != body) {
        body->destroyAndRelease();
        return nullptr;
    }
    object->setPosition(-centre);
    object->setOrientation(mvQuaternion());
    // The body's box starts as the zero box at the origin: emptied, it holds only the object,
    // so the inertia box is the object's own.
    body->bounds.setEmpty();
    body->containObject(*object);
    return body;
}
