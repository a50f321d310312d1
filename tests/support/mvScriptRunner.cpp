// In-process script runner for tests.
#include "support/mvScriptRunner.h"

#include "script/mvBlock.h"
#include "script/mvBuiltins.h"
#include "script/mvLanguage.h"
#include "script/mvScript.h"
#include "script/mvValueFactory.h"

#include <gtest/gtest.h>

#include <cassert>

namespace {

// The hooks are static functions and the builtin is a free one, so they reach the live runner and
// its object list through these two pointers.
mvScriptRunner* current = nullptr;
std::vector<mvTestObject*>* currentObjects = nullptr;

mvVariant* builtinTestObject(mvBlock*, const mvArgList&) {
    auto* object = new mvTestObject;
    currentObjects->push_back(object);
    return makeVObject(object);
}

} // namespace

mvVariant* mvTestObject::callMethod(const std::string& name, mvBlock* caller,
                                    const mvArgList& args) {
    // Called with arguments, "value" is passed to the base like any other name.
    if (name == "value" && args.empty())
        return makeVIntPtr(&value, this);
    return mvScriptObject::callMethod(name, caller, args);
}

void mvTestObject::setProperty(const std::string& name, mvVariant* newValue) {
    if (name == "value")
        value = newValue->toInt();
}

// Both counts are taken before the language starts, so whatever its start creates must also be
// gone after shutdown.
mvScriptRunner::mvScriptRunner()
    : m_variantsBefore(liveVariantCount), m_blocksBefore(liveBlockCount) {
    assert(!current && "one runner at a time");
    // Set before the error hook is installed, since captureError dereferences it and
    // initScriptLanguage may already report.
    current = this;
    currentObjects = &m_objects;
    setScriptErrorHook(captureError);
    initScriptLanguage();
    setScriptOutputHook(capturePrint);
    registerBuiltin("test_object", builtinTestObject, 0, {0, 0, mvResultKind::Object, "A new mvTestObject."});
}

mvScriptRunner::~mvScriptRunner() {
    // unload() takes the script off the list, which ends the loop; the last loaded goes first.
    // Scripts and objects go before the language shuts down.
    while (!m_scripts.empty())
        unload(m_scripts.back());
    for (mvTestObject* object : m_objects)
        object->release();
    m_objects.clear();
    shutdownScriptLanguage();
    // The hooks are removed before current becomes null, because they use it unchecked.
    setScriptOutputHook(nullptr);
    setScriptErrorHook(nullptr);
    current = nullptr;
    currentObjects = nullptr;
    // Compared only after shutdown, when the language's own values should be gone too.
    EXPECT_EQ(liveVariantCount, m_variantsBefore) << "values leaked";
    EXPECT_EQ(liveBlockCount, m_blocksBefore) << "nodes leaked";
}

std::string mvScriptRunner::run(const std::string& text, const std::string& fileName) {
    // Texts printed earlier stay in m_printed but are left out of the result: with two already
    // there, a run printing a and b gives "a|b".
    const size_t first = m_printed.size();
    mvScript script;
    script.setFileName(fileName);
    script.loadText(text.c_str());
    if (mvVariant* result = script.evaluate())
        result->release();
    std::string output;
    for (size_t i = first; i < m_printed.size(); ++i)
        output += (i > first ? "|" : "") + m_printed[i];
    return output;
}

mvScript* mvScriptRunner::load(const std::string& text, const std::string& fileName) {
    auto* script = new mvScript;
    script->setFileName(fileName);
    // Listed before it runs, so the destructor still deletes it if loading or evaluating throws.
    m_scripts.push_back(script);
    script->loadText(text.c_str());
    if (mvVariant* result = script->evaluate())
        result->release();
    return script;
}

void mvScriptRunner::unload(mvScript* script) {
    // Unlisted first, so the destructor cannot delete it a second time; the caller's pointer is
    // dead afterwards.
    std::erase(m_scripts, script);
    delete script;
}

std::vector<std::string> mvScriptRunner::messages() const {
    std::vector<std::string> result;
    for (const std::string& text : m_errors) {
        const size_t lineEnd = text.find('\n');
        // Only the first line is cut and later line breaks stay; a text without a line break is
        // kept whole.
        result.push_back(lineEnd == std::string::npos ? text : text.substr(lineEnd + 1));
    }
    return result;
}

std::string mvScriptRunner::output() const {
    std::string output;
    for (size_t i = 0; i < m_printed.size(); ++i)
        output += (i ? "|" : "") + m_printed[i];
    return output;
}

void mvScriptRunner::clear() {
    m_printed.clear();
    m_errors.clear();
}

void mvScriptRunner::capturePrint(const std::string& text) { current->m_printed.push_back(text); }

void mvScriptRunner::captureError(const std::string& text) { current->m_errors.push_back(text); }

void expectScriptCases(const std::vector<mvScriptCase>& cases) {
    for (const mvScriptCase& c : cases) {
        const std::string text = c.text;
        SCOPED_TRACE(text.size() > 200 ? text.substr(0, 200) + "..." : text);
        // Made after the trace and inside the loop, so it is destroyed first and a leak it finds
        // is reported with the text of its case.
        mvScriptRunner runner;
        // The script must run before messages() is read, as that only gives the errors collected
        // so far.
        EXPECT_EQ(runner.run(c.text), c.output);
        EXPECT_EQ(runner.messages(), c.messages);
    }
}
