// Graph, tracer, pointer and gauge controls with the fake video device: sampling and curve
// layout, projection, rotation, scale and fade, and the instruments' value mapping.
#include <gtest/gtest.h>

#include <cmath>

#include "core/mvMathUtil.h"
#include "core/mvMatrix.h"
#include "gui/mvGraphCtrl.h"
#include "gui/mvInstrumentCtrls.h"
#include "gui/mvTracerCtrl.h"
#include "render/mvCamera.h"
#include "render/mvViewport.h"

#include "gui/guiTesting.h"

namespace {

using Graph = GuiTest;

// A channel bound to a float the test changes in place.
mvVariant* boundTo(float& value) {
    // The variant holds the address of the caller's float, so a later change to the local is seen
    // without another setArg. The float must stay alive for as long as the control may read it.
    return makeVFloatPtr(&value, nullptr);
}

// Ten channels take eight default colours, so channel 8 starts again at WHITE and channel 9 gets
// RED. Indices 10 and -1 lie just outside the range at either end.
TEST_F(Graph, PaletteRepeatsAfterEightAndIndicesOutsideTheChannelsDoNothing) {
    auto* graph = make<mvGraphCtrl>();
    const mvColor palette[] = {WHITE, RED, BLUE, YELLOW, LIME, FUCHSIA, AQUA, ORANGE, WHITE, RED};
    // Script calls return text, so the packed colour is compared as the decimal text of a signed
    // 32-bit integer.
    for (int32_t i = 0; i < 10; ++i)
        EXPECT_EQ(call(*graph, "getColor", {i}), std::to_string(int32_t(palette[i].toU32()))) << i;
    EXPECT_EQ(call(*graph, "getColor", {10}), "<none>");
    EXPECT_EQ(call(*graph, "getColor", {-1}), "<none>");

    call(*graph, "setColor", {3, int32_t(RED.toU32())});
    call(*graph, "setColor", {10, int32_t(RED.toU32())});
    EXPECT_EQ(call(*graph, "getColor", {3}), std::to_string(int32_t(RED.toU32())));

    float value = 1;
    graph->setArg(10, boundTo(value));
    graph->setArg(-3, boundTo(value));
    // A bad index must not leave a line item behind, since binding a valid channel creates one.
    EXPECT_TRUE(graph->videoItems().empty());
    // A bound channel's vertices take a later colour too.
    graph->setArg(3, boundTo(value));
    ASSERT_EQ(itemKinds(*graph), std::vector<std::string>{"primitive"});
    // The fake device refuses a primitive with no vertices or without ITEM_DYNAMIC, so the item's
    // presence already shows that both were set before it was created.
    EXPECT_EQ(static_cast<FakeItem*>(graph->videoItems()[0])->flags, uint32_t(ITEM_2D | ITEM_DYNAMIC | ITEM_LINE_STRIP));
    graph->setColor(3, BLUE);
    // Vertex 255 is the last of the strip's 256, so the new colour has to reach the far end of the
    // line.
    EXPECT_EQ(graph->channel(3).lineData.vertices[255].color, BLUE);
    EXPECT_EQ(graph->channel(3).lineData.count, 256);
}

// Sampling runs at ten steps a second: the first 0.05 s leaves the phase at 0.5 and the second
// brings it to 1. The index moves before the value is stored, so the first sample lands in slot 1,
// not slot 0.
TEST_F(Graph, FirstStepComesWhenThePhaseReachesOne) {
    auto* graph = makeAt<mvGraphCtrl>(nullptr, 0, 0, 0.5f, 0.3f);
    float value = 5;
    graph->setArg(0, boundTo(value));
    graph->update(0.05f);
    EXPECT_EQ(graph->sampleIndex, 0);
    EXPECT_EQ(graph->maxValue, 0);
    graph->update(0.05f);
    EXPECT_EQ(graph->sampleIndex, 1);
    EXPECT_EQ(graph->maxValue, 5);
    // The range starts at zero and widens to take in the sample, so a constant 5 gives 0 to 5, not
    // an empty range around 5.
    EXPECT_EQ(graph->minValue, 0);
    EXPECT_EQ(graph->channel(0).samples[1], 5);
}

// The curve is laid out inside the border, with the largest value at 1/1.1 of the inner height to
// leave headroom. Here the inner area is 0.48 by 0.28 with its bottom at 0.49, so the newest
// vertex stands at x = 0.11 + 255 * 0.48 / 256 = 0.588 and y = 0.49 - 0.28 / 1.1 = 0.235.
TEST_F(Graph, CurvesSpanTheInnerAreaOnOneScale) {
    const float L = 0.1f, T = 0.2f, W = 0.5f, H = 0.3f, b = 0.01f;
    auto* graph = makeAt<mvGraphCtrl>(nullptr, L, T, W, H);
    graph->setBorder(RED, b, BORDER_ALL);
    float five = 5, zero = 0;
    graph->setArg(0, boundTo(five));
    graph->setArg(1, boundTo(zero));
    // 100 updates of 0.02 s make two seconds, which is 20 steps. That is far fewer than the 256
    // slots, so the oldest vertices still show the initial zeros.
    for (int i = 0; i < 100; ++i) graph->update(0.02f);
    EXPECT_EQ(graph->sampleIndex, 20);
    const mvVertex& newest = graph->channel(0).lineData.vertices[255];
    EXPECT_NEAR(newest.position.x, L + b + 255 * (W - 2 * b) / 256, 1e-5);
    EXPECT_NEAR(newest.position.y, T + H - b - (H - 2 * b) / 1.1f, 1e-5);
    // Older samples of the zero-filled ring, and the other channel, lie on the bottom edge.
    EXPECT_NEAR(graph->channel(0).lineData.vertices[0].position.y, T + H - b, 1e-5);
    EXPECT_NEAR(graph->channel(0).lineData.vertices[0].position.x, L + b, 1e-5);
    EXPECT_NEAR(graph->channel(1).lineData.vertices[255].position.y, T + H - b, 1e-5);
}

TEST_F(Graph, HiddenGraphSamplesButLaysOutOnlyWhenShown) {
    auto* graph = makeAt<mvGraphCtrl>(nullptr, 0, 0, 0.5f, 0.3f);
    graph->setVisible(false);
    float value = 5;
    graph->setArg(0, boundTo(value));
    for (int i = 0; i < 20; ++i) graph->update(0.05f);
    EXPECT_EQ(graph->sampleIndex, 10);
    EXPECT_EQ(graph->channel(0).samples[10], 5);
    // The vertex still lies on the bottom edge at 0.3, although slot 10 already holds a 5. Showing
    // the graph lays the curve out at once, without waiting for another update.
    EXPECT_FLOAT_EQ(graph->channel(0).lineData.vertices[255].position.y, 0.3f);
    graph->setVisible(true);
    EXPECT_NEAR(graph->channel(0).lineData.vertices[255].position.y, 0.3f - 0.3f / 1.1f, 1e-5);
}

TEST_F(Graph, KeepsSamplingAfterDaysOfFrames) {
    auto* graph = makeAt<mvGraphCtrl>(nullptr, 0, 0, 0.5f, 0.3f);
    float value = 1;
    graph->setArg(0, boundTo(value));
    // 2^22 steps: at 60 frames a second a float phase no longer grows there.
    graph->samplePhase = 4194304.0f;
    // Floats near 2^22 are 0.5 apart, so adding 10 / 60 = 0.17 of a step would round away to
    // nothing. The phase therefore has to be wrapped to below 256. The 100 frames cover about 16.7
    // steps, and the bound of 15 leaves room for rounding.
    for (int i = 0; i < 100; ++i) graph->update(1.0f / 60);
    EXPECT_GE(graph->sampleIndex, 15);
    EXPECT_LT(graph->samplePhase, 256);
}

TEST_F(Graph, BoundWithoutADeviceMakesItsLineAtTheNextLayout) {
    auto* holder = new mvModule(nullptr); // no video device above it
    auto* loose = new mvGraphCtrl(holder);
    loose->attachToOwner();
    float value = 1;
    loose->setArg(0, boundTo(value));
    EXPECT_TRUE(loose->videoItems().empty());
    // The new owner brings a video device within reach, and the setRect that follows triggers the
    // layout that creates the line put off by setArg.
    loose->setOwner(video);
    loose->setRect(0, 0, 0.5f, 0.3f);
    EXPECT_EQ(itemKinds(*loose), std::vector<std::string>{"primitive"});
    holder->destroyAndRelease();
}

// ---- Tracer ----

class StubCamera : public mvCamera {
public:
    using mvCamera::mvCamera;
    mvVector3 getPosition() const override { return position; }
    // The view direction is -z wherever the camera stands, so from the origin a target with
    // negative z is in front and one with positive z is behind.
    mvVector3 getLookAt() const override { return position + mvVector3(0, 0, -1); }
    mvVector3 getUp() const override { return {0, 1, 0}; }
    float getFov() const override { return 60; }
    float getDistance() const override { return 1000; }
    mvVector3 position{0, 0, 0};
};

class Tracer : public GuiTest {
protected:
    Tracer() {
        viewport = new mvViewPort(&root);
        viewport->attachToOwner();
        // x' = 0.5 + 0.01 x, y' = 0.375 - 0.01 y: an orthographic screen mapping.
        mvMatrix screen;
        screen.m[0] = 0.01f;
        screen.m[5] = -0.01f;
        screen.m[12] = 0.5f;
        screen.m[13] = 0.375f;
        viewport->setMatrix(screen);
        camera = new StubCamera(&root);
        camera->attachToOwner();
        viewport->setCamera(camera);
        tracer = makeAt<mvTracerCtrl>(nullptr, 0, 0, 0.1f, 0.05f);
        tracer->setTargetViewport(viewport);
    }
    // Where the matrix takes the point 0.1 right of the projected target p.
    mvVector3 turned(const mvVector3& p) const {
        // The result is an offset from p, so it is (0.1, 0) when the matrix leaves things alone.
        // It shows a pure turn or scale as long as the matrix keeps p itself in place.
        return tracer->matrix().transformPoint(p + mvVector3(0.1f, 0, 0)) - p;
    }

    mvViewPort* viewport;
    StubCamera* camera;
    mvTracerCtrl* tracer;
};

// The tracer is 0.1 by 0.05, so its corner lies 0.05 left of and 0.025 above the projected point.
// The target x of 10 projects to 0.6, which gives left = 0.55 and top = 0.375 - 0.025 = 0.35.
TEST_F(Tracer, CentresOnTheProjectionAndHidesBehindTheCamera) {
    tracer->targetPosition = {10, 0, -50};
    EXPECT_TRUE(tracer->prepareDraw());
    EXPECT_FLOAT_EQ(tracer->left, 0.55f);
    EXPECT_FLOAT_EQ(tracer->top, 0.35f);

    tracer->targetPosition = {-10, 0, 50};
    tracer->enableFade(0, 100, 10000, 11000);
    // A target behind the camera ends the preparation before layout and fade: left keeps 0.55
    // instead of moving to 0.35, and visibility stays 1 although fading is on.
    EXPECT_FALSE(tracer->prepareDraw());
    EXPECT_FLOAT_EQ(tracer->left, 0.55f);
    EXPECT_FLOAT_EQ(tracer->visibility, 1);

    // In the target module's frame.
    auto* carrier = make<mvControl>();
    // The carrier moves the local origin to (0, 10, -100), which projects to (0.5, 0.275) before
    // half the tracer's size is taken off.
    carrier->setMatrix(mvMatrix(mvVector3(0, 10, -100)));
    tracer->setTargetModule(carrier);
    tracer->targetPosition = {0, 0, 0};
    EXPECT_TRUE(tracer->prepareDraw());
    EXPECT_FLOAT_EQ(tracer->left, 0.45f);
    EXPECT_FLOAT_EQ(tracer->top, 0.25f);
}

TEST_F(Tracer, WithoutACameraProjectsButNeverHidesScalesOrFades) {
    viewport->setCamera(nullptr);
    // With a camera at the origin this point would be behind it, and scaling would shrink the
    // tracer by its distance of 50. Both need a camera position, so neither happens here.
    tracer->targetPosition = {0, 0, 50};
    tracer->scale = true;
    tracer->enableFade(0, 100, 10000, 11000);
    EXPECT_TRUE(tracer->prepareDraw());
    EXPECT_FLOAT_EQ(tracer->left, 0.45f);
    EXPECT_FLOAT_EQ(tracer->visibility, 1);
    const mvVector3 p(0.5f, 0.375f, 0);
    EXPECT_NEAR(turned(p).x, 0.1f, 1e-6);
}

// Visibility rises from 0 to 1 over 0 to 100 and falls back over 10000 to 11000. Distance 50 gives
// 50 / 100 = 0.5, and 10500 gives (11000 - 10500) / 1000 = 0.5.
TEST_F(Tracer, FadesBetweenTheFourDistances) {
    tracer->enableFade(0, 100, 10000, 11000);
    const struct {
        float distance, visibility;
    } cases[] = {{0, 0}, {50, 0.5f}, {5000, 1}, {10500, 0.5f}, {11000, 0}, {20000, 0}};
    // The orthographic mapping, then a perspective one (w' = -z), which gives the target at the
    // eye no place on the screen: it is hidden all the same.
    mvMatrix perspective = viewport->matrix();
    perspective.m[11] = -1;
    perspective.m[15] = 0;
    for (const bool divides : {false, true}) {
        if (divides) viewport->setMatrix(perspective);
        for (const auto& c : cases) {
            // 0.25 is none of the expected results, so a value left over from an earlier case
            // cannot pass.
            tracer->setVisibility(0.25f);
            tracer->targetPosition = {0, 0, -c.distance};
            // A fully faded tracer still reports that it can be drawn; the fade shows in
            // visibility alone.
            EXPECT_TRUE(tracer->prepareDraw());
            EXPECT_NEAR(tracer->visibility, c.visibility, 1e-6) << c.distance << (divides ? " perspective" : "");
        }
    }
}

TEST_F(Tracer, RotatesTowardsTheUpDirectionOrScalesWithDistance) {
    tracer->targetPosition = {0, 0, -10};
    const mvVector3 p(0.5f, 0.375f, 0);
    tracer->rotate = true;
    tracer->targetUp = {0, 1, 0}; // up the screen: a half turn
    tracer->prepareDraw();
    EXPECT_NEAR(turned(p).x, -0.1f, 1e-6);
    EXPECT_NEAR(turned(p).y, 0, 1e-6);
    tracer->targetUp = {1, 0, 0}; // right: a quarter turn
    tracer->prepareDraw();
    EXPECT_NEAR(std::hypot(turned(p).x, turned(p).y), 0.1f, 1e-6);
    EXPECT_NEAR(turned(p).x, 0, 1e-6);

    // Both on: rotation only.
    tracer->scale = true;
    tracer->prepareDraw();
    EXPECT_NEAR(std::hypot(turned(p).x, turned(p).y), 0.1f, 1e-6);
    tracer->rotate = false;
    tracer->prepareDraw();
    // Scaling divides by the distance, so at 10 units the offset of 0.1 shrinks to 0.01. While
    // rotation was also on, the length stayed 0.1.
    EXPECT_NEAR(turned(p).x, 0.01f, 1e-6);
    EXPECT_NEAR(turned(p).y, 0, 1e-6);
}

TEST_F(Tracer, PointWithoutAScreenPlaceKeepsTheLastLayout) {
    tracer->targetPosition = {10, 0, -50};
    tracer->prepareDraw();
    mvMatrix flat = viewport->matrix();
    flat.m[15] = 0; // w' = 0 for every point
    viewport->setMatrix(flat);
    tracer->enableFade(0, 100, 10000, 11000);
    EXPECT_TRUE(tracer->prepareDraw());
    EXPECT_FLOAT_EQ(tracer->left, 0.55f);
    // The fade needs no screen place: 51 units away fade in half way.
    EXPECT_NEAR(tracer->visibility, std::sqrt(2600.0f) / 100, 1e-6);
    // NaN compares unequal to zero, so a test for w' == 0 alone would let it through into the
    // layout.
    flat.m[15] = NAN;
    viewport->setMatrix(flat);
    EXPECT_TRUE(tracer->prepareDraw());
    EXPECT_FLOAT_EQ(tracer->left, 0.55f);
}

TEST_F(Tracer, TargetsAreHeldByHandleAndTypeChecked) {
    {
        ValueRef value(makeVObject(tracer));
        tracer->setProperty("targetViewport", value.get());
    }
    // The fixture had already set a valid viewport, so assigning a module of the wrong type clears
    // the target and does not keep the old one.
    EXPECT_EQ(tracer->targetViewport(), nullptr);
    {
        ValueRef value(makeVObject(viewport));
        tracer->setProperty("targetViewport", value.get());
    }
    EXPECT_EQ(tracer->targetViewport(), viewport);
    EXPECT_EQ(result(*tracer, "targetViewport")->toInt(), int32_t(viewport->handle()));
    // The tracer must not keep the viewport alive or hold a stale pointer: after the deletion the
    // target reads as null, its script value as 0, and preparing to draw still succeeds.
    viewport->deleteModule();
    EXPECT_EQ(tracer->targetViewport(), nullptr);
    EXPECT_TRUE(tracer->prepareDraw());
    EXPECT_EQ(result(*tracer, "targetViewport")->toInt(), 0);
}

// ---- Pointer and gauge ----

using Instrument = GuiTest;

// The angle is the value times the multiplier, here pi * 0.5, a quarter turn. The middle of the
// right edge, (0.4, 0.35), turns about the centre (0.3, 0.35) to (0.3, 0.25), which is upwards
// because y grows down the screen.
TEST_F(Instrument, PointerTurnsCounterClockwiseAboutItsCentre) {
    auto* pointer = makeAt<mvPointerCtrl>(nullptr, 0.2f, 0.3f, 0.2f, 0.1f);
    EXPECT_TRUE(pointer->prepareDraw());
    EXPECT_FLOAT_EQ(pointer->matrix().m[0], 1);
    float value = MV_PI;
    pointer->multiplier = 0.5f;
    pointer->setArg(0, boundTo(value));
    EXPECT_TRUE(pointer->prepareDraw());
    const mvVector3 moved = pointer->matrix().transformPoint({0.4f, 0.35f, 0});
    EXPECT_NEAR(moved.x, 0.3f, 1e-6);
    EXPECT_NEAR(moved.y, 0.25f, 1e-6);
    // Hidden: keeps its last angle.
    pointer->setVisible(false);
    value = 0;
    // Had the angle been updated to 0, the point would be back at y = 0.35.
    pointer->prepareDraw();
    EXPECT_NEAR(pointer->matrix().transformPoint({0.4f, 0.35f, 0}).y, 0.25f, 1e-6);
}

TEST_F(Instrument, GaugeTakesTheValueAsItsWidthAtEveryDraw) {
    auto* gauge = makeAt<mvGaugeCtrl>(nullptr, 0.2f, 0.3f, 0.1f, 0.05f);
    gauge->prepareDraw();
    // With nothing bound and no offset the width becomes 0, replacing the 0.1 given by the
    // rectangle.
    EXPECT_EQ(gauge->width, 0);
    set(*gauge, "offset", makeVFloat(0.05f));
    set(*gauge, "multiplier", makeVFloat(0.001f));
    EXPECT_EQ(result(*gauge, "multiplier")->toFloat(), 0.001f);
    float value = 200;
    gauge->setArg(0, boundTo(value));
    gauge->prepareDraw();
    // The width is offset + multiplier * value: 0.05 + 0.001 * 200 = 0.25, which puts the right
    // corner at 0.2 + 0.25 = 0.45.
    EXPECT_FLOAT_EQ(gauge->width, 0.25f);
    EXPECT_FLOAT_EQ(gauge->backgroundData().vertices[1].position.x, 0.45f);
    value = -100;
    gauge->prepareDraw();
    // For -100 the sum is 0.05 - 0.1 = -0.05. The negative width is kept, so the bar's moving edge
    // crosses to 0.15 while left stays at 0.2.
    EXPECT_FLOAT_EQ(gauge->width, -0.05f);
    EXPECT_FLOAT_EQ(gauge->backgroundData().vertices[1].position.x, 0.15f);
    EXPECT_FLOAT_EQ(gauge->left, 0.2f);
}

} // namespace
