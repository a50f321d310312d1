// mvModule: the node of the module tree that the engine updates and draws. A module has an
// owner, ordered children, its render items, a matrix and the visible/audible/enabled flags.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/mvMatrix.h"
#include "core/mvVector3.h"
#include "script/mvScriptObject.h"

class mvChildWalk;
class mvObjectContainer;
class mvSkeleton;
class mvVideo;
class mvVideoItem;

// Render items belong to the renderer, a layer above the tree: it installs how an item is
// deleted (its destructor leaves its module's list) and how its class is named.
class mvVideoItemSeam {
public:
    virtual ~mvVideoItemSeam() = default;
    virtual void deleteItem(mvVideoItem* item) = 0;
    virtual const char* className(const mvVideoItem* item) = 0;
};

// Installs seam (not owned); null removes it.
void setVideoItemSeam(mvVideoItemSeam* seam);

// Ownership: the reference a module is created with stands for its place in the tree; the
// owner's list holds no other. `destroyAndRelease` gives that reference up exactly once, however
// often it is asked (a "delete" handler deleting its own module, two deletes of one module).
// A module's constructor records its owner without joining its children: whoever creates a
// module calls `attachToOwner` right after construction.
class mvModule : public mvScriptObject {
public:
    // The deepest a module may stand below a tree's top (the root stands at 0). The tree's walks
    // recurse once per level, so scripts cannot build deeper trees.
    static constexpr int32_t DEPTH_LIMIT = 1000;
    static constexpr const char* MSG_TOO_DEEP = "Modules cannot be nested more than 1000 deep!";

    explicit mvModule(mvModule* owner);
    ~mvModule() override;

    const char* className() const override;
    static const mvMembers<mvModule>& members();
    const mvMemberTable* memberTable() const override { return &members(); }
    static const mvEventTable& declaredEvents();
    const mvEventTable* eventTable() const override { return &declaredEvents(); }

    // Appends child (no duplicate check, child's owner untouched), then childrenChanged.
    virtual void addChild(mvModule* child);
    // Removes child (the last occurrence, should it be listed twice), then childrenChanged in
    // either case. Constant time: a child knows its place in the list, so no sibling is searched
    // or moved (see m_children).
    virtual void removeChild(mvModule* child);
    // Hook after every change of the children made by the four operations that change them.
    virtual void childrenChanged();
    // Hook after a child's enabled flag changed through setEnabled (the update walk skips a
    // disabled child, so what it did for this module each update stops or starts again).
    virtual void childSwitched(mvModule* child);
    // Joins the owner's children, when there is an owner. Both are held for the call: the owner's
    // addChild may run handlers that delete either.
    virtual void attachToOwner();
    // Fires "delete", deletes the render items, destroys and releases the children, clears
    // visible and enabled, leaves the owner and drops the tag. Runs once: later calls do
    // nothing. Does not release the module itself. Holds the module and its owner to the end:
    // the handlers it runs may delete either, an ancestor or anything else.
    virtual void destroy();
    // Calls init of every child from the last to the first; false at the first false.
    virtual bool init();
    // Updates the enabled children from the last to the first, each held by a reference for its
    // call; a false update stops the walk and is passed up.
    virtual bool update(float dt);
    virtual void moveToFirst();
    virtual void moveToLast();
    virtual void deleteVideoItems();
    // Destroys and releases every child, until none is left. A child whose destroy is under way
    // already is taken out of the list and loses its owner; its destroy goes on without it.
    virtual void clear();
    // Moves the module under newOwner (null: detached). A destroyed module cannot rejoin the tree
    // and no module can be owned by itself or a descendant: such moves are refused and reported.
    // The module and both owners are held until the move ends. The owners' removeChild and
    // addChild may run handlers: one that deletes or moves this module ends the move (the
    // handler's stands), and a new owner that the handlers made unfit leaves it detached.
    virtual void setOwner(mvModule* newOwner);
    // Records video as this module's own device (a window records its device; null: none);
    // modules below it that record none find it through video(). The device clears the record
    // when it is destroyed.
    virtual void setVideo(mvVideo* video);
    virtual void setVisible(bool visible);
    virtual void setAudible(bool audible);
    virtual void setEnabled(bool enabled);
    virtual void setMatrix(const mvMatrix& matrix);
    // False keeps the module and its subtree from being drawn this time.
    virtual bool prepareDraw();
    virtual mvSkeleton* getSkeleton();
    // This module as an object container, or null: the box query walks many children, and a
    // dynamic_cast of each cost more than the whole query of a crowd of cars.
    virtual mvObjectContainer* asObjectContainer() { return nullptr; }
    // World velocity of a point given relative to this module: the owner's answer here.
    virtual mvVector3 pointVelocity(const mvVector3& point);

    // destroy, then the release of the reference the tree holds, once. The module may be gone
    // when this returns.
    void destroyAndRelease();
    // The "delete" builtin: destroyAndRelease, except that the root and the scripting module
    // refuse with an "errorMsg" (false).
    bool deleteModule();

    // Render-item list, kept by the renderer's items.
    void addVideoItem(mvVideoItem* item);
    // Removes every entry equal to item.
    void removeVideoItem(mvVideoItem* item);

    mvModule* owner() const { return m_owner; }
    // The children in order, without the places that removals left (see m_children).
    const std::vector<mvModule*>& children() const {
        if (m_vacancies > 0) closeVacancies();
        return m_children;
    }
    size_t childCount() const { return m_children.size() - m_vacancies; }
    // The child at index in the order of children(); null outside 0..childCount()-1. Vacant
    // places that form one run (a script that deletes the first child, or the middle one, again
    // and again) are stepped over without closing the list up.
    mvModule* childAt(size_t index) const;
    const std::vector<mvVideoItem*>& videoItems() const { return m_videoItems; }
    // The video device that draws this module: the one recorded on the nearest module of the
    // owner chain, this one first, so a module moved to another window draws with that
    // window's device, children and all. Null when there is none or it was destroyed: users
    // check.
    mvVideo* video() const;
    // The device recorded on this module itself (setVideo), or null.
    mvVideo* recordedVideo() const { return m_video; }
    const mvMatrix& matrix() const { return m_matrix; }
    bool isVisible() const { return m_visible != 0; }
    bool isAudible() const { return m_audible != 0; }
    bool isEnabled() const { return m_enabled != 0; }
    // Counts the moves and the destroy of this module. Code that runs handlers in the middle of a
    // move compares it before and after to learn whether a handler moved or deleted the module.
    uint32_t placementCount() const { return m_placementCount; }
    // Whether the owner chain of this module passes through ancestor (or is ancestor).
    bool isWithin(const mvModule* ancestor) const;
    // The number of owners above this module.
    int32_t depth() const;
    // The number of levels of this module's subtree (1 for a module without children).
    int32_t height() const;

protected:
    // Destroys and releases every child except keep (null: all), until none is left.
    void clearChildren(const mvModule* keep);
    // update's walk of the children, which ends before a child once a signal asked the run to
    // end (interruptRequested) or goOn (when given) answers false.
    bool updateChildren(float dt, bool (*goOn)() = nullptr);

    mvVariant* m_tag = nullptr;
    mvModule* m_owner;
    std::vector<mvVideoItem*> m_videoItems;
    mvMatrix m_matrix;
    uint8_t m_visible = 0;
    uint8_t m_audible = 0;
    uint8_t m_enabled = 1;

private:
    friend class mvChildWalk;

    // Takes child out of the list in constant time (its place becomes vacant), without
    // childrenChanged; false when it is not listed.
    bool vacate(mvModule* child);
    // Closes up the vacant places, keeping the order; the walks under way keep their place.
    void closeVacancies() const;
    // Renumbers the places of the children from first on.
    void renumberFrom(size_t first) const;
    mvVariant* childrenArray() const;
    mvVariant* videoItemsArray() const;
    void setOwnerFromValue(const mvVariant* value);
    // Why newOwner cannot take this module (a message), or null when it can.
    const char* ownerRefusal(const mvModule* newOwner) const;

    // The children in order. A removal leaves a vacant place (null) instead of moving the
    // siblings after it, and each child knows its place (m_place), so removing any child costs
    // the same however many siblings it has: a timer that ends, in a storm of thousands, takes
    // no longer than one alone. Vacant places are closed up in one pass once they are half of
    // the list, or when code reads the list (children()); the walks by position over it
    // (mvChildWalk) are told, so they keep their place. Vacant places at the end are dropped at
    // once.
    mutable std::vector<mvModule*> m_children;
    mutable size_t m_vacancies = 0;
    mutable size_t m_vacantFrom = 0;  // every vacant place lies in [m_vacantFrom, m_vacantTo)
    mutable size_t m_vacantTo = 0;
    mutable size_t m_place = 0;                  // in the owner's m_children
    mutable mvChildWalk* m_walks = nullptr;  // under way over m_children, innermost first

    bool m_treeReferenceReleased = false;
    uint32_t m_placementCount = 0;
    mvVideo* m_video = nullptr;
};

// Holds a reference on a module (none for null) for the length of a scope, also when an
// exception passes, so that the module's own event handlers cannot free it under the caller.
class mvHeldModule {
public:
    explicit mvHeldModule(mvModule* module) : m_module(module) {
        if (m_module) m_module->addRef();
    }
    ~mvHeldModule() {
        if (m_module) m_module->release();
    }
    mvHeldModule(const mvHeldModule&) = delete;
    mvHeldModule& operator=(const mvHeldModule&) = delete;

private:
    mvModule* m_module;
};
