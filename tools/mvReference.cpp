// mvreference: writes the script reference (docs/reference.md) from the engine's own
// declarations: the creation builtins with their owner rules, every class's member table, event
// table and base, the builtin table with each builtin's argument counts, result and description,
// the constant table and the key names. Only prose (of classes, members and constants) comes from
// the notes file beside this tool; a note that names nothing the engine knows is an error.
//
//   mvreference NOTES            the reference in Markdown, on standard output
//   mvreference --dict           a libFuzzer dictionary: "name" for every builtin and member
#include <cstdio>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/mvSubsystems.h"
#include "audio/mvListener.h"
#include "audio/mvSound.h"
#include "core/mvInput.h"
#include "engine/mvClock.h"
#include "engine/mvCreationBuiltins.h"
#include "engine/mvEngineBuiltins.h"
#include "engine/mvEngineConstants.h"
#include "engine/mvMain.h"
#include "engine/mvModule.h"
#include "engine/mvProgram.h"
#include "engine/mvTimerClock.h"
#include "gui/mvControl.h"
#include "gui/mvDesktop.h"
#include "gui/mvEditCtrl.h"
#include "gui/mvGraphCtrl.h"
#include "gui/mvInstrumentCtrls.h"
#include "gui/mvTextSelCtrl.h"
#include "gui/mvTracerCtrl.h"
#include "items/mvColorMap.h"
#include "items/mvParticleEmitter.h"
#include "items/mvSky.h"
#include "items/mvSun.h"
#include "net/mvClient.h"
#include "net/mvClientPlayer.h"
#include "net/mvNetworkModule.h"
#include "net/mvReplayServer.h"
#include "net/mvServer.h"
#include "net/mvServerPlayer.h"
#include "physics/mvBalloon.h"
#include "physics/mvCollisionObject.h"
#include "physics/mvPhysObj.h"
#include "physics/mvPhysics.h"
#include "physics/mvRope.h"
#include "physics/mvTrigger.h"
#include "physics/mvWing.h"
#include "platform/mvSystem.h"
#include "render/mvChaseCamera.h"
#include "render/mvFlyingCamera.h"
#include "render/mvVideo.h"
#include "render/mvVideo_OGL.h"
#include "render/mvViewport.h"
#include "render/mvWindow.h"
#include "render/mvWindow_OGL.h"
#include "scene/mvObject.h"
#include "scene/mvSkeleton.h"
#include "script/mvBuiltins.h"
#include "script/mvConstants.h"
#include "script/mvLanguage.h"
#include "script/mvMemberTable.h"
#include "script/mvValueMembers.h"
#include "tools/mvToolCommandLine.h"
#include "vehicles/mvAirplane.h"
#include "vehicles/mvCar.h"
#include "vehicles/mvEngine.h"
#include "vehicles/mvHuman.h"
#include "vehicles/mvPlayer.h"
#include "vehicles/mvPropeller.h"
#include "vehicles/mvRotatingObject.h"
#include "vehicles/mvTyre.h"
#include "vehicles/mvTyreVehicle.h"
#include "vehicles/mvVehicle.h"
#include "vehicles/mvWeapon.h"

namespace {

struct NamedTable {
    const char* className;
    const mvMemberTable* table;
    const mvEventTable* events = nullptr; // null: the class declares no events of its own
};

// Every class that declares members of its own. A table met while the classes are walked that
// is not listed here stops the tool, so a new class cannot go missing from the reference.
std::vector<NamedTable> namedTables() {
    return {
        {"mvModule", &mvModule::members(), &mvModule::declaredEvents()},
        {"mvMain", &mvMain::members(), &mvMain::declaredEvents()},
        {"mvTimerClock", &mvTimerClock::members(), &mvTimerClock::declaredEvents()},
        {"mvClock", &mvClock::members()},
        {"mvWindow", &mvWindow::members(), &mvWindow::declaredEvents()},
        {"mvWindow_OGL", &mvWindow_OGL::members(), &mvWindow_OGL::declaredEvents()},
        {"mvVideo", &mvVideo::members()},
        {"mvVideo_OGL", &mvVideo_OGL::members()},
        {"mvViewPort", &mvViewPort::members()},
        {"mvFlyingCamera", &mvFlyingCamera::members()},
        {"mvChaseCamera", &mvChaseCamera::members()},
        {"mvFloatingCamera", &mvFloatingCamera::members()},
        {"mvObject", &mvObject::members(), &mvObject::declaredEvents()},
        {"mvSkeleton", &mvSkeleton::members()},
        {"mvCollisionObject", &mvCollisionObject::members(), &mvCollisionObject::declaredEvents()},
        {"mvPhysObj", &mvPhysObj::members(), &mvPhysObj::declaredEvents()},
        {"mvPhysics", &mvPhysics::members()},
        {"mvTrigger", &mvTrigger::members(), &mvTrigger::declaredEvents()},
        {"mvBaseRope", &mvBaseRope::members()},
        {"mvPhysRope", &mvPhysRope::members()},
        {"mvStraightRope", &mvStraightRope::members()},
        {"mvWing", &mvWing::members()},
        {"mvBalloon", &mvBalloon::members()},
        {"mvSky", &mvSky::members()},
        {"mvSun", &mvSun::members()},
        {"mvColorMap", &mvColorMap::members()},
        {"mvParticleEmitter", &mvParticleEmitter::members()},
        {"mvRotatingObject", &mvRotatingObject::members()},
        {"mvEngine", &mvEngine::members()},
        {"mvRocketEngine", &mvRocketEngine::members()},
        {"mvPropeller", &mvPropeller::members()},
        {"mvVehicle", &mvVehicle::members(), &mvVehicle::declaredEvents()},
        {"mvTyreVehicle", &mvTyreVehicle::members()},
        {"mvTyre", &mvTyre::members()},
        {"mvCar", &mvCar::members()},
        {"mvAirplane", &mvAirplane::members()},
        {"mvHuman", &mvHuman::members(), &mvHuman::declaredEvents()},
        {"mvPlayer", &mvPlayer::members(), &mvPlayer::declaredEvents()},
        {"mvWeapon", &mvWeapon::members(), &mvWeapon::declaredEvents()},
        {"mvBulletWeapon", &mvBulletWeapon::members()},
        {"mvControl", &mvControl::members(), &mvControl::declaredEvents()},
        {"mvTextSelCtrl", &mvTextSelCtrl::members()},
        {"mvEditCtrl", &mvEditCtrl::members()},
        {"mvDesktop", &mvDesktop::members()},
        {"mvGraphCtrl", &mvGraphCtrl::members()},
        {"mvTracerCtrl", &mvTracerCtrl::members()},
        {"mvInstrumentCtrl", &mvInstrumentCtrl::members()},
        {"mvSound", &mvSound::members()},
        {"mvListener", &mvListener::members()},
        {"mvNetworkModule", &mvNetworkModule::members()},
        {"mvServer", &mvServer::members(), &mvServer::declaredEvents()},
        {"mvClient", &mvClient::members(), &mvClient::declaredEvents()},
        {"mvReplayServer", &mvReplayServer::members()},
        {"mvServerPlayer", &mvServerPlayer::members()},
        {"mvClientPlayer", &mvClientPlayer::members()},
    };
}

struct ClassInfo {
    const mvMemberTable* own = nullptr; // the class's own table; null when it declares none
    const mvEventTable* events = nullptr; // the class's own events; null when it declares none
    std::string base;                   // the class whose members it inherits; empty for none
    std::vector<std::string> creators;  // the builtins that make it
};

struct Notes {
    std::map<std::string, std::string> classes;     // class -> text
    std::map<std::string, std::string> members;     // class.member -> text
    std::map<std::string, std::string> constants;   // name -> text
};

[[noreturn]] void fail(const std::string& message) {
    std::fprintf(stderr, "mvreference: %s\n", message.c_str());
    std::exit(1);
}

std::string trim(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Lines "kind key | text"; # starts a comment line.
Notes readNotes(const std::string& path) {
    std::ifstream in(path);
    if (!in) fail("cannot read \"" + path + "\"");
    Notes notes;
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        if (trim(line).empty() || trim(line)[0] == '#') continue;
        const size_t bar = line.find(" | ");
        const std::string where = path + ":" + std::to_string(number) + ": ";
        if (bar == std::string::npos) fail(where + "no \" | \" in the line");
        std::istringstream head(line.substr(0, bar));
        const std::string text = trim(line.substr(bar + 3));
        std::string kind, key;
        head >> kind >> key;
        if (kind == "class") {
            notes.classes[key] = text;
        } else if (kind == "member") {
            notes.members[key] = text;
        } else if (kind == "constant") {
            notes.constants[key] = text;
        } else {
            fail(where + "unknown kind \"" + kind + "\"");
        }
    }
    return notes;
}

std::string nameOfTable(const std::vector<NamedTable>& tables, const mvMemberTable* table, const char* user) {
    for (const NamedTable& named : tables)
        if (named.table == table) return named.className;
    fail(std::string("the member table of ") + user + " is not in the tool's list of classes");
}

// Stops the tool when an object's event table is not one of the listed classes'.
void checkEventTable(const std::vector<NamedTable>& tables, const mvScriptObject& object) {
    if (!object.eventTable()) return;
    for (const NamedTable& named : tables)
        if (named.events == object.eventTable()) return;
    fail(std::string("the event table of ") + object.className() + " is not in the tool's list of classes");
}

void addClass(std::map<std::string, ClassInfo>& classes, const std::vector<NamedTable>& tables,
              const mvScriptObject& object, const std::string& creator) {
    checkEventTable(tables, object);
    const std::string name = object.className();
    ClassInfo& info = classes[name];
    if (!creator.empty()) info.creators.push_back(creator);
    if (info.own || !info.base.empty()) return;
    const mvMemberTable* table = object.memberTable();
    if (!table) return;
    const std::string tableName = nameOfTable(tables, table, name.c_str());
    if (tableName == name) return; // a class with its own table: filled in from the list
    info.base = tableName;
}

void addTree(std::map<std::string, ClassInfo>& classes, const std::vector<NamedTable>& tables, const mvModule& module) {
    addClass(classes, tables, module, "");
    for (const mvModule* child : module.children()) addTree(classes, tables, *child);
}

// Every class scripts meet: the creators' classes and the modules they make beneath them, the
// root's tree, and every class with a table of its own.
std::map<std::string, ClassInfo> collectClasses(mvMain& root) {
    const std::vector<NamedTable> tables = namedTables();
    std::map<std::string, ClassInfo> classes;
    for (const mvCreationBuiltin& creator : creationBuiltinList()) {
        if (!creator.create) fail(std::string(creator.name) + " has no class in this build");
        mvModule* owner = &root;
        if (creator.rule == mvOwnerRule::Required) {
            owner = new mvPhysObj(&root);
            owner->attachToOwner();
        }
        mvModule* module = creator.create(owner);
        module->attachToOwner();
        addClass(classes, tables, *module, creator.name);
        for (const mvModule* child : module->children()) addTree(classes, tables, *child);
    }
    addTree(classes, tables, root);
    for (const NamedTable& named : tables) {
        ClassInfo& info = classes[named.className];
        info.own = named.table;
        info.events = named.events;
        info.base = named.table->base() ? nameOfTable(tables, named.table->base(), named.className) : "";
    }
    return classes;
}

std::string argumentCount(int32_t count) {
    if (count == mvMemberTable::ANY_ARGS) return "any";
    if (count >= 0) return std::to_string(count);
    return std::to_string(-2 - count) + " or more";
}

struct MemberRow {
    bool readable = false;
    bool writable = false;
    std::vector<std::string> methodCounts;
};

std::string kindOf(const MemberRow& row) {
    std::string property;
    if (row.readable && row.writable) property = "property, read/write";
    else if (row.readable) property = "read or call, arguments ignored";
    else if (row.writable) property = "property, write-only";
    if (row.methodCounts.empty()) return property;
    std::string counts;
    for (size_t i = 0; i < row.methodCounts.size(); ++i)
        counts += (i == 0 ? "" : i + 1 == row.methodCounts.size() ? " or " : ", ") + row.methodCounts[i];
    const std::string method = "method (" + counts + (counts == "1" ? " argument)" : " arguments)");
    return property.empty() ? method : property + "; " + method;
}

// A text safe inside a Markdown table cell.
std::string cell(const std::string& text) {
    std::string out;
    for (const char c : text) {
        if (c == '|') out += "\\|";
        else if (c == '\n') out += "\\n";
        else if (c == '\t') out += "\\t";
        else out += c;
    }
    return out;
}

// The argument counts a builtin declares, in words.
std::string countsOf(const mvBuiltinSignature& signature) {
    const std::string least = std::to_string(signature.minArgs);
    if (signature.maxArgs == mvBuiltinSignature::MANY_ARGS) return signature.minArgs == 0 ? "any" : least + " or more";
    if (signature.maxArgs == signature.minArgs) return least;
    const std::string most = std::to_string(signature.maxArgs);
    return least + (signature.maxArgs == signature.minArgs + 1 ? " or " : " to ") + most;
}

const char* resultOf(mvResultKind kind) {
    switch (kind) {
    case mvResultKind::Nothing: return "nothing";
    case mvResultKind::Bool: return "bool";
    case mvResultKind::Int: return "int";
    case mvResultKind::Float: return "float";
    case mvResultKind::String: return "string";
    case mvResultKind::Object: return "object";
    case mvResultKind::Array: return "array";
    case mvResultKind::Script: return "script";
    case mvResultKind::Macro: return "macro";
    case mvResultKind::Value: return "any value";
    }
    return "";
}

void checkNotes(const Notes& notes, const std::map<std::string, ClassInfo>& classes) {
    for (const auto& [name, text] : notes.classes)
        if (!classes.count(name)) fail("the notes describe an unknown class " + name);
    for (const auto& [key, text] : notes.members) {
        const size_t dot = key.find('.');
        const auto it = classes.find(key.substr(0, dot));
        bool found = false;
        if (dot != std::string::npos && it != classes.end() && it->second.own)
            for (const mvMemberTable::Entry& entry : it->second.own->entries())
                found = found || key.substr(dot + 1) == entry.name;
        if (!found) fail("the notes describe " + key + ", which is no member of that class's own table");
    }
    for (const auto& [name, text] : notes.constants)
        if (!constantTable().count(name)) fail("the notes describe an unknown constant " + name);
}

std::string noteOf(const std::map<std::string, std::string>& notes, const std::string& key) {
    const auto it = notes.find(key);
    return it == notes.end() ? "" : cell(it->second);
}

void writeClass(std::ostream& out, const std::string& name, const ClassInfo& info, const Notes& notes) {
    out << "### " << name << "\n\n";
    out << "Base: " << (info.base.empty() ? "none" : "[" + info.base + "](#" + info.base + ")");
    if (!info.creators.empty()) {
        out << ". Made by";
        for (size_t i = 0; i < info.creators.size(); ++i) out << (i ? ", `" : " `") << info.creators[i] << "`";
    }
    out << ".";
    if (const auto it = notes.classes.find(name); it != notes.classes.end()) out << " " << it->second;
    out << "\n\n";
    if (info.own) {
        std::vector<std::string> order;
        std::map<std::string, MemberRow> rows;
        for (const mvMemberTable::Entry& entry : info.own->entries()) {
            if (!rows.count(entry.name)) order.push_back(entry.name);
            MemberRow& row = rows[entry.name];
            if (entry.method) row.methodCounts.push_back(argumentCount(entry.argCount));
            else if (entry.callable) row.readable = true;
            if (entry.settable) row.writable = true;
        }
        out << "| Member | Kind | Description |\n|---|---|---|\n";
        for (const std::string& member : order)
            out << "| `" << member << "` | " << kindOf(rows[member]) << " | " << noteOf(notes.members, name + "." + member)
                << " |\n";
        out << "\n";
    } else {
        out << "No members of its own.\n\n";
    }
    if (info.events) {
        out << "| Event | Arguments | Fired |\n|---|---|---|\n";
        for (const mvEventDecl& event : info.events->events()) {
            const std::string arguments = event.arguments;
            out << "| \"" << event.name << "\" | " << (arguments.empty() ? "none" : cell(arguments)) << " | "
                << cell(event.description) << " |\n";
        }
        out << "\n";
    }
}

std::string constantValue(const std::string& name, mvVariant* value) {
    if (name == "MVSCRIPT_VARIANTCOUNT" || name == "MVSCRIPT_BLOCKCOUNT") return "live count";
    switch (value->typeId()) {
    case VT_OBJECT: return "the root module";
    case VT_ARRAY: return "an array shared by every script";
    case VT_STRING: {
        std::string quoted = "'";
        quoted += cell(value->toText());
        quoted += "'";
        return quoted;
    }
    default: return value->toText();
    }
}

void writeReference(std::ostream& out, const Notes& notes, const std::map<std::string, ClassInfo>& classes) {
    out << "# Script reference\n\n"
           "Generated by `mvreference` (tools/mvReference.cpp) from the engine's own declarations (its "
           "builtins, member tables and event tables); the prose of classes, members and constants lives "
           "in tools/reference-notes.txt. Do not edit this file: run "
           "`cmake --build build --target reference`.\n\n"
           "A member is a property (read with `$o.name`, written with `$o.name = value`) or a method "
           "(`$o.name(arguments)`). A call whose name or argument count no member claims fires the event "
           "of that name on the object instead, silently: see the guide. Events are handled with "
           "`event $o : name ($argument, ...) { ... }`, with `$_` naming the object. An event written "
           "with a part in angle brackets, such as \"keyDown_<key>\", stands for every name that begins "
           "with the part before it: \"keyDown_Esc\".\n\n"
           "Contents: [creators](#creators), [classes](#classes), [script values](#script-values), "
           "[builtins](#builtins), [constants](#constants), [key names](#key-names).\n\n";

    out << "## Creators\n\nEach creator makes one module, attaches it to its owner and returns it. A module "
           "is updated while its owner is, and drawn only when it lies in the tree of a viewport's "
           "`module` under a window.\n\n| Builtin | Arguments | Class | Owner |\n|---|---|---|---|\n";
    for (const mvCreationBuiltin& creator : creationBuiltinList()) {
        std::string made;
        for (const auto& [name, info] : classes)
            for (const std::string& maker : info.creators)
                if (maker == creator.name) made = name;
        const mvBuiltinSignature& signature = builtinTable().at(creator.name).signature;
        out << "| `" << creator.name << "` | " << countsOf(signature) << " | [" << made << "](#" << made << ") | "
            << cell(signature.description) << " |\n";
    }
    out << "\n";

    out << "## Classes\n\n";
    for (const auto& [name, info] : classes) writeClass(out, name, info, notes);

    // A script value answers its members in its own code (mvVScript), not through a member table.
    out << "## Script values\n\n`script()` gives the calling script, `script('name')` a loaded script "
           "(when none of that name is loaded, a value whose members do nothing). As text a script value is its "
           "file name. Its members:\n\n"
           "| Member | Kind | Description |\n|---|---|---|\n"
           "| `updateFileVars` | method (names) | Writes the current values of the script's variables of "
           "those names into its file, as `$name = value;` lines (see docs/running.md); a failure is reported as "
           "\"Updating script \"<file>\" failed\", with \": \" and the system's reason where it gives one "
           "(\"No space left on device\"). |\n"
           "| `clearEvent` | method (2 arguments) | object, event name: removes the script's handler of that "
           "event on the object (the first one registered). |\n"
           "| a function's name | method (its arguments) | Calls the script's function and gives its result: "
           "`script('game.script').reset(3)`. |\n"
           "| a variable's name | property, read/write | The script's global variable: `script('game.script').score` "
           "reads `$score` of that script (nothing when it has none), an assignment writes it. |\n\n";
    // Arrays and strings answer their members from their own tables.
    const auto writeValueMembers = [&out](const char* intro, std::span<const mvValueMember> members) {
        out << intro << "\n\n| Member | Arguments | Description |\n|---|---|---|\n";
        for (const mvValueMember& member : members)
            out << "| `" << member.name << "` | " << member.arguments << " | " << cell(member.description) << " |\n";
        out << "\n";
    };
    writeValueMembers("An array (`[1, 2]`, `$a[] = v`) answers these members, read or called (`$a.count`, "
                      "`$a.remove(3)`, `with ($a) { .count }`); any other name gives no value and reports nothing. An "
                      "element's number is what it gives as an int: an object's or a script's handle, an "
                      "array's count.",
                      arrayMembers());
    writeValueMembers("A string answers these members (`$s.length`); any other name gives no value and reports "
                      "nothing.",
                      stringMembers());

    std::set<std::string> creators;
    for (const mvCreationBuiltin& creator : creationBuiltinList()) creators.insert(creator.name);
    out << "## Builtins\n\nThe creators above are builtins too. A call with another argument count than "
           "the ones listed does nothing and gives no value. A file name is text: `open`, `appendLine`, `file`, "
           "`reset`, `remove`, `readdir`, `include`, `load`, `run`, `mvfile`, `colormap` (and a client's "
           "`enableReplay`, a player's `keyset`, an object's `loadFromFile`) take a string or a number, and refuse an object, a script, a "
           "macro, an array or a property tied to its field, whose text could change after a check: \"appendLine "
           "takes a file name as text, not an object: take its text once, then check that text\".\n\n| Builtin | Arguments | Result | Description |\n"
           "|---|---|---|---|\n";
    for (const auto& [name, entry] : builtinTable()) {
        if (creators.count(name)) continue;
        const mvBuiltinSignature& signature = entry.signature;
        out << "| `" << name << "` | " << countsOf(signature) << " | " << resultOf(signature.result) << " | "
            << cell(signature.description)
            << ((entry.flags & BUILTIN_PURE) ? " Folded when its arguments are constant." : "") << " |\n";
    }
    out << "\n";

    out << "## Constants\n\n| Constant | Value | Description |\n|---|---|---|\n";
    for (const auto& [name, value] : constantTable())
        out << "| `" << name << "` | " << constantValue(name, value) << " | " << noteOf(notes.constants, name) << " |\n";
    out << "\n";

    out << "## Key names\n\nKey events are \"keyDown_<name>\" and \"keyUp_<name>\" on the window (for "
           "example `keyDown_Esc`); keyset scripts name keys the same way.\n\n| Code | Name | Code | Name | Code | Name |\n"
           "|---|---|---|---|---|---|\n";
    const int32_t rows = (KEY_COUNT + 2) / 3;
    for (int32_t row = 0; row < rows; ++row) {
        for (int32_t column = 0; column < 3; ++column) {
            const int32_t code = row + column * rows;
            if (code < KEY_COUNT) out << "| " << code << " | `" << getKeyName(code) << "` ";
            else out << "| | ";
        }
        out << "|\n";
    }
}

void writeDictionary(std::ostream& out, const std::map<std::string, ClassInfo>& classes) {
    std::set<std::string> names;
    for (const auto& [name, entry] : builtinTable()) names.insert(name);
    for (const auto& [name, info] : classes)
        if (info.own)
            for (const mvMemberTable::Entry& entry : info.own->entries()) names.insert(entry.name);
    for (const std::span<const mvValueMember> members : {arrayMembers(), stringMembers()})
        for (const mvValueMember& member : members) names.insert(member.name);
    for (const std::string& name : names) out << "\"" << name << "\"\n";
}

int writeReferenceOrDictionary(int argc, char** argv) {
    constexpr const char* usage = "Usage: mvreference NOTES > reference.md\n"
                                  "       mvreference --dict > script.dict\n"
                                  "       mvreference --help\n";
    std::string notesFile;
    bool dictionary = false;
    mvCommandLine table;
    table.addArgument("NOTES", mvArgumentValue::inputFile(notesFile), false);
    table.addFlag("--dict", dictionary);
    // What the tool prints goes wherever its standard output leads, a file (of another name, or a
    // link) included.
    static const std::string standardOutput = "/dev/stdout";
    table.addDistinctFiles("standard output", standardOutput, "NOTES", notesFile);
    table.addRule([&]() -> std::optional<std::string> {
        if (dictionary == notesFile.empty()) return std::nullopt;
        return dictionary ? "--dict takes no NOTES" : "NOTES missing";
    });
    if (const std::optional<int> answered = readToolCommandLine(table, argc, argv, "mvreference", usage)) return *answered;
    setHeadless(true);
    registerSubsystems();
    const char* programArgs[] = {"mvreference"};
    mvProgram program(1, programArgs);
    initScriptLanguage();
    registerEngineBuiltins();
    defineEngineConstants();
    const std::map<std::string, ClassInfo> classes = collectClasses(*program.getRoot());

    std::ostringstream out;
    if (dictionary) {
        writeDictionary(out, classes);
    } else {
        const Notes notes = readNotes(notesFile);
        checkNotes(notes, classes);
        writeReference(out, notes, classes);
    }
    std::fputs(out.str().c_str(), stdout);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    return runTool("mvreference", writeReferenceOrDictionary, argc, argv);
}
