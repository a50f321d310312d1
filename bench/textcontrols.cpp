// What a text control costs under llvmpipe: a frame of a 0.9 x 0.7 log of 17-character lines
// with 16,000 lines against the same log with 30, a frame of an edit field holding a 28 KB paste
// against one holding a text that just fills it, and a frame of a 1.08 MB label against one of
// 40 lines (more than show), each pair alternately in one run after settling frames (the counter
// "ratio" is the best long frame over the best short one: the shared machine's load only ever
// lengthens a frame); and adding lines to a log with `addLine` (the counter "perLine_us" is the
// time of one line).
#include <benchmark/benchmark.h>

#include <GL/gl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

#include "gui/mvDesktop.h"
#include "gui/mvEditCtrl.h"
#include "mvBenchStage.h"
#include "render/mvVideo_OGL.h"
#include "render/mvViewport.h"
#include "script/mvValueFactory.h"

namespace {

constexpr float DT = 0.016f;
// Frames drawn untimed before a pair is timed: the first ones compile llvmpipe's shaders and
// size the heap it draws from, and cost up to 30 times a later one.
constexpr int32_t SETTLING_FRAMES = 40;
constexpr int32_t SHORT_LOG = 30;
constexpr int32_t LONG_LOG = 16000;
constexpr size_t PASTE_BYTES = 28 * 1024;
constexpr size_t LABEL_BYTES = 1080 * 1024;
constexpr size_t FIELD_BYTES = 160;           // a little more than the field shows
constexpr size_t SHORT_LABEL_BYTES = 40 * 64; // 40 lines, of which about 30 show

// Line i of a log: 17 characters.
std::string logLine(int32_t i) {
    char line[32];
    std::snprintf(line, sizeof line, "log line %08d", i);
    return line;
}

std::string logText(int32_t lines) {
    std::string text;
    for (int32_t i = 0; i < lines; ++i) text += logLine(i) + "\n";
    return text;
}

// Lines of 63 characters up to the size.
std::string labelText(size_t bytes) {
    std::string text;
    while (text.size() < bytes) text += "a label line of sixty-three characters, repeated to fill it up\n";
    return text;
}

class TextScene : public mvBenchStage {
public:
    TextScene() {
        if (!window) return;
        overlay = new mvViewPort(video);
        overlay->attachToOwner();
        overlay->is2D = true;
        overlay->setVisible(true);
        video->init();
        shortLog = logDesktop(SHORT_LOG);
        longLog = logDesktop(LONG_LOG);
        shortEdit = editDesktop(std::string(FIELD_BYTES, 'x'));
        pastedEdit = editDesktop(std::string(PASTE_BYTES, 'x'));
        shortLabel = labelDesktop(labelText(SHORT_LABEL_BYTES));
        hugeLabel = labelDesktop(labelText(LABEL_BYTES));
    }
    bool ready() const { return video != nullptr; }

    // One frame with only that desktop shown: the controls' updates, then the viewport drawn.
    void frame(mvDesktop* shown) {
        for (mvDesktop* desktop : {shortLog, longLog, shortEdit, pastedEdit, shortLabel, hugeLabel})
            desktop->setEnabled(desktop == shown);
        overlay->setModule(shown);
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        root->update(DT);
        glFinish();
    }

    // A fresh log under a desktop of its own, drawn once; the caller destroys the desktop.
    mvDesktop* emptyLog(mvTextSelCtrl*& log) {
        mvDesktop* desktop = newDesktop();
        log = add<mvTextSelCtrl>(desktop, 0.05f, 0.02f, 0.9f, 0.7f);
        log->setText("");
        frame(desktop);
        return desktop;
    }

    mvDesktop* shortLog = nullptr;
    mvDesktop* longLog = nullptr;
    mvDesktop* shortEdit = nullptr;
    mvDesktop* pastedEdit = nullptr;
    mvDesktop* shortLabel = nullptr;
    mvDesktop* hugeLabel = nullptr;

private:
    mvDesktop* newDesktop() {
        auto* desktop = new mvDesktop(root);
        desktop->attachToOwner();
        desktop->setRect(0, 0, 1, 0.75f);
        desktop->setVisible(true);
        return desktop;
    }
    template <typename T> T* add(mvDesktop* desktop, float left, float top, float width, float height) {
        T* control = new T(desktop);
        control->attachToOwner();
        control->setRect(left, top, width, height);
        control->setBackground(mvColor(40, 60, 90, 200), true);
        control->setFont("fonts/verdana", mvColor(255, 255, 255, 255), 0.012f, 0.018f);
        control->setVisible(true);
        return control;
    }
    mvDesktop* logDesktop(int32_t lines) {
        mvDesktop* desktop = newDesktop();
        add<mvTextSelCtrl>(desktop, 0.05f, 0.02f, 0.9f, 0.7f)->setText(logText(lines));
        return desktop;
    }
    mvDesktop* editDesktop(const std::string& text) {
        mvDesktop* desktop = newDesktop();
        auto* edit = add<mvEditCtrl>(desktop, 0.05f, 0.3f, 0.9f, 0.04f);
        edit->setText(text);
        edit->selStart = int32_t(text.size());
        edit->setActive(true);
        return desktop;
    }
    mvDesktop* labelDesktop(const std::string& text) {
        mvDesktop* desktop = newDesktop();
        add<mvControl>(desktop, 0.05f, 0.02f, 0.9f, 0.7f)->setText(text);
        return desktop;
    }

    mvViewPort* overlay = nullptr;
};

TextScene& textScene() {
    static TextScene scene;
    return scene;
}

// The frames of two desktops alternately; counters in milliseconds and their ratio.
void alternate(benchmark::State& state, mvDesktop* TextScene::*longer, mvDesktop* TextScene::*shorter) {
    TextScene& scene = textScene();
    if (!scene.ready()) return state.SkipWithError("no GL window");
    for (int32_t i = 0; i < SETTLING_FRAMES; ++i) scene.frame(scene.*(i % 2 ? shorter : longer));
    using clock = std::chrono::steady_clock;
    double best[2] = {1e30, 1e30};
    for (auto _ : state) {
        for (int32_t i = 0; i < 2; ++i) {
            const auto start = clock::now();
            scene.frame(scene.*(i == 0 ? longer : shorter));
            best[i] = std::min(best[i], std::chrono::duration<double>(clock::now() - start).count());
        }
    }
    state.counters["long_ms"] = best[0] * 1e3;
    state.counters["short_ms"] = best[1] * 1e3;
    state.counters["ratio"] = best[0] / best[1];
}

void BM_LongLogOverShort(benchmark::State& state) {
    alternate(state, &TextScene::longLog, &TextScene::shortLog);
}
BENCHMARK(BM_LongLogOverShort)->Iterations(10)->Unit(benchmark::kMillisecond);

void BM_PastedEditOverShort(benchmark::State& state) {
    alternate(state, &TextScene::pastedEdit, &TextScene::shortEdit);
}
BENCHMARK(BM_PastedEditOverShort)->Iterations(10)->Unit(benchmark::kMillisecond);

void BM_HugeLabelOverShort(benchmark::State& state) {
    alternate(state, &TextScene::hugeLabel, &TextScene::shortLabel);
}
BENCHMARK(BM_HugeLabelOverShort)->Iterations(10)->Unit(benchmark::kMillisecond);

// addLine as a script calls it, the given number of lines into an empty, shown log.
void BM_AddLines(benchmark::State& state) {
    TextScene& scene = textScene();
    if (!scene.ready()) return state.SkipWithError("no GL window");
    const int32_t lines = int32_t(state.range(0));
    using clock = std::chrono::steady_clock;
    for (auto _ : state) {
        mvTextSelCtrl* log = nullptr;
        mvDesktop* desktop = scene.emptyLog(log);
        const auto start = clock::now();
        for (int32_t i = 0; i < lines; ++i) {
            mvVariant* line = makeVString(logLine(i));
            if (mvVariant* result = log->callMethod("addLine", nullptr, {line})) result->release();
            line->release();
        }
        const double seconds = std::chrono::duration<double>(clock::now() - start).count();
        state.SetIterationTime(seconds);
        state.counters["perLine_us"] = seconds / lines * 1e6;
        desktop->destroyAndRelease();
    }
}
BENCHMARK(BM_AddLines)->Arg(1000)->Arg(4000)->Arg(16000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
