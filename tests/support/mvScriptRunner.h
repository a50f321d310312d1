// Runs MVSCRIPT text in-process for tests: starts the language, collects what scripts print and
// the errors they report, and checks on destruction that every value and node is gone again.
#pragma once

#include "script/mvScriptObject.h"

#include <memory>
#include <string>
#include <vector>

class mvScript;

// An engine object for scripts: "value" is a write-through int property, every other member
// fires the event of its name (the base behaviour). Created by the builtin test_object().
class mvTestObject : public mvScriptObject {
public:
    const char* className() const override { return "mvTestObject"; }
    mvVariant* callMethod(const std::string& name, mvBlock* caller,
                          const mvArgList& args) override;
    void setProperty(const std::string& name, mvVariant* value) override;

    int32_t value = 0;
};

class mvScriptRunner {
public:
    mvScriptRunner();
    ~mvScriptRunner();
    mvScriptRunner(const mvScriptRunner&) = delete;
    mvScriptRunner& operator=(const mvScriptRunner&) = delete;

    // Runs text in a fresh script that is deleted afterwards; gives the printed texts joined
    // by "|".
    std::string run(const std::string& text, const std::string& fileName = "test.script");
    // Loads and runs text; the script stays (its functions, globals and handlers) until the
    // runner goes or unload() is called.
    mvScript* load(const std::string& text, const std::string& fileName = "test.script");
    void unload(mvScript* script);

    // Texts printed and complete error texts since the last clear().
    const std::vector<std::string>& printed() const { return m_printed; }
    const std::vector<std::string>& errors() const { return m_errors; }
    // The message of each error, without its "Scripting error ..." first line.
    std::vector<std::string> messages() const;
    std::string output() const;
    void clear();

    // Objects made by test_object(), in creation order.
    const std::vector<mvTestObject*>& objects() const { return m_objects; }

private:
    static void capturePrint(const std::string& text);
    static void captureError(const std::string& text);

    std::vector<std::string> m_printed;
    std::vector<std::string> m_errors;
    std::vector<mvScript*> m_scripts;
    std::vector<mvTestObject*> m_objects;
    int32_t m_variantsBefore;
    int32_t m_blocksBefore;
};

// One script test: the text, what it prints (texts joined by "|") and the messages it reports
// (without their "Scripting error ..." line), in order.
struct mvScriptCase {
    const char* text;
    const char* output;
    std::vector<std::string> messages = {};
};

// Runs every case in a fresh runner and checks its output and messages.
void expectScriptCases(const std::vector<mvScriptCase>& cases);
