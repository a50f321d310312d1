// Script values: conversions, write-through reads that check their owner's handle, array
// element access, object value resolution, and saving one long array with updateFileVars.
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "script/mvLanguage.h"
#include "script/mvScript.h"
#include "script/mvScriptObject.h"
#include "script/mvTextConv.h"
#include "script/mvVArray.h"
#include "script/mvVObject.h"
#include "script/mvValueFactory.h"

namespace {

void BM_FloatToText(benchmark::State& state) {
    float x = 0.001f;
    for (auto _ : state) {
        benchmark::DoNotOptimize(floatToText(x));
        x *= 1.01f;
        if (x > 1e6f)
            x = 0.001f;
    }
}
BENCHMARK(BM_FloatToText);

void BM_TextToFloat(benchmark::State& state) {
    const std::string text = "  -1234.5678e-2 rest";
    for (auto _ : state)
        benchmark::DoNotOptimize(textToFloat(text));
}
BENCHMARK(BM_TextToFloat);

// Every read through an owned write-through value resolves the owner's handle.
void BM_WriteThroughRead(benchmark::State& state) {
    struct Owner : mvScriptObject {
        float speed = 1.0f;
    };
    std::vector<Owner*> others(static_cast<size_t>(state.range(0)));
    for (auto& other : others)
        other = new Owner;
    Owner owner;
    mvVariant* speed = makeVFloatPtr(&owner.speed, &owner);
    for (auto _ : state)
        benchmark::DoNotOptimize(speed->toFloat());
    speed->release();
    for (auto* other : others)
        other->release();
}
BENCHMARK(BM_WriteThroughRead)->Arg(10)->Arg(10000);

void BM_ObjectValueResolve(benchmark::State& state) {
    mvScriptObject obj;
    mvVariant* value = makeVObject(&obj);
    for (auto _ : state)
        benchmark::DoNotOptimize(objectFromValue(value));
    value->release();
}
BENCHMARK(BM_ObjectValueResolve);

void BM_ArraySetGet(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    std::vector<std::string> keys;
    for (int i = 0; i < n; ++i)
        keys.push_back(intToText(i));
    for (auto _ : state) {
        mvVariant* array = makeVArray();
        for (const std::string& key : keys) {
            mvVariant* element = makeVInt(1);
            array->setItem(key, element);
            element->release();
        }
        int32_t sum = 0;
        for (const std::string& key : keys) {
            mvVariant* element = array->getItem(key);
            sum += element->toInt();
            element->release();
        }
        benchmark::DoNotOptimize(sum);
        array->release();
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_ArraySetGet)->Arg(16)->Arg(1024);

// updateFileVars of one global holding an array of n numbers (ints and floats in turn), saved
// into the script's file: each timed save writes its literal and reads it back. The writer joins
// the literals into one text; a writer that copied the text for each element would grow with the
// square of n. With `again`, the file already holds the last save's statement, which the timed
// save finds, checks alone and replaces.
void saveOneArray(benchmark::State& state, bool again) {
    const int32_t n = static_cast<int32_t>(state.range(0));
    const std::filesystem::path previous = std::filesystem::current_path();
    char pattern[] = "/tmp/mv-bench-filevars-XXXXXX";
    const std::filesystem::path folder = mkdtemp(pattern);
    std::filesystem::current_path(folder);
    initScriptLanguage();
    {
        mvScript script(nullptr);
        script.setFileName("save.script");
        auto* numbers = new mvVArray;
        for (int32_t i = 0; i < n; ++i) {
            mvVariant* number = i % 2 ? makeVFloat(float(i) / 8) : makeVInt(i);
            numbers->append(number);
            number->release();
        }
        script.setGlobal("numbers", numbers);
        mvVariant* name = makeVString("numbers");
        if (again && !script.updateFileVars({name})) state.SkipWithError("the first save failed");
        for (auto _ : state) {
            if (!script.updateFileVars({name})) state.SkipWithError("the save failed");
        }
        name->release();
        state.counters["bytes"] = double(std::filesystem::file_size("save.script"));
    }
    shutdownScriptLanguage();
    std::filesystem::current_path(previous);
    std::filesystem::remove_all(folder);
    state.SetItemsProcessed(state.iterations() * n);
}

// Into an empty script file.
void BM_UpdateFileVarsOfOneArray(benchmark::State& state) { saveOneArray(state, false); }
BENCHMARK(BM_UpdateFileVarsOfOneArray)->Arg(1000)->Arg(100000)->Arg(300000)->Arg(1000000)
    ->Iterations(1)->Unit(benchmark::kMillisecond);

// Over the file of the same save, as a game's destructor saves at every run.
void BM_UpdateFileVarsOfOneArrayAgain(benchmark::State& state) { saveOneArray(state, true); }
BENCHMARK(BM_UpdateFileVarsOfOneArrayAgain)->Arg(1000)->Arg(1000000)
    ->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
