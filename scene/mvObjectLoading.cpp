// Reading model and scene files into an mvObject: the companion script, the chunk walk with its
// load events, and every read step. Counts and sizes come from the file and are bounded by the
// bytes left in their chunk before use; a broken mesh is skipped whole and the file reported
// once. Events may delete or reload the object being read: it is held for the load and reading
// stops once it is destroyed.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "core/mvBinary.h"
#include "core/mvMemoryFile.h"
#include "engine/mvMain.h"
#include "engine/mvScripting.h"
#include "scene/mvObject.h"
#include "scene/mvReaderState.h"
#include "script/mvScript.h"
#include "script/mvValueFactory.h"

namespace {

static_assert(std::endian::native == std::endian::little, "vertex and index arrays are used as stored");

constexpr uint32_t CHUNK_OBJECT = 0x02000000;
constexpr uint32_t CHUNK_MESH_STEP = 0x10000; // mesh kind N is CHUNK_OBJECT + N * CHUNK_MESH_STEP
constexpr uint32_t CHUNK_VERTICES = 0x02011000;
constexpr uint32_t CHUNK_SKIN = 0x02011100;
constexpr uint32_t CHUNK_INDICES = 0x02012000;
constexpr uint32_t CHUNK_MATERIALS = 0x02013000;
constexpr uint32_t CHUNK_MATERIAL = 0x02013100;
constexpr uint32_t CHUNK_COLOR_MAP = 0x02013110;
constexpr uint32_t CHUNK_NORMAL_MAP = 0x02013120;
constexpr uint32_t CHUNK_SPECULAR_MAP = 0x02013130;
constexpr uint32_t CHUNK_SCENE = 0x02100000;
constexpr uint32_t CHUNK_SPLIT = 0x02101000;
constexpr uint32_t CHUNK_OBJECT_REF = 0x02102000;

constexpr uint32_t OBJECT_HEADER_SIZE = 60;
constexpr uint32_t OBJECT_NAME_SIZE = 32;
constexpr uint32_t VERTEX_SIZE = 36;
constexpr uint32_t SKIN_RECORD_SIZE = 8;
constexpr uint32_t MATERIAL_HEADER_SIZE = 72;
constexpr uint32_t MATERIAL_NAME_SIZE = 36;
constexpr uint32_t TEXTURE_RECORD_SIZE = 40;
constexpr uint32_t TEXTURE_NAME_SIZE = 32;
constexpr uint32_t SPLIT_RECORD_SIZE = 28;
constexpr uint32_t OBJECT_REF_SIZE = 156;
constexpr uint32_t REF_MODEL_NAME_SIZE = 64;

// mvMeshFlags of mesh kinds 1 to 7.
constexpr uint32_t MESH_KIND_FLAGS[8] = {
    0,
    MESH_VISUAL,
    MESH_COLLISION,
    MESH_RAY,
    MESH_VISUAL | MESH_KIND4,
    MESH_VISUAL | MESH_KIND5,
    MESH_VISUAL | MESH_KIND6,
    0,
};

static_assert(sizeof(mvVertex) == VERTEX_SIZE);

uint32_t meshKind(uint32_t id) {
    if (id < CHUNK_OBJECT + CHUNK_MESH_STEP || (id - CHUNK_OBJECT) % CHUNK_MESH_STEP != 0) return 0;
    const uint32_t kind = (id - CHUNK_OBJECT) / CHUNK_MESH_STEP;
    return kind <= 7 ? kind : 0;
}

float f32(const uint8_t* bytes) {
    return loadLittleEndian<float>(bytes);
}

uint32_t u32(const uint8_t* bytes) {
    return loadLittleEndian<uint32_t>(bytes);
}

mvVector3 vec3(const uint8_t* bytes) {
    return {f32(bytes), f32(bytes + 4), f32(bytes + 8)};
}

mvQuaternion quat(const uint8_t* bytes) {
    return {f32(bytes), f32(bytes + 4), f32(bytes + 8), f32(bytes + 12)};
}

mvColor color(const uint8_t* bytes) {
    return mvColor(bytes[0], bytes[1], bytes[2], bytes[3]);
}

// A name field: the text up to its first NUL, or the whole field when it has none.
std::string fixedName(const uint8_t* bytes, size_t field) {
    const auto* text = reinterpret_cast<const char*>(bytes);
    return std::string(text, strnlen(text, field));
}

mvObjectHeader objectHeader(const uint8_t* bytes) {
    return {fixedName(bytes, OBJECT_NAME_SIZE), vec3(bytes + 32), quat(bytes + 44)};
}

// The load in progress. Read steps called outside loadFromFile (tests, derived classes) share
// one spare context.
mvLoadContext& currentLoad() {
    static mvLoadContext spare;
    mvLoadContext* load = mvReaderState::current();
    return load ? *load : spare;
}

void markInvalid() {
    currentLoad().invalid = true;
}

void markMeshBroken() {
    mvLoadContext& load = currentLoad();
    load.meshBroken = true;
    load.invalid = true;
}

// Whether another module may be made below owner without passing the tree's depth limit.
bool hasRoomBelow(const mvModule* owner) {
    if (owner->depth() + 1 < mvModule::DEPTH_LIMIT) return true;
    markInvalid();
    return false;
}

void fireAndRelease(mvScriptObject& object, const std::string& event, const mvArgList& args) {
    if (mvVariant* result = object.fireEvent(event, &args)) result->release();
}

mvScripting* scriptingModule() {
    mvMain* root = mvMain::instance();
    return root ? dynamic_cast<mvScripting*>(root->scriptingModule()) : nullptr;
}

} // namespace

void mvObject::loadFromFile(const std::string& path, float scale) {
    mvHeldModule hold(this);
    mvNestingScope level;
    if (!level.entered()) return;

    disposeCompanionScript();
    const size_t slash = path.rfind('/');
    if (slash != std::string::npos) directory = path.substr(0, slash + 1);
    const size_t dot = path.rfind('.');
    const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    loadCompanionScript(hasExtension ? path.substr(0, dot + 1) + "script" : path + ".script");
    if (isDestroyed()) return;

    mvMemoryFile file(path, true);
    mvLoadScope load(path);
    // A NaN scale counts as a scale; the previous scale comes back, so a nested scaled load
    // leaves the rest of an outer one alone.
    const bool scaled = !(scale == 0);
    const mvVector3 previousScale = mvReaderState::vertexScale;
    if (scaled) mvReaderState::vertexScale = {scale, scale, scale};
    mvChunk top;
    if (file.readChunkHeader(top, nullptr)) {
        if (top.id == CHUNK_OBJECT)
            readObjectHeader(file, top, true);
        else if (top.id == CHUNK_SCENE)
            readScene(file, top);
        file.skipChunk(top);
    }
    // Only the first chunk is read; the rest is passed over, so a file cut short or damaged
    // anywhere is reported.
    file.skipToEnd();
    if (scaled) mvReaderState::vertexScale = previousScale;
    if (!isDestroyed()) reattachSkeleton();
    if (load.context.invalid || file.broken()) mvMain::errorMsg("Invalid model data in \"" + path + "\"");
}

void mvObject::loadCompanionScript(const std::string& path) {
    const mvMemoryFile file(path, false);
    if (!file.data() || file.size() == 0) return;
    auto* script = new mvScript(nullptr);
    script->setOwner(scriptingModule());
    script->setFileName(path);
    // Read whole before the object keeps it: a handler of a parse report may delete the object
    // or load it again, and must not free the script while it is being read.
    mvHeldModule hold(this);
    script->loadText(file.text());
    disposeCompanionScript();
    companionScript = script;
    if (isDestroyed()) return disposeCompanionScript();
    script->withStack().push_back(ownValue);
    if (mvVariant* result = script->evaluate()) result->release();
}

void mvObject::readObjectHeader(mvMemoryFile& file, mvChunk& chunk, bool topLevel) {
    const uint8_t* bytes = file.takeChunkBytes(chunk, OBJECT_HEADER_SIZE);
    if (!bytes) return;
    const mvObjectHeader header = objectHeader(bytes);
    readObjectBody(file, chunk, header, topLevel);
}

namespace {

// A sub-object chunk of object o: the object to fill (from a "subObj_" handler, else a new
// child), its body, "loaded_" + name, its "loaded" and o's containObject.
void readSubObject(mvObject& o, mvMemoryFile& file, mvChunk& chunk) {
    const uint8_t* bytes = file.takeChunkBytes(chunk, OBJECT_HEADER_SIZE);
    if (!bytes) return;
    const mvObjectHeader header = objectHeader(bytes);

    mvVariant* supplied = o.fireEvent("subObj_" + header.name, &mvNoArgs);
    mvObject* k = objectFromValueAs<mvObject>(supplied);
    if (supplied) supplied->release();
    if (o.isDestroyed()) return;
    if (k && k->isDestroyed()) k = nullptr;
    if (!k) {
        if (!hasRoomBelow(&o)) return;
        k = o.createObject(1, &o);
        if (!k) return;
    }
    mvHeldModule hold(k);
    k->materialEventTarget = mvWeak<mvObject>(&o);
    k->sortAlpha = o.sortAlpha;
    k->directory = o.directory;
    k->setVisible(true);
    k->readObjectBody(file, chunk, header, false);
    if (o.isDestroyed() || k->isDestroyed()) return;

    mvVariant* value = makeVObject(k);
    fireAndRelease(o, "loaded_" + header.name, mvArgList{value});
    value->release();
    if (o.isDestroyed() || k->isDestroyed()) return;
    k->onLoaded();
    if (o.isDestroyed() || k->isDestroyed()) return;
    o.containObject(*k);
}

} // namespace

void mvObject::readObjectBody(mvMemoryFile& file, mvChunk& chunk, const mvObjectHeader& header, bool topLevel) {
    mvNestingScope level;
    if (!level.entered()) return;
    mvHeldModule hold(this);
    if (!topLevel) {
        position = header.position;
        orientation = header.orientation;
    }
    updateWorldMatrix();
    name = header.name;
    bounds.setEmpty();
    meshBounds.setEmpty();
    radius = 0;

    mvChunk child;
    while (!isDestroyed() && file.readChunkHeader(child, &chunk)) {
        if (child.id == CHUNK_OBJECT)
            readSubObject(*this, file, child);
        else if (meshKind(child.id) != 0)
            readMesh(file, child);
        file.skipChunk(child);
    }
    if (isDestroyed()) return;

    savedPosition = position;
    savedOrientation = orientation;
    // Each product rounded to a float: the empty box of an object without vertices overflows
    // and gives an infinite distance.
    const mvVector3 e = meshBounds.size();
    const float xy = e.x * e.y, xz = e.x * e.z, yz = e.y * e.z;
    maxDrawDistance = 100 * std::sqrt(std::max({xy, xz, yz}));
    if (topLevel) onLoaded();
}

void mvObject::readMesh(mvMemoryFile& file, mvChunk& chunk) {
    mvLoadContext& load = currentLoad();
    load.materials.clear();
    load.meshBroken = false;

    mvMeshData mesh;
    mesh.flags = MESH_KIND_FLAGS[meshKind(chunk.id)];
    mvChunk child;
    while (!isDestroyed() && file.readChunkHeader(child, &chunk)) {
        if (child.id == CHUNK_VERTICES)
            readVertices(file, child, &mesh);
        else if (child.id == CHUNK_INDICES)
            readIndices(file, child, &mesh);
        else if (child.id == CHUNK_MATERIALS)
            readMaterials(file, child, &mesh);
        file.skipChunk(child);
    }
    if (!isDestroyed()) {
        if (load.meshBroken || !validateMesh(mesh))
            markInvalid();
        else
            meshLoaded(&mesh);
    }
    load.materials.clear();
}

namespace {

// The count elements of T that bytes hold, in place when aligned, else copied into storage.
template <class T, class Storage> T* arrayInPlace(uint8_t* bytes, uint32_t count, Storage& storage) {
    if (T* view = alignedView<T>(bytes)) return view;
    if (storage.size() < count) storage.resize(count);
    if (count) std::memcpy(static_cast<void*>(storage.data()), bytes, size_t(count) * sizeof(T));
    return storage.data();
}

// The box of points carried through world (each corner of the local box).
mvBoundingBox worldBox(const mvBoundingBox& local, const mvMatrix& world) {
    mvBoundingBox box;
    box.setEmpty();
    for (int32_t k = 0; k < 8; ++k) box.addPoint(world.transformPoint(local.corner(k)));
    return box;
}

} // namespace

void mvObject::readVertices(mvMemoryFile& file, mvChunk& chunk, mvMeshData* mesh) {
    mvLoadContext& load = currentLoad();
    const uint8_t* countBytes = file.takeChunkBytes(chunk, 4);
    if (!countBytes) return markMeshBroken();
    const uint32_t count = u32(countBytes);
    if (uint64_t(count) * VERTEX_SIZE > chunk.size) return markMeshBroken();
    mvVertex* vertices = arrayInPlace<mvVertex>(file.takeWritableChunkBytes(chunk, count * VERTEX_SIZE), count,
                                                load.vertices);
    mesh->vertices = vertices;
    mesh->vertexCount = count;
    mesh->skinWeights = nullptr;

    mvChunk child;
    while (file.readChunkHeader(child, &chunk)) {
        if (child.id == CHUNK_SKIN) readSkinWeights(file, child, mesh);
        file.skipChunk(child);
    }

    // Scaled and measured in one pass, with the box kept in locals (grown exactly as
    // mvBoundingBox::addPoint grows it: NaN never moves a bound). A scale of 1 writes nothing.
    struct Extent {
        float min = 1e32f, max = -1e32f;
        void grow(float v) {
            max = v > max ? v : max;
            min = v < min ? v : min;
        }
    };
    Extent box[3];
    const mvVector3 scale = mvReaderState::vertexScale;
    const bool scaled = !(scale.x == 1 && scale.y == 1 && scale.z == 1);
    double largestSquared = 0;
    for (uint32_t i = 0; i < count; ++i) {
        mvVector3& position = vertices[i].position;
        if (scaled) position = position * scale;
        const mvVector3 p = position;
        box[0].grow(p.x);
        box[1].grow(p.y);
        box[2].grow(p.z);
        largestSquared = std::max(largestSquared, double(p.x) * p.x + double(p.y) * p.y + double(p.z) * p.z);
    }
    const mvBoundingBox local{{box[0].min, box[1].min, box[2].min}, {box[0].max, box[1].max, box[2].max}};
    meshBounds.addBox(local);
    if (local.min.x <= local.max.x && local.min.y <= local.max.y && local.min.z <= local.max.z) {
        // The world box holds the local box turned into the world: exact for an object that is
        // only moved, a little larger when it is turned.
        bounds.addBox(worldBox(local, m_matrix));
    }
    // The largest length is the root of the largest square (as mvVector3::length computes it).
    radius = std::max(radius, float(std::sqrt(largestSquared)));
    if (mesh->skinWeights) {
        // Skinned vertices are kept in the frame of the object's owner.
        const mvMatrix local = localMatrix();
        for (uint32_t i = 0; i < count; ++i) vertices[i].position = local.transformPoint(vertices[i].position);
    }
}

void mvObject::readSkinWeights(mvMemoryFile& file, mvChunk& chunk, mvMeshData* mesh) {
    mvLoadContext& load = currentLoad();
    const uint8_t* head = file.takeChunkBytes(chunk, 4);
    if (!head) return markMeshBroken();
    const uint32_t recordsPerVertex = loadLittleEndian<uint16_t>(head);
    const uint64_t recordBytes = uint64_t(recordsPerVertex) * SKIN_RECORD_SIZE;
    if (recordBytes * mesh->vertexCount > chunk.size) return markMeshBroken();
    const uint8_t* bytes = file.takeChunkBytes(chunk, uint32_t(recordBytes * mesh->vertexCount));
    const uint32_t used = std::min<uint32_t>(recordsPerVertex, MESH_WEIGHT_SLOTS);

    load.weights.assign(size_t(mesh->vertexCount) * MESH_WEIGHT_SLOTS, mvBoneWeight{});
    usedBoneCount = 0;
    for (uint32_t v = 0; v < mesh->vertexCount; ++v) {
        const uint8_t* records = bytes + v * recordBytes;
        float sum = 0;
        for (uint32_t j = 0; j < used; ++j) sum += f32(records + j * SKIN_RECORD_SIZE + 4);
        // Weights that sum to 0 stay 0.
        const float factor = sum > 0 ? 1 / sum : sum;
        for (uint32_t j = 0; j < used; ++j) {
            mvBoneWeight& slot = load.weights[size_t(v) * MESH_WEIGHT_SLOTS + j];
            slot.bone = loadLittleEndian<uint16_t>(records + j * SKIN_RECORD_SIZE);
            slot.weight = f32(records + j * SKIN_RECORD_SIZE + 4) * factor;
            usedBoneCount = std::max(usedBoneCount, slot.bone + 1);
        }
    }
    usedBones.assign(size_t(usedBoneCount), 0);
    for (uint32_t v = 0; v < mesh->vertexCount; ++v)
        for (uint32_t j = 0; j < used; ++j) usedBones[size_t(load.weights[size_t(v) * MESH_WEIGHT_SLOTS + j].bone)] = 1;
    mesh->skinWeights = load.weights.data();
}

void mvObject::readIndices(mvMemoryFile& file, mvChunk& chunk, mvMeshData* mesh) {
    mvLoadContext& load = currentLoad();
    const uint8_t* countBytes = file.takeChunkBytes(chunk, 4);
    if (!countBytes) return markMeshBroken();
    const uint32_t count = u32(countBytes);
    if (uint64_t(count) * 4 > chunk.size) return markMeshBroken();
    mesh->indices = arrayInPlace<uint32_t>(file.takeWritableChunkBytes(chunk, count * 4), count, load.indices);
    mesh->indexCount = count;
}

void mvObject::readMaterials(mvMemoryFile& file, mvChunk& chunk, mvMeshData* mesh) {
    mvLoadContext& load = currentLoad();
    const uint8_t* countBytes = file.takeChunkBytes(chunk, 4);
    if (!countBytes) return markMeshBroken();
    const uint32_t count = u32(countBytes);
    // Every declared material needs room for at least a chunk header and its fixed header.
    if (uint64_t(count) * (mvMemoryFile::CHUNK_HEADER_SIZE + MATERIAL_HEADER_SIZE) > chunk.size)
        return markMeshBroken();
    // Materials the file declares but does not hold: empty ranges, shininess 1, collide 1.
    load.materials.clear();
    load.materials.resize(count);
    for (mvMeshMaterial& material : load.materials) {
        material.material.flags = 0;
        material.shininess = 1;
        material.collide = 1;
    }
    mesh->materials = load.materials.data();
    mesh->materialCount = count;

    uint32_t next = 0;
    mvChunk child;
    while (!isDestroyed() && file.readChunkHeader(child, &chunk)) {
        if (child.id == CHUNK_MATERIAL && next < count) readMaterial(file, child, &load.materials[next++]);
        file.skipChunk(child);
    }
}

void mvObject::readMaterial(mvMemoryFile& file, mvChunk& chunk, mvMeshMaterial* material) {
    const uint8_t* header = file.takeChunkBytes(chunk, MATERIAL_HEADER_SIZE);
    if (!header) return markMeshBroken();
    const std::string materialName = fixedName(header, MATERIAL_NAME_SIZE);
    const uint8_t intensity = header[36];
    mvMaterial& m = material->material;
    m.flags = 0;
    material->collide = 1;
    m.ambient = color(header + 40);
    m.diffuse = color(header + 44);
    m.specular = color(header + 48) * intensity;
    m.emission = color(header + 52);
    material->shininess = std::max<float>(1, header[37]);
    if (m.specular.brightness() > 3) m.flags |= MATERIAL_SPECULAR;
    if (m.emission.brightness() > 15) m.flags |= MATERIAL_GLOW;

    mvChunk child;
    while (file.readChunkHeader(child, &chunk)) {
        const bool isTexture = child.id == CHUNK_COLOR_MAP || child.id == CHUNK_NORMAL_MAP ||
                               child.id == CHUNK_SPECULAR_MAP;
        const uint8_t* record = isTexture ? file.takeChunkBytes(child, TEXTURE_RECORD_SIZE) : nullptr;
        if (record && record[0] == 0) {
            const std::string textureName = fixedName(record + 8, TEXTURE_NAME_SIZE);
            const std::string path = directory + textureName;
            if (child.id == CHUNK_COLOR_MAP) {
                if (!textureName.empty()) m.texture[0] = path;
                if (record[2] == 0 && record[3] > 1) m.flags |= MATERIAL_ALPHA;
                if (record[2] == 0 && record[3] == 1) m.flags |= MATERIAL_ALPHA_TEST;
            } else if (child.id == CHUNK_NORMAL_MAP) {
                if (!textureName.empty()) m.texture[1] = path;
                m.flags |= MATERIAL_NORMAL_MAP;
            } else {
                if (!textureName.empty()) m.texture[(m.flags & MATERIAL_NORMAL_MAP) ? 2 : 1] = path;
                m.specular = mvColor(255, 255, 255, 255) * intensity;
                m.flags |= MATERIAL_SPECULAR_MAP;
            }
        }
        file.skipChunk(child);
    }
    if (isDestroyed()) return;

    // The three values write through to this material only for the length of the event.
    mvVariant* shader = makeVStringPtr(&m.shader);
    mvVariant* colorMap = makeVStringPtr(&m.texture[0]);
    mvVariant* collide = makeVCharPtr(reinterpret_cast<int8_t*>(&material->collide));
    {
        mvObject* target = materialTarget();
        mvHeldModule hold(target);
        fireAndRelease(*target, "material_" + materialName, mvArgList{shader, colorMap, collide});
    }
    for (mvVariant* value : {shader, colorMap, collide}) {
        value->clear();
        value->release();
    }

    if ((m.flags & MATERIAL_ALPHA) && sortAlpha) m.flags |= MATERIAL_BUFFERED;
    material->firstVertex = u32(header + 56);
    material->vertexCount = u32(header + 60);
    material->firstIndex = u32(header + 64);
    material->indexCount = u32(header + 68);
}

void mvObject::readScene(mvMemoryFile& file, mvChunk& chunk) {
    mvHeldModule hold(this);
    mvChunk child;
    while (!isDestroyed() && file.readChunkHeader(child, &chunk)) {
        if (child.id == CHUNK_SPLIT)
            readSplitNode(file, child, this);
        else if (child.id == CHUNK_OBJECT_REF)
            readObjectRef(file, child, this);
        file.skipChunk(child);
    }
}

void mvObject::readSplitNode(mvMemoryFile& file, mvChunk& chunk, mvObjectContainer* parent) {
    mvNestingScope level;
    if (!level.entered()) return;
    const uint8_t* record = file.takeChunkBytes(chunk, SPLIT_RECORD_SIZE);
    if (!record) return;
    if (parent->isDestroyed() || !hasRoomBelow(parent)) return;
    auto* split = new mvSplit(parent);
    split->attachToOwner();
    mvHeldModule hold(split);
    split->bounds = {vec3(record), vec3(record + 12)};
    split->position = split->bounds.center();
    split->radius = f32(record + 24);
    split->setVisible(true);
    bounds.addBox(split->bounds);

    mvChunk child;
    while (!isDestroyed() && !split->isDestroyed() && file.readChunkHeader(child, &chunk)) {
        if (child.id == CHUNK_SPLIT)
            readSplitNode(file, child, split);
        else if (child.id == CHUNK_OBJECT_REF)
            readObjectRef(file, child, split);
        file.skipChunk(child);
    }
}

void mvObject::readObjectRef(mvMemoryFile& file, mvChunk& chunk, mvObjectContainer* parent) {
    const uint8_t* record = file.takeChunkBytes(chunk, OBJECT_REF_SIZE);
    if (!record) return;
    if (parent->isDestroyed() || !hasRoomBelow(parent)) return;
    const mvBoundingBox box{vec3(record), vec3(record + 12)};
    const float refRadius = f32(record + 24);
    const int32_t type = loadLittleEndian<int32_t>(record + 28);
    const std::string refName = fixedName(record + 32, OBJECT_NAME_SIZE);
    const std::string modelName = fixedName(record + 64, REF_MODEL_NAME_SIZE);
    const mvVector3 refPosition = vec3(record + 128);

    mvObject* k = createObject(type, parent);
    if (!k) return;
    mvHeldModule hold(k);
    k->materialEventTarget = mvWeak<mvObject>(this);
    k->position = refPosition;
    k->orientation = quat(record + 140);
    k->setMatrix(k->localMatrix() * m_matrix);
    const std::string path = directory + modelName;
    if (mvReaderState::isLoading(path))
        mvMain::errorMsg("File \"" + path + "\" refers to itself!");
    else
        k->loadFromFile(path, 0);
    if (isDestroyed()) return;
    if (!k->isDestroyed()) {
        k->name = refName;
        k->bounds = box;
        k->radius = refRadius;
        k->setVisible(true);
    }
    radius = std::max(radius, refPosition.length() + refRadius);
    bounds.addBox(box);

    if (++mvReaderState::referenceCount % mvReaderState::LOADING_EVENT_PERIOD == 0) {
        const float progress = file.size() ? float(file.position()) / float(file.size()) : 0.0f;
        mvVariant* value = makeVFloat(progress);
        fireAndRelease(*this, "loading", mvArgList{value});
        value->release();
    }
}
