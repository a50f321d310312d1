// Test helpers for the GUI: a video device whose render items only record what they were made
// with (text measured at a fixed advance per character), controls made as the builtins make
// them, and event handlers that log "<control>:<event>" in firing order.
#pragma once

#include <string>
#include <vector>

#include "engine/moduleTesting.h"
#include "gui/mvDesktop.h"
#include "render/mvFont.h"
#include "render/mvVideo.h"

// Every character advances 0.5 glyph widths.
constexpr float FAKE_ADVANCE = 0.5f;

class FakeItem : public mvVideoItem {
public:
    FakeItem(mvModule* owner, std::string kind, const void* data, uint32_t flags)
        : mvVideoItem(owner, true), kind(std::move(kind)), data(data), flags(flags) {}
    const char* className() const override { return "FakeItem"; }

    std::string kind; // "primitive" or "text"
    const void* data;
    uint32_t flags;
    int32_t updates = 0;
};

class FakeVideo : public mvVideo {
public:
    using mvVideo::mvVideo;

    mvVideoItem* createPrimitiveItem(mvModule* owner, mvPrimitiveData* data, uint32_t flags) override {
        if (data->count == 0 || !(flags & ITEM_DYNAMIC)) return nullptr;
        return new FakeItem(owner, "primitive", data, flags);
    }
    mvVideoItem* createTextItem(mvModule* owner, mvTextData* data, uint32_t flags) override {
        return new FakeItem(owner, "text", data, flags);
    }
    void updatePrimitiveItem(mvVideoItem* item, mvPrimitiveData*) override {
        ++static_cast<FakeItem*>(item)->updates;
    }
    float charWidth(mvVideoItem* item, uint8_t) override {
        if (!item) return 0;
        return FAKE_ADVANCE * static_cast<const mvTextData*>(static_cast<FakeItem*>(item)->data)->scale.x;
    }
    float textWidth(mvVideoItem* item) override {
        ++measurements;
        const auto* data = static_cast<const mvTextData*>(static_cast<FakeItem*>(item)->data);
        return data->text ? float(std::string(data->text).size()) * FAKE_ADVANCE * data->scale.x : 0;
    }

    // A font of equal advances: every glyph FAKE_ADVANCE wide.
    const mvFont* textFont(mvVideoItem* item) override {
        static const mvFont font = [] {
            mvFont even;
            for (mvGlyph& glyph : even.glyphs) glyph = {0, 0, FAKE_ADVANCE, 1};
            return even;
        }();
        return item ? &font : nullptr;
    }

    int32_t measurements = 0; // textWidth calls
};

class GuiTest : public TreeTest {
protected:
    GuiTest() {
        video = new FakeVideo(&root);
        video->attachToOwner();
    }

    // A control of class T attached to owner (the video device when null).
    template <typename T = mvControl> T* make(mvModule* owner = nullptr) {
        auto* control = new T(owner ? owner : video);
        control->attachToOwner();
        return control;
    }
    // A shown control with a rectangle.
    template <typename T = mvControl> T* makeAt(mvModule* owner, float left, float top, float width, float height) {
        T* control = make<T>(owner);
        control->setRect(left, top, width, height);
        control->setVisible(true);
        return control;
    }
    // Logs "<name>:<event>" for each event of the list fired on module; "keyDown" logs its
    // argument as "<name>:keyDown(<key name>)".
    void record(mvModule& module, const std::string& name, const std::vector<std::string>& events) {
        for (const std::string& event : events) {
            module.addEventHandler(event, handler([this, name, event](const mvArgList& args, mvVariant*) {
                std::string entry = name + ":" + event;
                if (!args.empty()) entry.append("(").append(args[0]->toText()).append(")");
                log.push_back(entry);
                return nullptr;
            }));
        }
    }
    static std::vector<std::string> itemKinds(const mvModule& module) {
        std::vector<std::string> kinds;
        for (mvVideoItem* item : module.videoItems()) kinds.push_back(static_cast<FakeItem*>(item)->kind);
        return kinds;
    }
    static std::string text(const mvControl& control) {
        return control.textData().text ? control.textData().text : "<null>";
    }
    static mvVariant* floats(float value) { return makeVFloat(value); }

    FakeVideo* video;
};
