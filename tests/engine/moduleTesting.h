// Test helpers for the module tree: a root whose message events are recorded, script-style
// handlers, member calls, and a module that records its init and update calls.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/mvMain.h"
#include "script/fakeLanguage.h"
#include "script/mvValueFactory.h"

// A module that logs "init <name>" and "<name>" (update) and can run test code in either.
class RecordingModule : public mvModule {
public:
    RecordingModule(mvModule* owner, std::string name, std::vector<std::string>& log)
        : mvModule(owner), name(std::move(name)), log(log) {}
    ~RecordingModule() override {
        if (freed) *freed = true;
    }

    bool init() override {
        log.push_back("init " + name);
        if (onInit && !onInit()) return false;
        return mvModule::init();
    }
    bool update(float dt) override {
        log.push_back(name);
        if (onUpdate && !onUpdate()) return false;
        return mvModule::update(dt);
    }

    std::string name;
    std::vector<std::string>& log;
    std::function<bool()> onInit;
    std::function<bool()> onUpdate;
    bool* freed = nullptr;
};

// The fake language, a root and recorded "errorMsg"/"infoMsg" texts; owns test handlers.
class TreeTest : public ::testing::Test {
protected:
    TreeTest() {
        root.addEventHandler("errorMsg", handler([this](const mvArgList& args, mvVariant*) {
            errors.push_back(args.size() == 1 ? args[0]->toText() : "<wrong argument count>");
            return nullptr;
        }));
        root.addEventHandler("infoMsg", handler([this](const mvArgList& args, mvVariant*) {
            infos.push_back(args.size() == 1 ? args[0]->toText() : "<wrong argument count>");
            return nullptr;
        }));
    }
    ~TreeTest() override { root.destroy(); }

    mvFunction* handler(std::function<mvVariant*(const mvArgList&, mvVariant*)> body) {
        handlers.push_back(std::make_unique<FakeHandler>(std::move(body)));
        return handlers.back()->function();
    }
    // A "delete" handler that logs "delete <name>".
    void logDelete(mvModule& module, const std::string& name) {
        module.addEventHandler("delete", handler([this, name](const mvArgList&, mvVariant*) {
            log.push_back("delete " + name);
            return nullptr;
        }));
    }
    // A child module attached to owner, as the creating builtins make them.
    RecordingModule* make(mvModule* owner, const std::string& name) {
        auto* module = new RecordingModule(owner, name, log);
        module->attachToOwner();
        return module;
    }

    // A script member call with int arguments; the result's text, "<none>" for no value.
    static std::string call(mvModule& module, const std::string& name, std::vector<int32_t> ints = {}) {
        std::vector<ValueRef> values;
        mvArgList args;
        for (int32_t i : ints) {
            values.emplace_back(makeVInt(i));
            args.push_back(values.back().get());
        }
        ValueRef result(module.callMethod(name, nullptr, args));
        return result ? result->toText() : "<none>";
    }
    static ValueRef result(mvModule& module, const std::string& name) {
        return ValueRef(module.callMethod(name, nullptr, mvNoArgs));
    }
    static void set(mvModule& module, const std::string& name, mvVariant* value) {
        ValueRef held(value);
        module.setProperty(name, value);
    }

    FakeLanguage language;
    std::vector<std::unique_ptr<FakeHandler>> handlers;
    mvMain root{0, nullptr};
    std::vector<std::string> log;
    std::vector<std::string> errors;
    std::vector<std::string> infos;
};
