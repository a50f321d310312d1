// Every event name the engine's sources fire is declared: each text literal passed to a fire
// call (fireEvent and the helpers around it) names an event, or the fixed part of a pattern such
// as "keyDown_", that a class's event table declares. fireEvent checks the class itself at run
// time in debug builds; this catches a name on a path no test runs.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/mvCreationBuiltins.h"
#include "engine/mvMain.h"
#include "engine/mvTimerClock.h"
#include "engineRunTesting.h"
#include "physics/mvPhysObj.h"
#include "physics/mvTrigger.h"

namespace {

// The event tables of every class a script can make, with their bases: the creators' classes,
// the root, timers and physics triggers.
std::set<const mvEventTable*> eventTables(mvMain& root) {
    std::vector<mvModule*> made{&root, new mvTimerClock(1), new mvTrigger(&root, mvBoundingBox())};
    made[1]->attachToOwner();
    made[2]->attachToOwner();
    for (const mvCreationBuiltin& creator : creationBuiltinList()) {
        mvModule* owner = &root;
        if (creator.rule == mvOwnerRule::Required) {
            owner = new mvPhysObj(&root);
            owner->attachToOwner();
        }
        made.push_back(creator.create(owner));
        made.back()->attachToOwner();
    }
    std::set<const mvEventTable*> tables;
    for (const mvModule* module : made)
        for (const mvEventTable* table = module->eventTable(); table; table = table->base()) tables.insert(table);
    return tables;
}

class FiredEventsTest : public EngineRunTest {};

TEST_F(FiredEventsTest, EveryEventNameFiredInTheSourcesIsDeclared) {
    const char* sourceDir = std::getenv("MV_SOURCE_DIR");
    ASSERT_NE(sourceDir, nullptr);
    start();
    const std::set<const mvEventTable*> tables = eventTables(*program->getRoot());
    const std::regex fireCall(R"(\bfire[A-Za-z]*\([^;]*)");
    const std::regex literal("\"([^\"]*)\"");
    int32_t names = 0;
    for (const char* folder : {"app", "audio", "core", "engine", "gui", "items", "net", "physics", "platform", "render",
                               "scene", "script", "sockets", "vehicles"}) {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(std::filesystem::path(sourceDir) / folder)) {
            if (entry.path().extension() != ".cpp") continue;
            std::ifstream in(entry.path());
            std::string line;
            for (int32_t number = 1; std::getline(in, line); ++number) {
                for (std::sregex_iterator call(line.begin(), line.end(), fireCall), end; call != end; ++call) {
                    const std::string arguments = call->str();
                    for (std::sregex_iterator name(arguments.begin(), arguments.end(), literal); name != end; ++name) {
                        const std::string event = (*name)[1];
                        bool declared = false;
                        for (const mvEventTable* table : tables) declared = declared || mvEventTable::declares(table, event);
                        ++names;
                        EXPECT_TRUE(declared) << entry.path().string() << ":" << number << " fires \"" << event
                                              << "\", which no class declares: add it to the event table of the "
                                                 "class that fires it";
                    }
                }
            }
        }
    }
    EXPECT_GT(names, 0);
}

} // namespace
