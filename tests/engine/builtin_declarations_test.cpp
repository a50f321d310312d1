// Every builtin against its declaration: called from a script with each argument count it
// declares and with the counts just outside, it takes effect exactly when the declaration says it
// accepts the count. The reference lists these declarations, so they must be the truth.
#include <chrono>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "audio/mvAudioDevice.h"
#include "engine/mvCreationBuiltins.h"
#include "engine/mvScripting.h"
#include "engineRunTesting.h"
#include "platform/mvMessageQueue.h"
#include "script/mvBuiltins.h"

namespace {

// How a call shows that it took effect.
enum class Effect {
    Value,    // the case script's last value is not null (and true, when the case has a probe)
    Printed,  // a text reached the script output
    Quit,     // a quit was requested
    Slept,    // the call held the program at least SLEEP_MS
    Sound,    // the audio device is on
    Unloaded, // the case script is gone after the scripting module's next update
};

constexpr int32_t SLEEP_MS = 2000;

// A call of name: setup runs first; argument i is arguments[i] (the last repeats), with "#"
// replaced by the count and "%self%" by the case script's name; probe, when given, is the last
// statement and tells whether the call took effect.
struct BuiltinCase {
    const char* name;
    std::vector<const char*> arguments;
    Effect effect = Effect::Value;
    const char* setup = "";
    const char* probe = "";
};

const std::vector<BuiltinCase> builtinCases = {
    {"print", {"'x'"}, Effect::Printed},
    {"echo", {"'x'"}, Effect::Printed},
    {"eval", {"'1'"}},
    {"include", {"'one.script'"}},
    {"random", {"5"}},
    {"script", {"'one.script'"}},
    {"open", {"'open#.txt'", "'w'"}},
    {"close", {"$h"}, Effect::Value, "$h = open('close#.txt', 'w'); write($h, 'abc');", "file('close#.txt') == 'abc'"},
    {"write", {"$h", "'abc'"}, Effect::Value, "$h = open('write#.txt', 'w');", "close($h); file('write#.txt') == 'abc'"},
    {"writeLine", {"$h", "'abc'"}, Effect::Value, "$h = open('line#.txt', 'w');", "close($h); file('line#.txt') != ''"},
    {"appendLine", {"'append#.txt'", "'x'"}, Effect::Value, "reset('append#.txt');", "file('append#.txt') != ''"},
    {"file", {"'file#.txt'"}, Effect::Value, "reset('file#.txt');"},
    {"reset", {"'reset#.txt'"}, Effect::Value, "appendLine('reset#.txt', 'x');", "file('reset#.txt') == ''"},
    {"remove", {"'remove#.txt'"}, Effect::Value, "appendLine('remove#.txt', 'x'); appendLine('empty#.txt', '');",
     "appendLine('remove#.txt', ''); file('remove#.txt') == file('empty#.txt')"},
    {"readdir", {"'.'", "'.txt'"}},
    {"bool", {"1"}},
    {"int", {"1"}},
    {"float", {"1"}},
    {"string", {"1"}},
    {"macro", {"'1'"}},
    {"trimFirstLines", {"'a'", "1"}},
    {"delete", {"$m"}, Effect::Value, "$m = new_module(); $n = MAIN.count;", "MAIN.count < $n"},
    {"color", {"1"}},
    {"strcolor", {"1"}},
    {"load", {"'load#_1.script'", "'load#_2.script'", "'load#_3.script'"}},
    {"unload", {"'%self%'"}, Effect::Unloaded},
    {"instant_unload", {"'%self%'"}, Effect::Unloaded},
    {"run", {"'one.script'"}},
    {"mvfile", {"'one.script'"}},
    {"quit", {"1"}, Effect::Quit},
    {"sleep", {"2000"}, Effect::Slept},
    {"timer", {"1"}},
    {"clock", {"1"}},
    {"current_time", {"1"}},
    {"colormap", {"'map.raw'", "2", "2"}},
    {"makePhysContainer", {"$o"}, Effect::Value, "$o = new_object(); $o.genMeshBox(1, 1, 1);"},
    {"enable_sounds", {"1"}, Effect::Sound},
};

// The case of a creation builtin: an owner its rule accepts, repeated.
BuiltinCase creationCase(const mvCreationBuiltin& creator) {
    switch (creator.rule) {
    case mvOwnerRule::Required: return {creator.name, {"$body"}, Effect::Value, "$body = new_physicObject();"};
    case mvOwnerRule::Window: return {creator.name, {"OPENGL", "MAIN"}};
    case mvOwnerRule::ArgumentOrRoot: break;
    }
    return {creator.name, {"MAIN"}};
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

std::vector<std::string> printedTexts;
void capturePrint(const std::string& text) { printedTexts.push_back(text); }

class BuiltinDeclarationTest : public EngineRunTest {
protected:
    void SetUp() override {
        writeBytes("one.script", "1;");
        writeBytes("map.raw", std::string(12, '\x7f'));
        for (int32_t count = 0; count <= 4; ++count)
            for (int32_t i = 1; i <= 3; ++i)
                writeBytes("load" + std::to_string(count) + "_" + std::to_string(i) + ".script", "1;");
        start();
        setScriptOutputHook(capturePrint);
    }
    void TearDown() override {
        setScriptOutputHook(nullptr);
        clearMessages();
        EngineRunTest::TearDown();
    }

    // Calls the builtin with count arguments in a loaded script; whether the call took effect.
    bool tookEffect(const BuiltinCase& c, int32_t count) {
        const std::string self = std::string("case_") + c.name + "_" + std::to_string(count) + ".script";
        std::string call = std::string(c.name) + "(";
        for (int32_t i = 0; i < count; ++i)
            call += (i ? ", " : "") + std::string(c.arguments[std::min<size_t>(i, c.arguments.size() - 1)]);
        call += ")";
        std::string text = std::string(c.setup) + " " + call + ";";
        if (*c.probe) {
            text += " ";
            text += c.probe;
            text += ";";
        }
        writeBytes(self, replaced(replaced(text, "#", std::to_string(count)), "%self%", self));
        resetFileIndex();

        mvScripting* scripting = program->getScripting();
        printedTexts.clear();
        clearMessages();
        if (c.effect == Effect::Sound) shutdownAudioDevice();
        const auto before = std::chrono::steady_clock::now();
        mvVariant* value = scripting->loadScript(self);
        const auto elapsed = std::chrono::steady_clock::now() - before;
        const bool valueShown = value && (!*c.probe || value->toBool());
        if (value) value->release();
        bool effect = false;
        switch (c.effect) {
        case Effect::Value: effect = valueShown; break;
        case Effect::Printed: effect = !printedTexts.empty(); break;
        case Effect::Quit: effect = quitRequested(); break;
        case Effect::Slept: effect = elapsed >= std::chrono::milliseconds(SLEEP_MS); break;
        case Effect::Sound: effect = audioDevice().isOn(); break;
        case Effect::Unloaded:
            scripting->update(0);
            effect = !scripting->findScript(self);
            break;
        }
        scripting->unloadNow(self);
        clearMessages();
        return effect;
    }
};

TEST_F(BuiltinDeclarationTest, EachBuiltinTakesEffectExactlyForTheCountsItDeclares) {
    std::map<std::string, BuiltinCase> cases;
    for (const BuiltinCase& c : builtinCases) cases.emplace(c.name, c);
    for (const mvCreationBuiltin& creator : creationBuiltinList()) cases.emplace(creator.name, creationCase(creator));

    for (const auto& [name, entry] : builtinTable()) {
        const auto it = cases.find(name);
        if (it == cases.end()) {
            ADD_FAILURE() << "the builtin " << name << " has no case here: add one";
            continue;
        }
        const mvBuiltinSignature& signature = entry.signature;
        std::vector<int32_t> counts;
        if (signature.minArgs > 0) counts.push_back(signature.minArgs - 1);
        for (int32_t count = signature.minArgs; count <= std::min(signature.maxArgs, signature.minArgs + 2); ++count)
            counts.push_back(count);
        if (signature.maxArgs != mvBuiltinSignature::MANY_ARGS) counts.push_back(signature.maxArgs + 1);
        for (const int32_t count : counts)
            EXPECT_EQ(tookEffect(it->second, count), signature.accepts(count))
                << name << " with " << count << " arguments";
    }
}

} // namespace
