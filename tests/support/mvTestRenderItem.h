// A coloured quad standing in for the render items of the device's passes: it draws or queues
// itself like the kind of item it plays and records each call in a shared log.
#pragma once

#include <GL/gl.h>

#include <functional>
#include <string>
#include <vector>

#include "render/mvVideoItem_OGL.h"
#include "render/mvVideo_OGL.h"

class mvTestRenderItem : public mvVideoItem_OGL {
public:
    enum Kind { IMMEDIATE, OPAQUE, TRANSPARENT, GLOW };

    mvTestRenderItem(mvModule* owner, mvVideo_OGL* device, Kind kind, std::string name, std::vector<std::string>* log)
        : mvVideoItem_OGL(owner, device, true), kind(kind), name(std::move(name)), log(log) {}
    const char* className() const override { return "mvTestRenderItem"; }

    void render() override {
        if (onRender) onRender();
        switch (kind) {
        case IMMEDIATE: draw("render"); break;
        case OPAQUE:
            // Queued from the walk, drawn when the sorted opaque pass calls again.
            if (queued) {
                queued = false;
                draw("opaque");
            } else {
                queued = device->opaqueList.append(this);
            }
            break;
        case TRANSPARENT: device->alphaList.append({depth, this}); break;
        case GLOW: device->glowList.append(this); break;
        }
    }
    void renderTransparent() override { draw("transparent"); }
    void renderOcclusionQuery() override { record("query"); }
    bool measureGlow() override {
        record("measure");
        return glowVisible;
    }
    void renderFlare() override {
        record("flare");
        device->drawFlare(0.5f, 0.375f, 0.1f, color);
    }
    const mvShader_OGL* drawShader() const override { return shader; }

    // The quad, in the current projection.
    float left = 0, top = 0, right = 1, bottom = 1, z = 0;
    mvColor color{255, 255, 255, 255};
    float depth = 0;
    const mvShader_OGL* shader = nullptr;
    bool glowVisible = true;
    // Runs at every render call from the module walk or the opaque pass (GL state probes).
    std::function<void()> onRender;

private:
    void record(const char* call) {
        if (log) log->push_back(name + ":" + call);
    }
    void draw(const char* call) {
        record(call);
        glColor4ub(color.r, color.g, color.b, color.a);
        glBegin(GL_QUADS);
        glNormal3f(0, 0, 1);
        glVertex3f(left, top, z);
        glVertex3f(left, bottom, z);
        glVertex3f(right, bottom, z);
        glVertex3f(right, top, z);
        glEnd();
    }

    Kind kind;
    std::string name;
    std::vector<std::string>* log;
    bool queued = false;
};
