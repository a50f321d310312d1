// Script values: conversions, write-through reads that check their owner's handle, array
// element access, and object value resolution.
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "script/mvScriptObject.h"
#include "script/mvTextConv.h"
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

} // namespace
