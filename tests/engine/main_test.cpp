// The root module: message channel, "test", "fpsLimit", "move", the exception shield and the
// protection of the root and the scripting module against scripts.
#include <gtest/gtest.h>

#include <stdexcept>

#include "engine/moduleTesting.h"
#include "platform/mvSystem.h"
#include "script/mvHandleRegistry.h"
#include "script/mvVObject.h"

namespace {

using Main = TreeTest;

TEST_F(Main, MessagesReachHandlersWithOneArgument) {
    EXPECT_EQ(mvMain::instance(), &root);
    mvMain::errorMsg("broken");
    mvMain::infoMsg("joined");
    EXPECT_EQ(errors, (std::vector<std::string>{"broken"}));
    EXPECT_EQ(infos, (std::vector<std::string>{"joined"}));
    EXPECT_EQ(call(root, "class"), "mvMain");
}

// Messages raised inside a hold wait, in order, for the outermost hold's deliver; one raised by
// a handler during the delivery fires at once; a hold left without deliver drops its messages.
TEST_F(Main, HeldMessagesFireInOrderAtTheOutermostDeliver) {
    std::vector<std::string> seen;
    root.addEventHandler("errorMsg", handler([&](const mvArgList& args, mvVariant*) {
        seen.push_back("error " + args[0]->toText());
        if (args[0]->toText() == "first") mvMain::infoMsg("from a handler");
        return nullptr;
    }));
    root.addEventHandler("infoMsg", handler([&](const mvArgList& args, mvVariant*) {
        seen.push_back("info " + args[0]->toText());
        return nullptr;
    }));
    {
        mvMessageHold outer;
        mvMain::errorMsg("first");
        {
            mvMessageHold inner;
            mvMain::infoMsg("second");
            inner.deliver();
        }
        mvMain::errorMsg("third");
        EXPECT_TRUE(seen.empty());
        outer.deliver();
        EXPECT_EQ(seen, (std::vector<std::string>{"error first", "info from a handler", "info second", "error third"}));
        outer.deliver();
    }
    mvMain::errorMsg("after");
    EXPECT_EQ(seen.back(), "error after");

    seen.clear();
    {
        mvMessageHold abandoned;
        mvMain::errorMsg("lost");
    }
    mvMain::infoMsg("next");
    EXPECT_EQ(seen, (std::vector<std::string>{"info next"}));
}

// A module whose destructor reports, as a recording client's replay store does when its last
// write fails.
class ReportsWhenFreed : public mvModule {
public:
    ReportsWhenFreed(mvModule* owner, bool& freed) : mvModule(owner), m_freed(freed) {}
    ~ReportsWhenFreed() override {
        mvMain::errorMsg("cannot write");
        m_freed = true;
    }

private:
    bool& m_freed;
};

// No handler meets an object being torn down: once its last reference goes, its handle names
// nothing, and what its destructors report fires, in order, once it is freed.
TEST_F(Main, ATeardownReportsOnceTheObjectIsFreed) {
    bool freed = false;
    auto* module = new ReportsWhenFreed(&root, freed);
    module->attachToOwner();
    const int32_t handle = module->handle();
    std::vector<std::string> seen;
    root.addEventHandler("errorMsg", handler([&](const mvArgList& args, mvVariant*) {
        seen.push_back(args[0]->toText() + (freed ? " after" : " during") +
                       (mvHandleRegistry::findObject(handle) ? " reachable" : " gone"));
        return nullptr;
    }));
    module->destroyAndRelease();
    EXPECT_EQ(seen, (std::vector<std::string>{"cannot write after gone"}));
    EXPECT_EQ(errors, (std::vector<std::string>{"cannot write"}));
}

TEST(MainWithoutHandlers, MessagesAreDropped) {
    // Unhandled errors go to standard error here, never to a dialog that waits for a click.
    setHeadless(true);
    FakeLanguage language;
    const int32_t valuesBefore = liveVariantCount;
    mvMain::errorMsg("no root yet");
    mvMain root(0, nullptr);
    mvMain::errorMsg("nobody listens");
    mvMain::infoMsg("nobody listens");
    EXPECT_EQ(liveVariantCount, valuesBefore);
    root.destroy();
    setHeadless(false);
}

TEST_F(Main, FpsLimitIsStoredAsFrameTime) {
    struct Case {
        float limit;
        float readBack;
    };
    const Case cases[] = {{50, 50}, {60, 59.999996f}, {-5, 0}, {0, 0}};
    for (const Case& c : cases) {
        set(root, "fpsLimit", makeVFloat(c.limit));
        EXPECT_EQ(result(root, "fpsLimit")->toFloat(), c.readBack) << c.limit;
    }
    set(root, "fpsLimit", makeVInt(50));
    EXPECT_FLOAT_EQ(root.minFrameTime(), 0.02f);
}

TEST_F(Main, TestIsAWriteThroughText) {
    set(root, "test", makeVString("first"));
    ValueRef bound = result(root, "test");
    EXPECT_EQ(bound->toText(), "first");
    bound->setText("second");
    EXPECT_EQ(call(root, "test"), "second");
}

TEST_F(Main, MoveRunsOneUpdate) {
    RecordingModule* child = make(&root, "c");
    EXPECT_EQ(call(root, "move"), "true");
    child->onUpdate = [] { return false; };
    EXPECT_EQ(call(root, "move"), "false");
    EXPECT_EQ(log, (std::vector<std::string>{"c", "c"}));
    EXPECT_TRUE(root.update(0.01f) == false);  // the frame loop decides for itself
    EXPECT_FALSE(root.fatalError());
}

TEST_F(Main, MoveInsideAnUpdateIsRefused) {
    RecordingModule* timer = make(&root, "timer");
    std::string inner;
    timer->onUpdate = [&] {
        inner = call(root, "move");
        return true;
    };
    EXPECT_TRUE(root.update(0.01f));
    EXPECT_EQ(inner, "false");
    EXPECT_EQ(log.size(), 1u);
    EXPECT_EQ(errors, (std::vector<std::string>{mvMain::MSG_MOVE_IN_UPDATE}));
}

TEST_F(Main, ExceptionInUpdateIsReportedAndEndsTheRun) {
    RecordingModule* thrower = make(&root, "thrower");
    thrower->onUpdate = []() -> bool { throw std::runtime_error("vector too long"); };
    EXPECT_FALSE(root.update(0.01f));
    EXPECT_EQ(errors, (std::vector<std::string>{"vector too long"}));
    EXPECT_TRUE(root.fatalError());
    EXPECT_EQ(thrower->refCount(), 1);  // the walk let go of its reference while unwinding
    thrower->onUpdate = nullptr;
    log.clear();
    EXPECT_FALSE(root.update(0.01f));  // no further frame runs
    EXPECT_TRUE(log.empty());
}

TEST_F(Main, ScriptsCannotRemoveTheRootOrTheScriptingModule) {
    RecordingModule* scripting = make(&root, "scripting");
    root.setScriptingModule(scripting);
    RecordingModule* other = make(&root, "other");
    RecordingModule* inner = make(other, "inner");
    const std::string refusedDelete = "The root and the scripting module cannot be deleted!";
    const std::string refusedOwner = "The owner of the root or the scripting module cannot change!";

    EXPECT_FALSE(root.deleteModule());
    EXPECT_FALSE(scripting->deleteModule());
    set(*scripting, "owner", makeVObject(other));
    set(root, "owner", makeVObject(inner));
    EXPECT_EQ(errors, (std::vector<std::string>{refusedDelete, refusedDelete, refusedOwner, refusedOwner}));
    EXPECT_EQ(scripting->owner(), &root);
    EXPECT_EQ(root.owner(), nullptr);

    call(root, "clear");
    EXPECT_EQ(root.children(), (std::vector<mvModule*>{scripting}));
    EXPECT_FALSE(scripting->isDestroyed());
    EXPECT_TRUE(mvMain::isProtected(scripting));
}

TEST_F(Main, ShutdownDestroysEverything) {
    RecordingModule* scripting = make(&root, "scripting");
    root.setScriptingModule(scripting);
    make(&root, "other");
    logDelete(root, "root");
    logDelete(*scripting, "scripting");
    scripting->addRef();
    scripting->destroy();  // the program entry's shutdown: the scripting module first ...
    root.destroy();        // ... then the root
    EXPECT_EQ(log, (std::vector<std::string>{"delete scripting", "delete root"}));
    EXPECT_TRUE(root.children().empty());
    scripting->release();
    scripting->release();
}

}  // namespace

TEST_F(Main, ModulesDetachedFromTheTreeAreDestroyedWithTheRoot) {
    std::vector<std::string> log;
    bool freed = false;
    bool reattachedFreed = false;
    auto* detached = new RecordingModule(&root, "detached", log);
    detached->attachToOwner();
    detached->freed = &freed;
    auto* reattached = new RecordingModule(&root, "reattached", log);
    reattached->attachToOwner();
    reattached->freed = &reattachedFreed;
    auto* child = new RecordingModule(detached, "child", log);
    child->attachToOwner();

    detached->setOwner(nullptr);
    reattached->setOwner(nullptr);
    reattached->setOwner(&root);
    root.update(0.01f);
    EXPECT_EQ(std::vector<std::string>{"reattached"}, log); // detached modules are not updated
    EXPECT_FALSE(freed);

    root.destroy();
    EXPECT_TRUE(freed);
    EXPECT_TRUE(reattachedFreed);
}
