// mvObject: the scene object. A container with an orientation, a name, a directory, a companion
// script, an optional skeleton, a mesh box, draw distances and a saved transform. It builds its
// world matrix each frame from its owner's, culls itself against the view cone, reads model and
// scene files into itself, hands every mesh to meshLoaded and generates boxes and ellipsoids.
// Physics, skeleton and vehicle classes specialise it through its virtual operations.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/mvQuaternion.h"
#include "render/mvChaseCamera.h"
#include "render/mvRenderRecords.h"
#include "scene/mvObjectContainer.h"
#include "script/mvWeak.h"

class mvMemoryFile;
class mvMeshMaterial;
class mvScript;
class mvStateAnim;
struct mvChunk;

// The fixed header of an object chunk: name, position and orientation in the owner's frame.
struct mvObjectHeader {
    std::string name;
    mvVector3 position{0, 0, 0};
    mvQuaternion orientation;
};

class mvObject : public mvObjectContainer, public mvCameraTarget {
public:
    explicit mvObject(mvModule* owner);
    ~mvObject() override;

    const char* className() const override { return "mvObject"; }
    static const mvMembers<mvObject>& members();
    const mvMemberTable* memberTable() const override { return &members(); }
    static const mvEventTable& declaredEvents();
    const mvEventTable* eventTable() const override { return &declaredEvents(); }

    // ---- mvModule ----
    // Deletes the companion script, then the module's destroy.
    void destroy() override;
    // The world transform (unless bone-driven), then the children.
    bool update(float dt) override;
    // Keeps the world pose: the own transform is re-expressed in the new owner's frame.
    void setOwner(mvModule* newOwner) override;
    // Culling against the current camera's view cone; a bone-driven object is always drawn.
    bool prepareDraw() override;
    mvSkeleton* getSkeleton() override;
    // The owner's answer for the point moved by position turned into world axes.
    mvVector3 pointVelocity(const mvVector3& point) override;

    // ---- mvObjectContainer ----
    // The container's query; when it holds, this object joins the list after its sub-objects.
    bool collectOverlapping(mvCandidateList* list, const mvBoundingBox* box) override;
    // This object when its name equals name, else the container's search.
    mvObject* findObject(const std::string& name) override;

    // ---- mvObject, in this order ----
    // A new skeleton owned by this object, not yet linked into its children.
    virtual mvSkeleton* createSkeleton();
    // A new plain object under owner, linked into its children; type is not used here.
    virtual mvObject* createObject(int32_t type, mvModule* owner);
    // Fires "loaded".
    virtual void onLoaded();
    // Asked by the skeleton's state machine for each animation entry: the entry or null.
    virtual mvStateAnim* filterStateAnim(mvStateAnim* entry);
    // Readers of the model and scene chunks (scene/mvObjectLoading.cpp).
    virtual void readScene(mvMemoryFile& file, mvChunk& chunk);
    virtual void readSplitNode(mvMemoryFile& file, mvChunk& chunk, mvObjectContainer* parent);
    virtual void readObjectRef(mvMemoryFile& file, mvChunk& chunk, mvObjectContainer* parent);
    virtual void readObjectBody(mvMemoryFile& file, mvChunk& chunk, const mvObjectHeader& header, bool topLevel);
    virtual void readObjectHeader(mvMemoryFile& file, mvChunk& chunk, bool topLevel);
    virtual void readMesh(mvMemoryFile& file, mvChunk& chunk);
    virtual void readSkinWeights(mvMemoryFile& file, mvChunk& chunk, mvMeshData* mesh);
    virtual void readVertices(mvMemoryFile& file, mvChunk& chunk, mvMeshData* mesh);
    virtual void readIndices(mvMemoryFile& file, mvChunk& chunk, mvMeshData* mesh);
    virtual void readMaterials(mvMemoryFile& file, mvChunk& chunk, mvMeshData* mesh);
    virtual void readMaterial(mvMemoryFile& file, mvChunk& chunk, mvMeshMaterial* material);
    // Called once for every mesh read or generated for this object (valid only during the
    // call): a visual mesh gets a mesh item when the object has a video device.
    virtual void meshLoaded(mvMeshData* mesh);
    // Reads a model or scene file into this object; scale 0 keeps the global vertex scale.
    virtual void loadFromFile(const std::string& path, float scale);
    // Reads a skeleton file into a new skeleton; a missing or empty file changes nothing.
    virtual void loadSkeleton(const std::string& path);
    // Generated meshes (scene/mvMeshGenerators.cpp). An ellipsoid of more than
    // MAX_GENERATED_VERTICES vertices is refused with a script error and changes nothing.
    virtual void genMeshBox(const mvVector3& size);
    virtual void genMeshEllipsoid(const mvVector3& size, int32_t segments);
    // Vertices of the ellipsoid of this many segments (2, the poles, below 4 segments).
    static int64_t ellipsoidVertexCount(int32_t segments);
    // Loads and runs the companion script when its file exists and is not empty.
    virtual void loadCompanionScript(const std::string& path);
    virtual void setPosition(const mvVector3& position);
    virtual void setOrientation(const mvQuaternion& orientation);
    // A write of script x, y or z (axis 0, 1, 2): setPosition with that coordinate changed, so
    // that derived classes move what follows the position (a collision shape). The world
    // matrix follows at the next update.
    void setCoordinate(int32_t axis, float value);
    // A script wrote the radius (already stored): derived classes whose shape it is reshape it.
    virtual void radiusWritten() {}
    // Turns to q about pivot (relative to savedPosition).
    virtual void setOrientationAbout(const mvQuaternion& q, const mvVector3& pivot);
    virtual void setSkeleton(mvSkeleton* skeleton);
    mvQuaternion getViewOrientation() const override;
    // A subtree below this object (through containers) is about to leave its owner: deleted or
    // moved. Passed on to the nearest object above; collision objects wake what rested on it.
    virtual void subtreeLeaving(mvModule& subtree);

    // ---- helpers ----
    // The world matrix from the own transform and the owner's world matrix (as update does it).
    void updateWorldMatrix();
    // Grows meshBounds, bounds and radius to hold other (a sub-object).
    void containObject(const mvObject& other);
    // The own transform: toMatrix(orientation, position).
    mvMatrix localMatrix() const;
    mvScript* companion() const { return companionScript; }
    // The object on which "material_" events fire: materialEventTarget, or this once it is gone.
    mvObject* materialTarget();

    mvQuaternion orientation;
    std::string directory;               // of the last loaded file, with its trailing "/"
    std::string name;
    mvVariant* ownValue;                 // $_ of the companion script; one reference for life
    mvBoundingBox meshBounds{};          // own vertices and sub-objects, own frame
    mvQuaternion viewOrientation;
    uint8_t sortAlpha = 0;               // transparent materials loaded get MATERIAL_BUFFERED
    mvSkeleton* skeleton = nullptr;      // a child module; not owned through this field
    uint8_t boneDriven = 0;              // the skeleton sets the matrix; never culled
    int32_t usedBoneCount = 0;
    std::vector<uint8_t> usedBones;      // per bone: 1 when the last skinned mesh weighs on it
    mvQuaternion savedOrientation;
    mvVector3 savedPosition{0, 0, 0};
    mvWeak<mvObject> materialEventTarget;
    float minDrawDistance = 0;
    float maxDrawDistance = 1e16f;

protected:
    // The write hook of the x, y and z write-through values: setPosition with the new position.
    static void positionWritten(mvScriptObject& owner);
    // The write hook of the radius's write-through value: radiusWritten.
    static void radiusWrittenThrough(mvScriptObject& owner);
    // An object value of the skeleton (a null object value when there is none).
    mvVariant* skeletonValue() const;
    // After a load: the skeleton ties this object and its descendants to its bones again.
    void reattachSkeleton();
    // Deletes the companion script now, or once its running code has returned.
    void disposeCompanionScript();

    mvScript* companionScript = nullptr; // owned
};
