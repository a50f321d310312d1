// Member dispatch: script reads, calls and writes of engine members as the interpreter makes
// them, on a window (its own members, its base's members, and a name no class claims).
#include <benchmark/benchmark.h>

#include "render/mvWindow.h"
#include "script/mvValueFactory.h"

namespace {

void callMember(benchmark::State& state, const char* name) {
    mvWindow window(nullptr);
    const std::string member = name;
    for (auto _ : state) {
        mvVariant* result = window.callMethod(member, nullptr, mvNoArgs);
        if (result) result->release();
    }
}

// A member of the window's own table.
void ownMember(benchmark::State& state) { callMember(state, "height"); }
BENCHMARK(ownMember);

// A member the window inherits from the module base.
void baseMember(benchmark::State& state) { callMember(state, "enabled"); }
BENCHMARK(baseMember);

// A name no class claims: the walk ends at the event of that name (no handler).
void unclaimedMember(benchmark::State& state) { callMember(state, "noSuchMember"); }
BENCHMARK(unclaimedMember);

void setMember(benchmark::State& state) {
    mvWindow window(nullptr);
    const std::string member = "key";
    mvVariant* value = makeVInt(7);
    for (auto _ : state) window.setProperty(member, value);
    value->release();
}
BENCHMARK(setMember);

} // namespace
