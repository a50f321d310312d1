// The module tree: ownership, the init and update walks, destruction, reordering and the
// script members every module answers.
#include "engine/mvModule.h"

#include <algorithm>

#include "engine/mvMain.h"
#include "platform/mvMessageQueue.h"
#include "script/mvValueFactory.h"
#include "script/mvWeak.h"

namespace {

mvVideoItemSeam* videoItemSeam = nullptr;

// Owns one reference of a value for the length of a scope.
struct HeldValue {
    mvVariant* value;
    ~HeldValue() {
        if (value) value->release();
    }
};

const char* const MSG_OWNER_CYCLE = "A module cannot be owned by itself or by one of its children!";
const char* const MSG_DESTROYED_OWNER = "A deleted module cannot own modules or join the module tree!";
const char* const MSG_PROTECTED_OWNER = "The owner of the root or the scripting module cannot change!";
const char* const MSG_PROTECTED_DELETE = "The root and the scripting module cannot be deleted!";
const char* const MSG_PROTECTED_INIT = "The root and the scripting module cannot be initialised again!";

}  // namespace

// A walk by position over a module's children, from the last to the first: index is the place
// of the child being visited. Closing up vacant places moves index along with the child (or,
// for a vacant place, to where the children before it now end).
class mvChildWalk {
public:
    explicit mvChildWalk(const mvModule& module)
        : index(module.m_children.size()), m_module(module), m_outer(module.m_walks) {
        module.m_walks = this;
    }
    ~mvChildWalk() { m_module.m_walks = m_outer; }
    mvChildWalk(const mvChildWalk&) = delete;
    mvChildWalk& operator=(const mvChildWalk&) = delete;

    // The next child toward the first, or null once there is none; vacant places are passed.
    mvModule* previous() {
        while (index-- > 0) {
            if (index < m_module.m_children.size() && m_module.m_children[index]) return m_module.m_children[index];
        }
        return nullptr;
    }
    mvChildWalk* outer() const { return m_outer; }

    size_t index;

private:
    const mvModule& m_module;
    mvChildWalk* m_outer;
};

void setVideoItemSeam(mvVideoItemSeam* seam) {
    videoItemSeam = seam;
}

// ---- Script members ----

const mvMembers<mvModule>& mvModule::members() {
    using M = mvMember<mvModule>;
    static const mvMembers<mvModule> table(nullptr, {
        M::get("init", [](mvModule& m) {
            // The root and the scripting module ran theirs at start-up: again would start the
            // language and the start script a second time.
            if (mvMain::isProtected(&m)) {
                mvMain::errorMsg(MSG_PROTECTED_INIT);
                return makeVBool(false);
            }
            return makeVBool(m.init());
        }).changing(),
        M::get("clear", [](mvModule& m) -> mvVariant* { m.clear(); return nullptr; }).changing(),
        M::property("visible", [](mvModule& m) { return makeVBool(m.m_visible != 0); },
                    [](mvModule& m, mvVariant* v) { m.setVisible(v->toBool()); }),
        M::property("audible", [](mvModule& m) { return makeVBool(m.m_audible != 0); },
                    [](mvModule& m, mvVariant* v) { m.setAudible(v->toBool()); }),
        M::property("enabled", [](mvModule& m) { return makeVBool(m.m_enabled != 0); },
                    [](mvModule& m, mvVariant* v) { m.setEnabled(v->toBool()); }),
        M::property("tag", [](mvModule& m) { return m.m_tag ? m.m_tag->addRef() : nullptr; },
                    [](mvModule& m, mvVariant* v) {
                        mvVariant* previous = m.m_tag;
                        m.m_tag = v->adoptOrClone();
                        if (previous) previous->release();
                    }).keeping(),
        M::property("owner", [](mvModule& m) { return makeVObject(m.m_owner); },
                    [](mvModule& m, mvVariant* v) { m.setOwnerFromValue(v); }),
        M::get("show", [](mvModule& m) -> mvVariant* { m.setVisible(true); return nullptr; }).changing(),
        M::get("hide", [](mvModule& m) -> mvVariant* { m.setVisible(false); return nullptr; }).changing(),
        M::get("enable", [](mvModule& m) -> mvVariant* { m.setEnabled(true); return nullptr; }).changing(),
        M::get("disable", [](mvModule& m) -> mvVariant* { m.setEnabled(false); return nullptr; }).changing(),
        M::method("moveToFirst", 0, [](mvModule& m, const mvArgList&) -> mvVariant* { m.moveToFirst(); return nullptr; }),
        M::method("moveToLast", 0, [](mvModule& m, const mvArgList&) -> mvVariant* { m.moveToLast(); return nullptr; }),
        M::get("class", [](mvModule& m) { return makeVString(m.className()); }),
        M::get("count", [](mvModule& m) { return makeVInt(int32_t(m.childCount())); }),
        M::method("child", 1, [](mvModule& m, const mvArgList& args) {
            // An index outside the list names no module.
            const int32_t index = args[0]->toInt();
            return makeVObject(index >= 0 ? m.childAt(size_t(index)) : nullptr);
        }),
        M::get("children", [](mvModule& m) { return m.childrenArray(); }),
        M::get("videoitems", [](mvModule& m) { return m.videoItemsArray(); }),
    });
    return table;
}

const mvEventTable& mvModule::declaredEvents() {
    static const mvEventTable table(nullptr, {
        {"delete", "", "when the module is destroyed: by `delete`, with its owner, or at shutdown."},
    });
    return table;
}

mvVariant* mvModule::childrenArray() const {
    mvVariant* array = makeVArray();
    const std::vector<mvModule*>& list = children();
    for (size_t i = 0; i < list.size(); ++i) {
        HeldValue element{makeVObject(list[i])};
        array->setItem(std::to_string(i), element.value);
    }
    return array;
}

mvVariant* mvModule::videoItemsArray() const {
    mvVariant* array = makeVArray();
    for (size_t i = 0; i < m_videoItems.size(); ++i) {
        const char* name = videoItemSeam ? videoItemSeam->className(m_videoItems[i]) : "mvVideoItem";
        HeldValue element{makeVString(name)};
        array->setItem(std::to_string(i), element.value);
    }
    return array;
}

// "owner" takes an object value naming a module, or 0 / a value naming nothing for no owner.
// Any other value (a forged number, an object that is not a module) changes nothing.
void mvModule::setOwnerFromValue(const mvVariant* value) {
    if (mvMain::isProtected(this)) {
        mvMain::errorMsg(MSG_PROTECTED_OWNER);
        return;
    }
    const int32_t handle = value->toInt();
    if (handle == 0) {
        setOwner(nullptr);
        return;
    }
    if (auto* module = mvWeak<mvModule>::lookup(handle)) setOwner(module);
}

// ---- Tree operations ----

mvModule::mvModule(mvModule* owner) : m_owner(owner) {}

mvModule::~mvModule() {
    // Normally destroy has emptied both links already; a module freed without it must not
    // leave its owner or its children pointing at freed memory.
    if (m_owner) m_owner->vacate(this);
    for (mvModule* child : m_children) {
        if (child) child->m_owner = nullptr;
    }
    if (m_tag) m_tag->release();
}

const char* mvModule::className() const {
    return "mvModule";
}

void mvModule::addChild(mvModule* child) {
    child->m_place = m_children.size();
    m_children.push_back(child);
    childrenChanged();
}

void mvModule::removeChild(mvModule* child) {
    vacate(child);
    childrenChanged();
}

bool mvModule::vacate(mvModule* child) {
    size_t place = child->m_place;
    if (place >= m_children.size() || m_children[place] != child) {
        // Not where it was placed: listed twice, or not at all. The last occurrence goes.
        const auto found = std::find(m_children.rbegin(), m_children.rend(), child);
        if (found == m_children.rend()) return false;
        place = size_t(std::distance(found, m_children.rend())) - 1;
    }
    m_children[place] = nullptr;
    ++m_vacancies;
    m_vacantFrom = m_vacancies == 1 ? place : std::min(m_vacantFrom, place);
    m_vacantTo = m_vacancies == 1 ? place + 1 : std::max(m_vacantTo, place + 1);
    while (!m_children.empty() && !m_children.back()) {
        m_children.pop_back();
        --m_vacancies;
    }
    m_vacantTo = std::min(m_vacantTo, m_children.size());
    // Closing up costs one pass over the list, once at least half of it is vacant: removals
    // stay constant time on average.
    if (m_vacancies > 16 && m_vacancies * 2 > m_children.size()) closeVacancies();
    return true;
}

mvModule* mvModule::childAt(size_t index) const {
    // The vacant places fill [m_vacantFrom, m_vacantTo) exactly when they are as many as its
    // places: the children before it keep their index, those after it are that many further on.
    if (m_vacancies > 0 && m_vacantTo - m_vacantFrom != m_vacancies) closeVacancies();
    if (m_vacancies > 0 && index >= m_vacantFrom) index += m_vacancies;
    return index < m_children.size() ? m_children[index] : nullptr;
}

void mvModule::closeVacancies() const {
    size_t kept = 0;
    for (size_t place = 0; place < m_children.size(); ++place) {
        for (mvChildWalk* walk = m_walks; walk; walk = walk->outer()) {
            if (walk->index == place) walk->index = kept;
        }
        if (mvModule* child = m_children[place]) {
            child->m_place = kept;
            m_children[kept++] = child;
        }
    }
    for (mvChildWalk* walk = m_walks; walk; walk = walk->outer()) {
        if (walk->index >= m_children.size()) walk->index = kept + (walk->index - m_children.size());
    }
    m_children.resize(kept);
    m_vacancies = 0;
}

void mvModule::renumberFrom(size_t first) const {
    for (size_t place = first; place < m_children.size(); ++place) m_children[place]->m_place = place;
}

void mvModule::childrenChanged() {}

void mvModule::childSwitched(mvModule*) {}

void mvModule::attachToOwner() {
    if (!m_owner) return;
    const mvHeldModule self(this);
    const mvHeldModule owner(m_owner);
    m_owner->addChild(this);
}

void mvModule::destroy() {
    if (isDestroyed()) return;
    markDestroyed();
    ++m_placementCount;
    // Our own reference and the owner's: a handler run below may delete this module, its owner
    // or any ancestor, and the steps below still need both.
    const mvHeldModule self(this);
    const mvHeldModule owner(m_owner);
    if (mvVariant* result = fireEvent("delete", &mvNoArgs)) result->release();
    deleteVideoItems();
    clear();
    m_visible = 0;
    m_enabled = 0;
    if (m_owner) m_owner->removeChild(this);
    m_owner = nullptr;
    if (m_tag) {
        mvVariant* tag = m_tag;
        m_tag = nullptr;
        tag->release();
    }
}

void mvModule::destroyAndRelease() {
    const mvHeldModule self(this);
    destroy();
    if (!m_treeReferenceReleased) {
        m_treeReferenceReleased = true;
        release();
    }
}

bool mvModule::deleteModule() {
    if (mvMain::isProtected(this)) {
        mvMain::errorMsg(MSG_PROTECTED_DELETE);
        return false;
    }
    destroyAndRelease();
    return true;
}

// Both walks go by position and re-check it, since a child's code may change the list, and hold
// a reference on the child they call, since that code may delete it.
bool mvModule::init() {
    mvChildWalk walk(*this);
    while (mvModule* child = walk.previous()) {
        const mvHeldModule held(child);
        if (!child->init()) return false;
    }
    return true;
}

bool mvModule::update(float dt) { return updateChildren(dt); }

// A signal ends the walk between two children: thousands of timers, clocks or other modules
// under one owner do not hold the run up after it.
bool mvModule::updateChildren(float dt, bool (*goOn)()) {
    mvChildWalk walk(*this);
    while (mvModule* child = walk.previous()) {
        if (interruptRequested() || (goOn && !goOn())) break;
        if (!child->m_enabled) continue;
        const mvHeldModule held(child);
        if (!child->update(dt)) return false;
    }
    return true;
}

void mvModule::moveToFirst() {
    if (!m_owner) return;
    const std::vector<mvModule*>& siblings = m_owner->children();
    const size_t place = m_place;
    if (place >= siblings.size() || siblings[place] != this || place == 0) return;
    std::rotate(m_owner->m_children.begin(), m_owner->m_children.begin() + ptrdiff_t(place),
                m_owner->m_children.begin() + ptrdiff_t(place) + 1);
    m_owner->renumberFrom(0);
    m_owner->childrenChanged();
}

void mvModule::moveToLast() {
    if (!m_owner) return;
    const std::vector<mvModule*>& siblings = m_owner->children();
    const size_t place = m_place;
    // Already last (the desktop's cursor after each change of its children): nothing to do.
    if (place >= siblings.size() || siblings[place] != this || place + 1 == siblings.size()) return;
    m_owner->m_children.erase(m_owner->m_children.begin() + ptrdiff_t(place));
    m_owner->m_children.push_back(this);
    m_owner->renumberFrom(place);
    m_owner->childrenChanged();
}

void mvModule::deleteVideoItems() {
    while (!m_videoItems.empty()) {
        mvVideoItem* item = m_videoItems.back();
        if (videoItemSeam) videoItemSeam->deleteItem(item);
        // An item's destructor leaves the list; without a renderer nothing can.
        if (!m_videoItems.empty() && m_videoItems.back() == item) m_videoItems.pop_back();
    }
}

void mvModule::clear() {
    clearChildren(nullptr);
}

void mvModule::clearChildren(const mvModule* keep) {
    // Loops until no child is left: a "delete" handler may add children while we clear.
    for (;;) {
        const auto last = std::find_if(m_children.rbegin(), m_children.rend(),
                                       [keep](const mvModule* child) { return child && child != keep; });
        if (last == m_children.rend()) return;
        mvModule* child = *last;
        const mvHeldModule held(child);
        child->destroyAndRelease();
        // A child whose destroy was under way already (a handler of it deleted this module) is
        // still listed: it is taken out here and forgets this module, so the loop ends and the
        // child's own destroy, which goes on, never reaches this module again. A finished
        // destroy has left the list and its owner (null), so the list is not searched then:
        // the shutdown of many children stays linear.
        if (child->m_owner == this &&
            std::find(m_children.begin(), m_children.end(), child) != m_children.end()) {
            removeChild(child);
            if (child->m_owner == this) child->m_owner = nullptr;
        }
    }
}

int32_t mvModule::depth() const {
    int32_t levels = 0;
    for (const mvModule* module = m_owner; module; module = module->m_owner) ++levels;
    return levels;
}

int32_t mvModule::height() const {
    // Level by level, without recursion.
    int32_t levels = 0;
    std::vector<const mvModule*> level{this};
    while (!level.empty()) {
        ++levels;
        std::vector<const mvModule*> next;
        for (const mvModule* module : level) next.insert(next.end(), module->children().begin(), module->children().end());
        level.swap(next);
    }
    return levels;
}

bool mvModule::isWithin(const mvModule* ancestor) const {
    for (const mvModule* module = this; module; module = module->m_owner) {
        if (module == ancestor) return true;
    }
    return false;
}

const char* mvModule::ownerRefusal(const mvModule* newOwner) const {
    if (!newOwner) return nullptr;
    if (isDestroyed() || newOwner->isDestroyed()) return MSG_DESTROYED_OWNER;
    if (newOwner->isWithin(this)) return MSG_OWNER_CYCLE;
    if (newOwner->depth() + height() > DEPTH_LIMIT) return MSG_TOO_DEEP;
    return nullptr;
}

void mvModule::setOwner(mvModule* newOwner) {
    if (const char* refusal = ownerRefusal(newOwner)) {
        mvMain::errorMsg(refusal);
        return;
    }
    const mvHeldModule self(this);
    const mvHeldModule heldOld(m_owner);
    const mvHeldModule heldNew(newOwner);
    const uint32_t move = ++m_placementCount;
    if (m_owner) {
        m_owner->removeChild(this);
        if (m_placementCount != move) return;
    }
    // The handlers of the old owner may have deleted the new one or put it below this module.
    if (const char* refusal = ownerRefusal(newOwner)) {
        mvMain::errorMsg(refusal);
        newOwner = nullptr;
    }
    m_owner = newOwner;
    if (newOwner) newOwner->addChild(this);
    else mvMain::keepDetached(this);
}

void mvModule::setVideo(mvVideo* video) {
    m_video = video;
}

mvVideo* mvModule::video() const {
    for (const mvModule* module = this; module; module = module->m_owner)
        if (module->m_video) return module->m_video;
    return nullptr;
}

void mvModule::setVisible(bool visible) {
    m_visible = visible;
}

void mvModule::setAudible(bool audible) {
    m_audible = audible;
}

void mvModule::setEnabled(bool enabled) {
    const bool changed = (m_enabled != 0) != enabled;
    m_enabled = enabled;
    if (changed && m_owner) m_owner->childSwitched(this);
}

void mvModule::setMatrix(const mvMatrix& matrix) {
    m_matrix = matrix;
}

bool mvModule::prepareDraw() {
    return true;
}

mvSkeleton* mvModule::getSkeleton() {
    return nullptr;
}

mvVector3 mvModule::pointVelocity(const mvVector3& point) {
    // A module outside the tree does not move with anything.
    return m_owner ? m_owner->pointVelocity(point) : mvVector3();
}

void mvModule::addVideoItem(mvVideoItem* item) {
    m_videoItems.push_back(item);
}

void mvModule::removeVideoItem(mvVideoItem* item) {
    std::erase(m_videoItems, item);
}
