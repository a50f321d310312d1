// A stand-in for the language runtime behind mvLanguageSeam: handlers, scripts and macro
// expressions are plain test objects passed through the seam's opaque pointers.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "script/mvHandleRegistry.h"
#include "script/mvLanguageSeam.h"
#include "script/mvVariant.h"

// Owns one reference of a value in a test.
struct ReleaseValue {
    void operator()(mvVariant* value) const { value->release(); }
};
using ValueRef = std::unique_ptr<mvVariant, ReleaseValue>;

// An event handler body: registered like a real function, so dispatch can find it by handle.
struct FakeHandler {
    // May be empty, in which case runHandler returns null. Its result is handed to the caller as
    // it is, with no reference added.
    std::function<mvVariant*(const mvArgList& args, mvVariant* self)> body;
    bool enabled = true;
    // The object and event name of each forgetEvent call, in call order, for tests to check.
    std::vector<std::pair<mvScriptObject*, std::string>> forgotten;

    explicit FakeHandler(std::function<mvVariant*(const mvArgList&, mvVariant*)> run = nullptr)
        : body(std::move(run)) {
        mvHandleRegistry::addFunction(function());
    }
    ~FakeHandler() { mvHandleRegistry::remove(function()); }
    // The handle is the object's address, so a copy would have an unregistered handle that its
    // destructor would still remove.
    FakeHandler(const FakeHandler&) = delete;
    FakeHandler& operator=(const FakeHandler&) = delete;

    // The handle is just this address under another type. It must not be used as a real
    // mvFunction, and from() is valid only for handles made here.
    mvFunction* function() { return reinterpret_cast<mvFunction*>(this); }
    static FakeHandler* from(mvFunction* f) { return reinterpret_cast<FakeHandler*>(f); }
};

// A script reduced to its functions and globals, plus records of the calls made on it. Like
// FakeHandler it is registered under its own address for as long as it lives.
struct FakeScript {
    std::string fileName;
    std::map<std::string, std::function<mvVariant*(const mvArgList&)>> functions;
    std::map<std::string, mvVariant*> globals; // one reference each
    // What updateFileVars returns; set it to false to play a failed update. The names are recorded
    // either way.
    bool updateSucceeds = true;
    std::vector<std::string> updatedNames;
    std::vector<std::pair<mvScriptObject*, std::string>> clearedEvents;

    explicit FakeScript(std::string name) : fileName(std::move(name)) {
        mvHandleRegistry::addScript(script());
    }
    ~FakeScript() {
        mvHandleRegistry::remove(script());
        for (auto& entry : globals)
            entry.second->release();
    }
    FakeScript(const FakeScript&) = delete;
    FakeScript& operator=(const FakeScript&) = delete;

    mvScript* script() { return reinterpret_cast<mvScript*>(this); }
    static FakeScript* from(mvScript* s) { return reinterpret_cast<FakeScript*>(s); }
};

// A macro expression: evaluate(args) with the $0..$9 values shared at parse time.
struct FakeBlock {
    std::function<mvVariant*(const mvArgList&)> evaluate;
    mvArgList args; // one reference each
};

// Installs itself as the language seam while it lives and leaves none installed when destroyed, so
// use one at a time. Handlers and scripts passed to it must be the fakes above, because their
// pointers are cast back unchecked.
class FakeLanguage : public mvLanguageSeam {
public:
    // Macro texts the fake "parser" knows.
    std::map<std::string, std::function<mvVariant*(const mvArgList&)>> macroTexts;
    std::vector<std::string> errors;
    // Raised by parseMacro and lowered by deleteBlock, so a value above zero at the end of a test
    // means a block was not deleted.
    int liveBlocks = 0;

    FakeLanguage() { setLanguageSeam(this); }
    ~FakeLanguage() override { setLanguageSeam(nullptr); }

    bool isHandlerEnabled(mvFunction* handler) override {
        return FakeHandler::from(handler)->enabled;
    }
    mvVariant* runHandler(mvFunction* handler, const mvArgList& args, mvVariant* self,
                          const mvBlock*) override {
        FakeHandler* fake = FakeHandler::from(handler);
        // Pushed before the body runs and popped after it, so a body that fires another event sees
        // its own value again once the inner handler returns.
        withStack.push_back(self);
        mvVariant* result = fake->body ? fake->body(args, self) : nullptr;
        withStack.pop_back();
        return result;
    }
    void forgetEvent(mvFunction* handler, mvScriptObject* object,
                     const std::string& name) override {
        FakeHandler::from(handler)->forgotten.emplace_back(object, name);
    }

    std::string scriptFileName(mvScript* script) override {
        return FakeScript::from(script)->fileName;
    }
    // False means no function has that name, and result is then left untouched. A function that
    // returns null still counts as called.
    bool callFunction(mvScript* script, const std::string& name, const mvArgList& args,
                      mvVariant*& result, const mvBlock*) override {
        FakeScript* fake = FakeScript::from(script);
        auto it = fake->functions.find(name);
        if (it == fake->functions.end())
            return false;
        result = it->second(args);
        return true;
    }
    mvVariant* getGlobal(mvScript* script, const std::string& name, const mvBlock*) override {
        FakeScript* fake = FakeScript::from(script);
        auto it = fake->globals.find(name);
        // The caller gets a reference of its own and must release it; the script keeps the one it
        // holds.
        return it == fake->globals.end() ? nullptr : it->second->addRef();
    }
    // Takes over the caller's reference: the value is stored without addRef and released when it
    // is replaced or the script is destroyed.
    void setVariable(mvScript* script, const std::string& name, mvVariant* value,
                     const mvBlock*) override {
        FakeScript* fake = FakeScript::from(script);
        auto [it, inserted] = fake->globals.emplace(name, value);
        // emplace leaves an existing entry alone, so a second value for the same name is swapped
        // in by hand after the old one is released.
        if (!inserted) {
            it->second->release();
            it->second = value;
        }
    }
    bool updateFileVars(mvScript* script, const mvArgList& names, std::string&) override {
        FakeScript* fake = FakeScript::from(script);
        for (const mvVariant* name : names)
            fake->updatedNames.push_back(name->toText());
        return fake->updateSucceeds;
    }
    void clearEvent(mvScript* script, mvScriptObject* object, const std::string& name) override {
        FakeScript::from(script)->clearedEvents.emplace_back(object, name);
    }
    void reportError(const mvBlock*, const std::string& message) override {
        errors.push_back(message);
    }

    // Knows a text only if it equals a key of macroTexts exactly; any other gives null and creates
    // no block.
    mvBlock* parseMacro(mvBlock*, const std::string& text, const mvArgList& args) override {
        auto it = macroTexts.find(text);
        if (it == macroTexts.end())
            return nullptr;
        auto* block = new FakeBlock{it->second, {}};
        // The block can outlive the caller's list, so it holds its own reference to each argument
        // until deleteBlock.
        for (mvVariant* arg : args)
            block->args.push_back(arg->addRef());
        ++liveBlocks;
        return reinterpret_cast<mvBlock*>(block);
    }
    // Leaves the block and its arguments in place, so an expression can be evaluated repeatedly.
    mvVariant* evaluateMacro(mvBlock* expression) override {
        auto* block = reinterpret_cast<FakeBlock*>(expression);
        return block->evaluate(block->args);
    }
    void deleteBlock(mvBlock* expression) override {
        auto* block = reinterpret_cast<FakeBlock*>(expression);
        for (mvVariant* arg : block->args)
            arg->release();
        delete block;
        --liveBlocks;
    }

    // $_ of the running handlers, innermost last.
    std::vector<mvVariant*> withStack;
};
