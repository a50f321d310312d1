// Frame time of a GUI of instruments and text fields under llvmpipe (100 gauges, 100 pointers,
// 100 tracers, a 10-channel graph, a 1,000-line text control and an active edit field) against
// as many plain controls with the same rectangles and texts, alternately in one run. The
// counter "ratio" of BM_InstrumentsOverPlain is the best instruments frame over the best plain
// frame (target 1.5).
#include <benchmark/benchmark.h>

#include <GL/gl.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "gui/mvDesktop.h"
#include "gui/mvEditCtrl.h"
#include "gui/mvGraphCtrl.h"
#include "gui/mvInstrumentCtrls.h"
#include "gui/mvTracerCtrl.h"
#include "mvBenchStage.h"
#include "render/mvFlyingCamera.h"
#include "render/mvVideo_OGL.h"
#include "render/mvViewport.h"
#include "script/mvValueFactory.h"

namespace {

constexpr int32_t INSTRUMENTS = 100;
constexpr float DT = 0.016f;

std::string logText() {
    std::string text;
    for (int32_t i = 0; i < 1000; ++i) text += "Line " + std::to_string(i) + " of the log\n";
    return text;
}

// Keeps two desktops under one root, one of real instruments and one of plain controls in the same
// places, and shows one of them per frame. Everything else in the scene is common to both, so the
// difference in frame time comes from the controls.
class GuiScene : public mvBenchStage {
public:
    GuiScene() {
        // Leaves every pointer of this class null; callers check ready() before they ask for a
        // frame.
        if (!window) return;
        view3D = new mvViewPort(video);
        view3D->attachToOwner();
        view3D->setVisible(true);
        auto* scene = new mvModule(root);
        scene->attachToOwner();
        scene->setVisible(true);
        auto* camera = new mvFlyingCamera(root);
        camera->attachToOwner();
        camera->position = {0, 0, 20};
        view3D->setModule(scene);
        view3D->setCamera(camera);
        overlay = new mvViewPort(video);
        overlay->attachToOwner();
        overlay->is2D = true;
        overlay->setVisible(true);
        video->init();
        // The 3D viewport must exist by now, because buildDesktop hands it to each tracer as its
        // target.
        instruments = buildDesktop(true);
        plain = buildDesktop(false);
    }
    bool ready() const { return video != nullptr; }

    // One frame of the desktop: the controls' updates, then both viewports drawn.
    void frame(bool withInstruments) {
        mvDesktop* shown = withInstruments ? instruments : plain;
        // Both desktops stay attached to the root and visible, so each frame has to enable one,
        // disable the other and point the overlay at the enabled one.
        instruments->setEnabled(withInstruments);
        plain->setEnabled(!withInstruments);
        overlay->setModule(shown);
        // The gauges, pointers and graph channels are bound to this field, so they have a new
        // value to show in each frame.
        value += 1;
        glDepthMask(GL_TRUE);
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        root->update(DT);
        // Without this the clock could stop while drawing is still queued, and the rest would be
        // charged to the next frame, which is of the other kind in the alternating benchmark.
        glFinish();
    }

private:
    // Gives each control the same background, border and visibility whatever its type, so a plain
    // control differs from its counterpart only in class.
    template <typename T> T* add(mvDesktop* desktop, float left, float top, float width, float height) {
        T* control = new T(desktop);
        control->attachToOwner();
        control->setRect(left, top, width, height);
        control->setBackground(mvColor(40, 60, 90, 200), true);
        control->setBorder(mvColor(200, 200, 255, 255), 0.002f, BORDER_ALL);
        control->setVisible(true);
        return control;
    }
    // The variant refers to the field by address, so this object must stay in place as long as the
    // controls do; the static in guiScene() provides that. Each call makes a separate variant.
    mvVariant* bound() { return makeVFloatPtr(&value, nullptr); }

    // Builds the same layout twice: real selects the instrument classes, otherwise each place gets
    // an mvControl with the same rectangle, text and font. A control added for one case needs its
    // counterpart in the other.
    mvDesktop* buildDesktop(bool real) {
        auto* desktop = new mvDesktop(root);
        desktop->attachToOwner();
        desktop->setRect(0, 0, 1, 0.75f);
        desktop->setVisible(true);
        for (int32_t i = 0; i < INSTRUMENTS; ++i) {
            // Instrument 37 is column 7, row 3: x = 0.7 and y = 0.06, with its pointer at y = 0.26
            // and its tracer at 0.46.
            const float x = float(i % 10) * 0.1f, y = float(i / 10) * 0.02f;
            mvControl* gauge = real ? add<mvGaugeCtrl>(desktop, x, y, 0.08f, 0.015f)
                                    : add<mvControl>(desktop, x, y, 0.08f, 0.015f);
            mvControl* pointer = real ? add<mvPointerCtrl>(desktop, x, y + 0.2f, 0.08f, 0.015f)
                                      : add<mvControl>(desktop, x, y + 0.2f, 0.08f, 0.015f);
            mvControl* tracer = real ? add<mvTracerCtrl>(desktop, x, y + 0.4f, 0.05f, 0.015f)
                                     : add<mvControl>(desktop, x, y + 0.4f, 0.05f, 0.015f);
            pointer->setText("P" + std::to_string(i));
            // The casts below are unchecked and hold only because real chose those classes above;
            // plain controls must leave the loop here.
            if (!real) continue;
            auto* g = static_cast<mvGaugeCtrl*>(gauge);
            g->multiplier = 0.0001f;
            g->offset = 0.02f;
            g->setArg(0, bound());
            pointer->setArg(0, bound());
            static_cast<mvPointerCtrl*>(pointer)->multiplier = 0.01f;
            auto* t = static_cast<mvTracerCtrl*>(tracer);
            t->setTargetViewport(view3D);
            // Spreads the targets over a 10 x 10 grid from -5 to 4 in the plane z = 0, ahead of
            // the camera at z = 20. Tracer 37 follows (2, -2, 0).
            t->targetPosition = {float(i % 10) - 5, float(i / 10) - 5, 0};
        }
        mvControl* graph = real ? add<mvGraphCtrl>(desktop, 0.05f, 0.6f, 0.4f, 0.1f)
                                : add<mvControl>(desktop, 0.05f, 0.6f, 0.4f, 0.1f);
        if (real) {
            for (int32_t c = 0; c < mvControl::ARG_COUNT; ++c) graph->setArg(c, bound());
        }
        mvControl* log = real ? add<mvTextSelCtrl>(desktop, 0.5f, 0.6f, 0.45f, 0.1f)
                              : add<mvControl>(desktop, 0.5f, 0.6f, 0.45f, 0.1f);
        log->setFont("fonts/verdana", mvColor(255, 255, 255, 255), 0.01f, 0.01f);
        // The plain control gets the full thousand lines too, so the text itself is not what
        // separates the two desktops.
        log->setText(logText());
        mvControl* edit = real ? add<mvEditCtrl>(desktop, 0.05f, 0.72f, 0.4f, 0.025f)
                               : add<mvControl>(desktop, 0.05f, 0.72f, 0.4f, 0.025f);
        edit->setFont("fonts/verdana", mvColor(255, 255, 0, 255), 0.015f, 0.02f);
        edit->setText("an edit field with a caret");
        // Null for the plain control, which therefore gets no selection start and is not made
        // active.
        if (auto* field = dynamic_cast<mvEditCtrl*>(edit)) {
            field->selStart = 8;
            field->setActive(true);
        }
        return desktop;
    }

    mvViewPort* view3D = nullptr;
    mvViewPort* overlay = nullptr;
    mvDesktop* instruments = nullptr;
    mvDesktop* plain = nullptr;
    float value = 0;
};

// Built on first use and shared by the three benchmarks, so the window and both desktops are set
// up once and the bound value keeps rising from one benchmark to the next.
GuiScene& guiScene() {
    static GuiScene scene;
    return scene;
}

void BM_InstrumentsFrame(benchmark::State& state) {
    GuiScene& scene = guiScene();
    if (!scene.ready()) return state.SkipWithError("no GL window");
    for (auto _ : state) scene.frame(true);
}
BENCHMARK(BM_InstrumentsFrame)->Unit(benchmark::kMillisecond);

void BM_PlainControlsFrame(benchmark::State& state) {
    GuiScene& scene = guiScene();
    if (!scene.ready()) return state.SkipWithError("no GL window");
    for (auto _ : state) scene.frame(false);
}
BENCHMARK(BM_PlainControlsFrame)->Unit(benchmark::kMillisecond);

// Both alternately, 40 pairs; the counter "ratio" is the best instruments frame over the best
// plain frame: the shared machine's load spikes only ever lengthen a frame.
void BM_InstrumentsOverPlain(benchmark::State& state) {
    GuiScene& scene = guiScene();
    if (!scene.ready()) return state.SkipWithError("no GL window");
    using clock = std::chrono::steady_clock;
    // Larger than any real frame time, so the first pair replaces both.
    double real = 1e30, plain = 1e30;
    for (auto _ : state) {
        // The three readings share the middle one, so the two frames are timed back to back and
        // meet much the same machine load.
        const auto start = clock::now();
        scene.frame(true);
        const auto middle = clock::now();
        scene.frame(false);
        const auto end = clock::now();
        real = std::min(real, std::chrono::duration<double>(middle - start).count());
        plain = std::min(plain, std::chrono::duration<double>(end - middle).count());
        // The reported time is that of the whole pair; the separate frame times appear only in the
        // counters.
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
    state.counters["instruments_ms"] = real * 1000;
    state.counters["plain_ms"] = plain * 1000;
    // Best against best, not pair by pair: the two minima may come from different iterations. A
    // best of 3 ms against 2 ms gives 1.5, just at the target.
    state.counters["ratio"] = real / plain;
}
// UseManualTime makes the library use the time set in the loop instead of its own clock.
BENCHMARK(BM_InstrumentsOverPlain)->UseManualTime()->Iterations(40)->Unit(benchmark::kMillisecond);

} // namespace
