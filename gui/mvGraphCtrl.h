// mvGraphCtrl: plots up to ten script values over time. Argument i of the control is channel i:
// its first binding makes a ring of 256 samples and a 2D line strip across the inside of the
// control. The graph samples every bound channel ten times a second (sample and hold) and
// draws all channels on one vertical scale from the smallest to the largest value ever
// sampled, and 0.
#pragma once

#include <array>
#include <memory>

#include "gui/mvControl.h"

class mvGraphCtrl : public mvControl {
public:
    static constexpr int32_t SAMPLE_COUNT = 256;
    static constexpr float SAMPLE_RATE = 10;

    struct Channel {
        mvVideoItem* lineItem = nullptr;
        mvPrimitiveData lineData;
        std::unique_ptr<mvVertex[]> vertices;
        std::unique_ptr<float[]> samples;
        mvColor colour;
    };

    explicit mvGraphCtrl(mvModule* owner);
    const char* className() const override { return "mvGraphCtrl"; }
    static const mvMembers<mvGraphCtrl>& members();
    const mvMemberTable* memberTable() const override { return &members(); }

    // Samples, then the control's own update.
    bool update(float dt) override;
    // Showing lays the curves out first.
    void setVisible(bool visible) override;
    void updateLayout() override;
    void deleteVideoItems() override;
    // Binds channel index (0..9; any other index binds nothing) and keeps the value as the
    // control's argument; lays the curves out.
    void setArg(int32_t index, mvVariant* value) override;

    // Lays out the vertices of every bound channel, oldest sample first; makes the line items
    // that a binding without a video device could not make.
    virtual void rebuild();
    // Channel colour and its vertices; an index outside 0..9 does nothing.
    virtual void setColor(int32_t channel, const mvColor& colour);

    const Channel& channel(int32_t index) const { return m_channels[size_t(index)]; }

    int32_t sampleIndex = 0;
    float maxValue = 0;
    float minValue = 0;
    // Sample steps elapsed with fraction, kept below 256 (the ring's length): its whole part
    // modulo 256 is all the sampling reads, and a growing float would stop counting.
    float samplePhase = 0;
    float sampleRate = SAMPLE_RATE;

private:
    void makeLineItem(Channel& channel);

    std::array<Channel, ARG_COUNT> m_channels;
};
