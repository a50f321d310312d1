// The module tree: walks, destruction, reordering, ownership and the script members.
#include <gtest/gtest.h>

#include "engine/moduleTesting.h"
#include "script/mvVObject.h"
#include "script/mvWeak.h"

namespace {

using Module = TreeTest;

// The constructor records the owner but leaves the owner's child list alone; only attachToOwner()
// adds the child, so a module built without that call has an owner that does not count it.
TEST_F(Module, JoinsOwnerOnlyWhenAttached) {
    auto* child = new RecordingModule(&root, "a", log);
    EXPECT_EQ(call(root, "count"), "0");
    EXPECT_EQ(child->owner(), &root);
    child->attachToOwner();
    EXPECT_EQ(call(root, "count"), "1");
}

// Children are kept in the order they were attached and the walk starts at the back, so the newest
// child is updated first.
TEST_F(Module, UpdateGoesFromLastToFirst) {
    RecordingModule* first = make(&root, "1");
    make(&root, "2");
    RecordingModule* third = make(&root, "3");
    EXPECT_TRUE(root.update(0.01f));
    EXPECT_EQ(log, (std::vector<std::string>{"3", "2", "1"}));

    log.clear();
    EXPECT_EQ(call(*first, "moveToLast"), "<none>");
    EXPECT_TRUE(root.update(0.01f));
    EXPECT_EQ(log, (std::vector<std::string>{"1", "3", "2"}));

    log.clear();
    // Moving "3" to the front turns 2 3 1 into 3 2 1, so the updates come as 1 2 3.
    call(*third, "moveToFirst");
    root.update(0.01f);
    EXPECT_EQ(log, (std::vector<std::string>{"1", "2", "3"}));
}

TEST_F(Module, ReorderingCallsTheHookOnlyOnChange) {
    struct Counting : mvModule {
        using mvModule::mvModule;
        // Counts how often the owner is told that its list changed; attaching a child counts as
        // well as reordering.
        void childrenChanged() override { ++changes; }
        int changes = 0;
    };
    auto* owner = new Counting(&root);
    owner->attachToOwner();
    RecordingModule* a = make(owner, "a");
    RecordingModule* b = make(owner, "b");
    // One change for each of the two attachments in make().
    EXPECT_EQ(owner->changes, 2);
    // a is already first and b already last, so neither call moves anything and the count must
    // stay at 2.
    a->moveToFirst();
    b->moveToLast();
    EXPECT_EQ(owner->changes, 2);
    // This one really turns a b into b a, so the hook runs a third time.
    a->moveToLast();
    EXPECT_EQ(owner->changes, 3);
    EXPECT_EQ(owner->children(), (std::vector<mvModule*>{b, a}));
}

// "off" was attached last and would come first in both walks, so its absence from the update log
// is due to the disabled flag alone.
TEST_F(Module, DisabledChildSkippedByUpdateReachedByInit) {
    make(&root, "on");
    RecordingModule* off = make(&root, "off");
    call(*off, "disable");
    EXPECT_EQ(call(*off, "enabled"), "false");
    root.update(0.01f);
    EXPECT_EQ(log, (std::vector<std::string>{"on"}));
    log.clear();
    // The init walk ignores the enabled flag, so a disabled child is still initialised and can be
    // enabled later.
    EXPECT_TRUE(root.init());
    EXPECT_EQ(log, (std::vector<std::string>{"init off", "init on"}));
}

TEST_F(Module, FalseUpdateStopsTheWalk) {
    make(&root, "low");
    RecordingModule* stopper = make(&root, "stop");
    make(&root, "high");
    stopper->onUpdate = [] { return false; };
    EXPECT_FALSE(root.update(0.01f));
    EXPECT_EQ(log, (std::vector<std::string>{"high", "stop"}));
    // The walk holds a reference to the child it is updating; after the early exit only the tree's
    // own reference may be left.
    EXPECT_EQ(stopper->refCount(), 1);
}

TEST_F(Module, FalseInitStopsTheWalk) {
    make(&root, "low");
    RecordingModule* failing = make(&root, "fail");
    failing->onInit = [] { return false; };
    EXPECT_FALSE(root.init());
    // "fail" is last in the list and so is initialised first; its false ends the walk before "low"
    // is reached, and root.init() passes the false on.
    EXPECT_EQ(log, (std::vector<std::string>{"init fail"}));
}

TEST_F(Module, DestroyFiresDeleteOnParentThenChildrenLastToFirst) {
    RecordingModule* parent = make(&root, "parent");
    RecordingModule* a = make(parent, "a");
    RecordingModule* b = make(parent, "b");
    make(b, "b1");
    logDelete(*parent, "parent");
    logDelete(*a, "a");
    logDelete(*b, "b");
    logDelete(*b->children()[0], "b1");
    bool aFreed = false;
    a->freed = &aFreed;
    // Both flags are set so that the checks after destroy() can tell which ones it resets: visible
    // and enabled go to false, audible keeps its value.
    parent->setAudible(true);
    parent->setVisible(true);
    set(*parent, "tag", makeVString("tagged"));

    parent->addRef();  // keep it to look at afterwards
    parent->destroy();
    // Each module's handler runs before those of its own children, and siblings go from last to
    // first: b and its child b1 are finished before a starts.
    EXPECT_EQ(log, (std::vector<std::string>{"delete parent", "delete b", "delete b1", "delete a"}));
    EXPECT_TRUE(aFreed);
    EXPECT_TRUE(parent->children().empty());
    EXPECT_EQ(parent->owner(), nullptr);
    EXPECT_EQ(call(root, "count"), "0");
    EXPECT_FALSE(parent->isVisible());
    EXPECT_FALSE(parent->isEnabled());
    EXPECT_TRUE(parent->isAudible());
    EXPECT_EQ(call(*parent, "tag"), "<none>");

    parent->destroy();  // a second destroy does nothing
    EXPECT_EQ(log.size(), 4u);
    // Two references are left to give up: the one from addRef() above and the one the module was
    // created with, which destroy() does not release.
    parent->release();
    parent->release();
}

// The child has two references during its update, the tree's and the walk's. deleteModule() gives
// up the first, so the object is still valid while its own onUpdate runs and is freed when the
// walk moves on.
TEST_F(Module, ChildDeletingItselfInUpdateLivesUntilTheWalkLetsGo) {
    RecordingModule* child = make(&root, "self");
    bool freed = false;
    child->freed = &freed;
    child->onUpdate = [&] {
        child->deleteModule();
        EXPECT_FALSE(freed);
        EXPECT_EQ(child->refCount(), 1);  // the walk's reference
        child->deleteModule();            // a second delete gives up nothing more
        EXPECT_EQ(child->refCount(), 1);
        return true;
    };
    EXPECT_TRUE(root.update(0.01f));
    EXPECT_TRUE(freed);
    EXPECT_EQ(call(root, "count"), "0");
}

// A child's update deletes siblings: the walk goes on over those left, each once, in order,
// whichever side of it they stood on and however many go (enough to close up the list's places
// under the walk); the list keeps its order and its members answer by it.
TEST_F(Module, UpdateDeletingSiblingsVisitsEachOfTheRestOnce) {
    // Numbers in a row are creation indices. In the first, child 3 of six deletes child 1: 5, 4
    // and 3 were already visited, 2 and 0 follow, and 0 2 3 4 5 remain. In the second, child 4 has
    // had its update before it is deleted, so all six visits are logged.
    struct Row {
        const char* what;
        int children;
        int deleter;
        std::vector<int> deleted;
        std::string visits;  // the frame's updates, by index
        std::string left;    // the children after it, in order
    };
    const std::vector<int> firstThirty = [] {
        std::vector<int> ids;
        for (int i = 0; i < 30; ++i) ids.push_back(i);
        return ids;
    }();
    const Row rows[] = {
        {"an older one", 6, 3, {1}, "5 4 3 2 0", "0 2 3 4 5"},
        {"a newer one", 6, 3, {4}, "5 4 3 2 1 0", "0 1 2 3 5"},
        {"itself", 6, 3, {3}, "5 4 3 2 1 0", "0 1 2 4 5"},
        {"both sides", 6, 3, {0, 5, 1, 4}, "5 4 3 2", "2 3"},
        {"thirty older ones", 40, 39, firstThirty, "39 38 37 36 35 34 33 32 31 30",
         "30 31 32 33 34 35 36 37 38 39"},
        {"thirty older ones from the middle", 40, 35, firstThirty,
         "39 38 37 36 35 34 33 32 31 30", "30 31 32 33 34 35 36 37 38 39"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        log.clear();
        std::vector<RecordingModule*> children;
        for (int i = 0; i < row.children; ++i) children.push_back(make(&root, std::to_string(i)));
        // Captures this round's locals by reference, so the module must not outlive the round;
        // root.clear() at the end of the loop body sees to that.
        children[size_t(row.deleter)]->onUpdate = [&] {
            // The local vector keeps its pointers when modules go, so an index means the same
            // child throughout. Each deleted index appears once in a row, so no freed pointer is
            // used again.
            for (const int i : row.deleted) children[size_t(i)]->deleteModule();
            return true;
        };
        EXPECT_TRUE(root.update(0.01f));
        std::string visits;
        for (const std::string& name : log) visits += (visits.empty() ? "" : " ") + name;
        EXPECT_EQ(visits, row.visits);
        std::string left;
        for (const mvModule* child : root.children())
            left += (left.empty() ? "" : " ") + static_cast<const RecordingModule*>(child)->name;
        EXPECT_EQ(left, row.left);
        // The script's "count" must agree with the list even after the walk has dropped the places
        // of deleted children.
        EXPECT_EQ(call(root, "count"), std::to_string(root.children().size()));
        // Empties the root, so the next row's children start again at index 0.
        root.clear();
    }
}

// The handler calls deleteModule() while the outer deleteModule() is still at work. The inner call
// must neither fire "delete" again nor release the module a second time.
TEST_F(Module, DeleteHandlerDeletingItsOwnModuleReleasesOnce) {
    RecordingModule* child = make(&root, "m");
    bool freed = false;
    child->freed = &freed;
    int deletes = 0;
    child->addEventHandler("delete", handler([&](const mvArgList&, mvVariant*) {
        ++deletes;
        child->deleteModule();
        return nullptr;
    }));
    EXPECT_TRUE(child->deleteModule());
    EXPECT_TRUE(freed);
    EXPECT_EQ(deletes, 1);
    EXPECT_EQ(call(root, "count"), "0");
}

TEST_F(Module, TwoValuesDeletingOneModule) {
    RecordingModule* child = make(&root, "m");
    ValueRef first(makeVObject(child));
    ValueRef second(makeVObject(child));
    auto deleteVia = [](mvVariant* value) {
        // The static_cast relies on the value coming from makeVObject. Once the module is gone the
        // value yields no object, the dynamic_cast gives null and nothing is deleted.
        if (auto* module = dynamic_cast<mvModule*>(static_cast<mvVObject*>(value)->object())) module->deleteModule();
    };
    deleteVia(first.get());
    deleteVia(second.get());  // names nothing any more
    EXPECT_FALSE(second->toBool());
}

// "high" is initialised first and removes both children. "low" must then be skipped, and "high"
// must stay alive until its init() returns, because RecordingModule::init still calls the base
// init() after onInit.
TEST_F(Module, InitWalkSurvivesChildrenLeaving) {
    RecordingModule* low = make(&root, "low");
    RecordingModule* high = make(&root, "high");
    bool highFreed = false;
    high->freed = &highFreed;
    high->onInit = [&] {
        low->deleteModule();
        high->deleteModule();
        EXPECT_FALSE(highFreed);
        return true;
    };
    EXPECT_TRUE(root.init());
    EXPECT_TRUE(highFreed);
    EXPECT_EQ(log, (std::vector<std::string>{"init high"}));
}

// The handler attaches a new child to the parent while clear() is deleting a. Clearing has to go
// on until the list is empty, since a single pass over the children present at the start would
// leave "late" behind.
TEST_F(Module, ClearDestroysChildrenAddedDuringClear) {
    RecordingModule* parent = make(&root, "parent");
    RecordingModule* a = make(parent, "a");
    bool lateFreed = false;
    a->addEventHandler("delete", handler([&](const mvArgList&, mvVariant*) {
        RecordingModule* late = make(parent, "late");
        late->freed = &lateFreed;
        return nullptr;
    }));
    call(*parent, "clear");
    EXPECT_TRUE(parent->children().empty());
    EXPECT_TRUE(lateFreed);
}

TEST_F(Module, OwnerChangesAndRefusals) {
    RecordingModule* a = make(&root, "a");
    RecordingModule* b = make(&root, "b");
    RecordingModule* a1 = make(a, "a1");

    set(*a1, "owner", makeVObject(b));  // a plain move
    EXPECT_EQ(a1->owner(), b);
    EXPECT_EQ(b->children(), (std::vector<mvModule*>{a1}));
    EXPECT_TRUE(a->children().empty());

    set(*a, "owner", makeVObject(a));  // itself
    set(*b, "owner", makeVObject(a1));  // its own child
    // b already owns a1, so putting b under a1 would close a loop in the tree. Both refusals give
    // the same message and leave the old owner in place.
    EXPECT_EQ(errors, (std::vector<std::string>{
                          "A module cannot be owned by itself or by one of its children!",
                          "A module cannot be owned by itself or by one of its children!"}));
    EXPECT_EQ(a->owner(), &root);
    EXPECT_EQ(b->owner(), &root);

    set(*a1, "owner", makeVInt(0));  // detached, still alive
    EXPECT_EQ(a1->owner(), nullptr);
    EXPECT_TRUE(b->children().empty());
    set(*a1, "owner", makeVInt(12345678));  // a forged number is no module
    EXPECT_EQ(a1->owner(), nullptr);
    set(*a1, "owner", makeVObject(&root));
    EXPECT_EQ(a1->owner(), &root);
}

TEST_F(Module, DeletedModulesStayOutOfTheTree) {
    RecordingModule* a = make(&root, "a");
    RecordingModule* b = make(&root, "b");
    // Keeps the object in memory after deleteModule(), so that the test can still name it as an
    // owner and read its own owner.
    a->addRef();
    a->deleteModule();
    set(*a, "owner", makeVObject(&root));  // it cannot come back ...
    set(*b, "owner", makeVObject(a));      // ... nor take children
    EXPECT_EQ(a->owner(), nullptr);
    EXPECT_EQ(b->owner(), &root);
    // One error for each refused assignment.
    EXPECT_EQ(errors.size(), 2u);
    a->release();
}

TEST_F(Module, ScriptMembers) {
    RecordingModule* m = make(&root, "m");
    make(m, "c0");
    RecordingModule* c1 = make(m, "c1");
    std::vector<std::string> events;
    for (const char* name : {"moveToFirst", "child"}) {
        // Logs the name and the argument count, for example "child/2", which shows that the call
        // went to the event handler and not to the built-in member.
        m->addEventHandler(name, handler([&events, name](const mvArgList& args, mvVariant*) {
            events.push_back(std::string(name) + "/" + std::to_string(args.size()));
            return nullptr;
        }));
    }
    struct Case {
        const char* member;
        std::vector<int32_t> args;
        const char* text;
    };
    const Case cases[] = {
        {"class", {}, "mvModule"},
        {"count", {}, "2"},
        {"visible", {}, "false"},
        {"audible", {}, "false"},
        {"enabled", {}, "true"},
        {"moveToFirst", {7}, "<none>"},  // with an argument it is an event
        {"child", {1, 2}, "<none>"},      // likewise with two
        {"unknownMember", {}, "<none>"},
    };
    for (const Case& c : cases) EXPECT_EQ(call(*m, c.member, c.args), c.text) << c.member;
    EXPECT_EQ(events, (std::vector<std::string>{"moveToFirst/1", "child/2"}));
    EXPECT_EQ(m->children()[0]->owner(), m);  // no reordering happened

    // The argument list holds bare pointers; the temporary ValueRef keeps the number alive until
    // the end of the full statement, which covers the call.
    ValueRef child(m->callMethod("child", nullptr, {ValueRef(makeVInt(1)).get()}));
    EXPECT_EQ(static_cast<mvVObject*>(child.get())->object(), c1);
    // One below the range, one past the last of two children, and a very large index. Each gives a
    // value that tests false, not a missing value.
    for (int32_t outside : {-1, 2, 1 << 30}) {
        ValueRef none(m->callMethod("child", nullptr, {ValueRef(makeVInt(outside)).get()}));
        ASSERT_NE(none, nullptr);
        EXPECT_FALSE(none->toBool()) << outside;
    }
    ValueRef children = result(*m, "children");
    EXPECT_EQ(children->count(), 2);
    ValueRef second(children->getItem("1"));
    EXPECT_EQ(static_cast<mvVObject*>(second.get())->object(), c1);
    EXPECT_EQ(result(*c1, "children")->count(), 0);
    EXPECT_EQ(result(*m, "videoitems")->count(), 0);
    EXPECT_FALSE(result(root, "owner")->toBool());
    EXPECT_EQ(static_cast<mvVObject*>(result(*m, "owner").get())->object(), &root);

    call(*m, "show");
    set(*m, "audible", makeVBool(true));
    // Joins the two texts so that one comparison checks both flags.
    EXPECT_EQ(call(*m, "visible") + call(*m, "audible"), "truetrue");
    call(*m, "hide");
    call(*m, "disable");
    EXPECT_EQ(call(*m, "visible") + call(*m, "enabled"), "falsefalse");
    call(*m, "enable");
    set(*m, "visible", makeVInt(1));
    EXPECT_TRUE(m->isVisible() && m->isEnabled());
}

// setProperty is called directly because the set() helper wraps the value in a ValueRef of its
// own, which would release the reference that first and second already own.
TEST_F(Module, TagKeepsOnlyTheLastValue) {
    RecordingModule* m = make(&root, "m");
    ValueRef first(makeVString("first"));
    ValueRef second(makeVString("second"));
    m->setProperty("tag", first.get());
    EXPECT_EQ(first->refCount(), 2);
    m->setProperty("tag", second.get());
    // Back to the test's own reference: storing the second value let go of the first.
    EXPECT_EQ(first->refCount(), 1);
    EXPECT_EQ(second->refCount(), 2);
    ValueRef tag = result(*m, "tag");
    // The script gets the very value that was stored, not a copy.
    EXPECT_EQ(tag.get(), second.get());
}

TEST_F(Module, PointVelocityEndsAtTheRoot) {
    struct Moving : mvModule {
        using mvModule::mvModule;
        mvVector3 pointVelocity(const mvVector3& point) override { return point + mvVector3(1, 0, 0); }
    };
    RecordingModule* still = make(make(&root, "a"), "b");
    // A module without an override passes the question to its owner; b asks a, a asks the root,
    // and the root answers zero.
    EXPECT_TRUE(still->pointVelocity(mvVector3(5, 5, 5)).isZero());
    auto* moving = new Moving(&root);
    moving->attachToOwner();
    RecordingModule* rider = make(moving, "rider");
    // The rider hands the point unchanged to its owner, which adds (1, 0, 0): (0, 2, 0) becomes
    // (1, 2, 0).
    EXPECT_EQ(rider->pointVelocity(mvVector3(0, 2, 0)).x, 1.0f);
    EXPECT_EQ(rider->pointVelocity(mvVector3(0, 2, 0)).y, 2.0f);
}

TEST_F(Module, SetOwnerTakesTheNewOwnersVideo) {
    auto* fakeVideo = reinterpret_cast<mvVideo*>(&log);  // only compared, never used
    RecordingModule* a = make(&root, "a");
    a->setVideo(fakeVideo);
    RecordingModule* b = make(&root, "b");
    RecordingModule* built = make(a, "built");
    // A child made under a takes a's video without a call of its own.
    EXPECT_EQ(built->video(), fakeVideo);
    RecordingModule* child = make(b, "child");
    b->setOwner(a);
    EXPECT_EQ(b->video(), fakeVideo);
    EXPECT_EQ(child->video(), fakeVideo);  // the moved subtree follows
    b->setOwner(nullptr);
    EXPECT_EQ(b->video(), nullptr);
    EXPECT_EQ(child->video(), nullptr);
    // Reaches the children already there, so neither a nor built still holds the fake pointer when
    // the fixture destroys the tree.
    a->setVideo(nullptr);
    EXPECT_EQ(built->video(), nullptr);
    b->setOwner(&root);
}

// Render items stand in as plain test objects behind the renderer's seam.
class RecordingItemSeam : public mvVideoItemSeam {
public:
    // What a fake item pointer really points at. The module tree handles it only as an opaque
    // mvVideoItem, and the seam casts it back.
    struct Item {
        mvModule* owner;
        const char* name;
    };
    // Installs itself for its own lifetime. A test's local seam goes before the fixture destroys
    // the root, so modules with items must be deleted inside the test body.
    explicit RecordingItemSeam(std::vector<std::string>& log) : log(log) { setVideoItemSeam(this); }
    ~RecordingItemSeam() override { setVideoItemSeam(nullptr); }

    mvVideoItem* make(mvModule& owner, const char* name) {
        auto* item = reinterpret_cast<mvVideoItem*>(new Item{&owner, name});
        owner.addVideoItem(item);
        return item;
    }
    void deleteItem(mvVideoItem* item) override {
        Item* record = reinterpret_cast<Item*>(item);
        log.push_back(std::string("item ") + record->name);
        // The owner's list must drop the pointer before the record is freed, or it would hold a
        // dangling item.
        record->owner->removeVideoItem(item);
        delete record;
    }
    const char* className(const mvVideoItem* item) override {
        return reinterpret_cast<const Item*>(item)->name;
    }

    std::vector<std::string>& log;
};

TEST_F(Module, RenderItemsAreNamedAndDeletedLastToFirst) {
    RecordingItemSeam seam(log);
    RecordingModule* m = make(&root, "m");
    seam.make(*m, "mvMeshItem_OGL");
    seam.make(*m, "mvTextItem_OGL");
    ValueRef items = result(*m, "videoitems");
    EXPECT_EQ(ValueRef(items->getItem("0"))->toText(), "mvMeshItem_OGL");
    EXPECT_EQ(ValueRef(items->getItem("1"))->toText(), "mvTextItem_OGL");
    logDelete(*m, "m");
    m->deleteModule();
    // The module's "delete" handler runs first, while its items still exist; then the items go,
    // newest first.
    EXPECT_EQ(log, (std::vector<std::string>{"delete m", "item mvTextItem_OGL", "item mvMeshItem_OGL"}));
}

// A script that deletes, again and again, the child at an index it computes from "count": "child"
// names the child a list without vacant places would hold there, every time.
struct ChildDeletion {
    const char* name;
    // Must return an index from 0 to count - 1, as the test uses it unchecked on its own vector.
    // Here count falls from 80 in round 0 to 11 in round 69.
    int32_t (*index)(int32_t count, int32_t round);
};

class ModuleChildDeletions : public TreeTest, public ::testing::WithParamInterface<ChildDeletion> {
protected:
    // Goes through callMethod as a script would, and gives null when the value names no module.
    // The local ValueRef keeps the index alive while args points at it.
    static mvModule* childThroughScript(mvModule& owner, int32_t index) {
        ValueRef at(makeVInt(index));
        mvArgList args{at.get()};
        ValueRef named(owner.callMethod("child", nullptr, args));
        return objectFromValueAs<mvModule>(named.get());
    }
};

// The vector expected is the model: it loses the same element as the owner in each round, and the
// two are compared after every deletion.
TEST_P(ModuleChildDeletions, ChildNamesTheListsChildAtEachStep) {
    RecordingModule* owner = make(&root, "owner");
    std::vector<mvModule*> expected;
    for (int32_t i = 0; i < 80; ++i) expected.push_back(make(owner, std::to_string(i)));
    for (int32_t round = 0; round < 70; ++round) {
        const int32_t count = int32_t(expected.size());
        const int32_t index = GetParam().index(count, round);
        mvModule* named = childThroughScript(*owner, index);
        // An ASSERT, because named is dereferenced below and a null or wrong child would make the
        // remaining rounds meaningless.
        ASSERT_EQ(named, expected[size_t(index)]) << "round " << round;
        EXPECT_EQ(childThroughScript(*owner, count), nullptr);
        EXPECT_EQ(childThroughScript(*owner, -1), nullptr);
        named->destroyAndRelease();
        expected.erase(expected.begin() + index);
        ASSERT_EQ(owner->childCount(), expected.size());
        // Compares every index in rounds 0, 7, up to 63; the other rounds check only the chosen
        // index, both ends of the range and the count.
        if (round % 7 == 0) {
            for (int32_t i = 0; i < int32_t(expected.size()); ++i) ASSERT_EQ(childThroughScript(*owner, i), expected[size_t(i)]);
        }
    }
    EXPECT_EQ(owner->children(), expected);
    // A new child goes last, after those left.
    mvModule* added = make(owner, "new");
    // expected was not extended, so its size, 10 after 70 deletions from 80, is the new child's
    // index.
    EXPECT_EQ(childThroughScript(*owner, int32_t(expected.size())), added);
}

// Each pattern leaves gaps in a different place. "EveryOther" takes index 0, then 1, then 2 of a
// shrinking list, which are the original children 0, 2 and 4. "Scattered" jumps about: round 3 has
// 77 children left and takes 111 % 77 = 34. The last lambda turns the name into the test's suffix,
// so names may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Patterns, ModuleChildDeletions,
    ::testing::Values(ChildDeletion{"First", [](int32_t, int32_t) { return 0; }},
                      ChildDeletion{"Middle", [](int32_t count, int32_t) { return count / 2; }},
                      ChildDeletion{"Last", [](int32_t count, int32_t) { return count - 1; }},
                      ChildDeletion{"EveryOther", [](int32_t count, int32_t round) { return round % count; }},
                      ChildDeletion{"Scattered", [](int32_t count, int32_t round) { return (round * 37) % count; }}),
    [](const ::testing::TestParamInfo<ChildDeletion>& info) { return std::string(info.param.name); });

}  // namespace
