// Test fixture for the effects (colour maps, emitters, sky, sun) without GL: a fresh working
// directory and data index, a root whose "errorMsg" texts a script prints (errors()), and under
// the root a window stand-in with a video device (mvVideo, no GL: it makes no render items) and
// a visible scene module whose children take that device.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/mvFileIndex.h"
#include "engine/mvEngineConstants.h"
#include "engine/mvMain.h"
#include "platform/mvSystem.h"
#include "render/mvVideo.h"
#include "script/mvValueFactory.h"
#include "support/mvDataFiles.h"
#include "support/mvScriptRunner.h"
#include "support/mvTempDirectory.h"

class EffectsTest : public ::testing::Test {
protected:
    void SetUp() override {
        setHeadless(true);
        resetFileIndex();
        directory = std::make_unique<mvTempDirectory>();
        root = std::make_unique<mvMain>(0, nullptr);
        runner = std::make_unique<mvScriptRunner>();
        defineEngineConstants();
        runner->load("event MAIN : errorMsg ($text) { print $text; }", "errors.script");
        windowModule = new mvModule(root.get());
        windowModule->attachToOwner();
        video = new mvVideo(windowModule);
        video->attachToOwner();
        scene = new mvModule(windowModule);
        scene->attachToOwner();
        scene->setVisible(true);
    }
    void TearDown() override {
        root->destroy();
        runner.reset();
        root.reset();
        directory.reset();
        resetFileIndex();
        setHeadless(false);
    }

    // A module of class T under owner (the scene by default), attached as creators do.
    template <class T>
    T* make(mvModule* owner = nullptr) {
        T* module = new T(owner ? owner : scene);
        module->attachToOwner();
        return module;
    }
    // The "errorMsg" texts so far.
    std::vector<std::string> errors() const { return runner->printed(); }

    // A member call with float arguments; the result (null for none).
    static mvVariant* call(mvScriptObject& object, const std::string& name, std::vector<float> floats = {}) {
        std::vector<mvVariant*> values;
        mvArgList args;
        for (float f : floats) {
            values.push_back(makeVFloat(f));
            args.push_back(values.back());
        }
        mvVariant* result = object.callMethod(name, nullptr, args);
        for (mvVariant* value : values) value->release();
        return result;
    }
    // A member call's result as text ("<none>" for no value), the value released.
    static std::string callText(mvScriptObject& object, const std::string& name, std::vector<float> floats = {}) {
        mvVariant* result = call(object, name, std::move(floats));
        if (!result) return "<none>";
        std::string text = result->toText();
        result->release();
        return text;
    }
    // A property write with a value that the call releases afterwards.
    static void set(mvScriptObject& object, const std::string& name, mvVariant* value) {
        object.setProperty(name, value);
        value->release();
    }

    std::unique_ptr<mvTempDirectory> directory;
    std::unique_ptr<mvMain> root;
    std::unique_ptr<mvScriptRunner> runner;
    mvModule* windowModule = nullptr;
    mvVideo* video = nullptr;
    mvModule* scene = nullptr;
};
