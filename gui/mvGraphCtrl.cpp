// The graph control: channel binding, sampling into the shared ring, and the curves' layout.
#include "gui/mvGraphCtrl.h"

#include <cmath>

#include "render/mvVideo.h"
#include "script/mvValueFactory.h"

namespace {

constexpr std::array<mvColor, 8> GRAPH_PALETTE = {WHITE, RED, BLUE, YELLOW, LIME, FUCHSIA, AQUA, ORANGE};

// Guards every use of a caller's index into m_channels; the valid range is that of the control's
// arguments, 0..9.
bool isChannel(int32_t index) {
    return index >= 0 && index < mvControl::ARG_COUNT;
}

} // namespace

const mvMembers<mvGraphCtrl>& mvGraphCtrl::members() {
    using M = mvMember<mvGraphCtrl>;
    static const mvMembers<mvGraphCtrl> table(&mvControl::members(), {
        M::method("setColor", 2, [](mvGraphCtrl& g, const mvArgList& a) -> mvVariant* {
            // A null argument counts as 0, so it selects channel 0 or the packed colour 0.
            const int32_t channel = a[0] ? a[0]->toInt() : 0;
            const int32_t packed = a[1] ? a[1]->toInt() : 0;
            g.setColor(channel, mvColor(uint32_t(packed)));
            return nullptr;
        }),
        M::method("getColor", 1, [](mvGraphCtrl& g, const mvArgList& a) -> mvVariant* {
            const int32_t channel = a[0] ? a[0]->toInt() : 0;
            if (!isChannel(channel)) return nullptr;
            return makeVInt(int32_t(g.channel(channel).colour.toU32()));
        }),
    });
    return table;
}

mvGraphCtrl::mvGraphCtrl(mvModule* owner) : mvControl(owner) {
    for (size_t i = 0; i < m_channels.size(); ++i) {
        // With more channels than colours the palette starts over: channel 8 is WHITE again and
        // channel 9 RED.
        m_channels[i].colour = GRAPH_PALETTE[i % GRAPH_PALETTE.size()];
        m_channels[i].lineData.material.flags = 0;
    }
}

void mvGraphCtrl::makeLineItem(Channel& channel) {
    // An existing item is kept. rebuild calls this for each bound channel, so one bound before
    // there was a device gets its item on a later rebuild.
    if (channel.lineItem || !channel.vertices || !canDraw()) return;
    channel.lineItem = video()->createPrimitiveItem(this, &channel.lineData, ITEM_2D | ITEM_DYNAMIC | ITEM_LINE_STRIP);
}

void mvGraphCtrl::setArg(int32_t index, mvVariant* value) {
    if (isChannel(index)) {
        Channel& channel = m_channels[size_t(index)];
        // Buffers are made on the first binding only, so a new value continues the old curve. They
        // also stay when the argument becomes null: update then writes no samples for the channel,
        // and its old ones keep going round with the ring.
        if (!channel.vertices) {
            channel.vertices = std::make_unique<mvVertex[]>(SAMPLE_COUNT);
            for (int32_t i = 0; i < SAMPLE_COUNT; ++i) channel.vertices[i].color = channel.colour;
            channel.lineData.vertices = channel.vertices.get();
            channel.samples = std::make_unique<float[]>(SAMPLE_COUNT);
        }
        channel.lineData.count = SAMPLE_COUNT;
        // The curve as sampled so far (flat zero for a new channel), not vertices at the origin;
        // makes the line item when there is a device.
        rebuild();
    }
    // Reached for an invalid index too, since the base has to release the value handed over.
    mvControl::setArg(index, value);
}

bool mvGraphCtrl::update(float dt) {
    samplePhase += dt * sampleRate;
    // fmod is exact: the whole part of the kept phase is the step count modulo 256.
    samplePhase = std::fmod(samplePhase, float(SAMPLE_COUNT));
    // The negated test also catches NaN, which must not reach the integer conversion below.
    if (!(samplePhase >= 0)) samplePhase = 0;
    const int32_t target = int32_t(samplePhase);
    if (target != sampleIndex) {
        // Sample and hold: every step the frame spans takes the current values.
        std::array<float, ARG_COUNT> values{};
        std::array<bool, ARG_COUNT> bound{};
        for (int32_t j = 0; j < ARG_COUNT; ++j) {
            // getArg hands out a new reference, released once the value is read. Each argument is
            // read once per frame, however many steps follow.
            if (mvVariant* arg = getArg(j)) {
                values[size_t(j)] = arg->toFloat();
                bound[size_t(j)] = m_channels[size_t(j)].samples != nullptr;
                arg->release();
            }
        }
        // The walk goes round the ring's end: from 254 to target 1 it fills 255, 0 and 1.
        while (sampleIndex != target) {
            sampleIndex = (sampleIndex + 1) % SAMPLE_COUNT;
            for (size_t j = 0; j < m_channels.size(); ++j) {
                if (!bound[j]) continue;
                m_channels[j].samples[size_t(sampleIndex)] = values[j];
                // The range only widens here, so one high peak keeps the curves' scale small even
                // after it has left the ring.
                if (values[j] > maxValue) maxValue = values[j];
                if (values[j] < minValue) minValue = values[j];
            }
        }
        // A hidden graph goes on sampling but leaves its vertices stale; setVisible rebuilds them
        // when it is shown.
        if (isVisible()) rebuild();
    }
    return mvControl::update(dt);
}

void mvGraphCtrl::rebuild() {
    const float b = borderWidth;
    const float step = (width - 2 * b) / float(SAMPLE_COUNT);
    // The factor 1.1 leaves headroom above the highest value: for 0..10 and an inner height of
    // 0.22 the scale is 0.02, so 10 is drawn 0.2 above the bottom. An empty range gives scale 0, a
    // flat line, instead of a division by zero.
    const float scale = maxValue > minValue ? (height - 2 * b) / ((maxValue - minValue) * 1.1f) : 0.0f;
    const float x0 = absLeft + b;
    // Adding scale * minValue here puts a sample equal to minValue exactly on the inner bottom
    // edge.
    const float y0 = absTop + height - b + scale * minValue;
    for (Channel& channel : m_channels) {
        if (!channel.vertices) continue;
        makeLineItem(channel);
        for (int32_t i = 0; i < SAMPLE_COUNT; ++i) {
            // The slot after sampleIndex holds the oldest sample, so the curve runs from oldest at
            // the left to newest at the right: with sampleIndex 10, i = 0 reads slot 11 and the
            // last i reads slot 10.
            const int32_t k = (i + sampleIndex + 1) % SAMPLE_COUNT;
            const float s = channel.samples[size_t(k)];
            channel.vertices[i].position = {x0 + float(i) * step, y0 - scale * s, 0};
        }
    }
}

void mvGraphCtrl::setColor(int32_t index, const mvColor& colour) {
    if (!isChannel(index)) return;
    Channel& channel = m_channels[size_t(index)];
    channel.colour = colour;
    // An unbound channel only remembers the colour; setArg gives it to the vertices when it makes
    // them.
    if (!channel.vertices) return;
    for (int32_t i = 0; i < SAMPLE_COUNT; ++i) channel.vertices[i].color = colour;
}

void mvGraphCtrl::setVisible(bool visible) {
    if (visible) rebuild();
    mvControl::setVisible(visible);
}

void mvGraphCtrl::updateLayout() {
    // The base goes first because it computes absLeft and absTop, from which rebuild places the
    // curves.
    mvControl::updateLayout();
    rebuild();
}

void mvGraphCtrl::deleteVideoItems() {
    mvControl::deleteVideoItems();
    // The samples and vertices stay, so the next rebuild with a device makes new items that show
    // the same curves.
    for (Channel& channel : m_channels) channel.lineItem = nullptr;
}
