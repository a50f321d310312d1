// Fuzzes a tree of GUI controls under a desktop: each input byte picks an operation (make,
// delete or move a control, pointer motion, buttons and keys, activation, drag targets, the
// cursor, text with placeholders, blends, frame updates, focus changes) on controls chosen by
// the bytes that follow. Controls are named by handle, so deleted ones read as gone.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "gui/mvDesktop.h"
#include "platform/mvSystem.h"
#include "render/mvVideo.h"
#include "script/mvValueFactory.h"

namespace {

class ByteSource {
public:
    ByteSource(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    bool empty() const { return m_position >= m_size; }
    uint8_t next() { return m_position < m_size ? m_data[m_position++] : 0; }
    // -1 to 1 in steps of 1/64, with a few out-of-range values.
    float coordinate() { return float(int8_t(next())) / 64.0f; }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_position = 0;
};

constexpr size_t MAX_CONTROLS = 64;

class GuiFuzzer {
public:
    GuiFuzzer() {
        m_root = new mvModule(nullptr);
        auto* video = new mvVideo(m_root);
        video->attachToOwner();
        auto* desktop = new mvDesktop(video);
        desktop->attachToOwner();
        desktop->setRect(0, 0, 1, 0.75f);
        desktop->setVisible(true);
        m_controls.emplace_back(desktop);
    }
    ~GuiFuzzer() { m_root->destroyAndRelease(); }

    void run(ByteSource& in) {
        while (!in.empty()) step(in);
    }

private:
    mvControl* pick(ByteSource& in) { return m_controls[in.next() % m_controls.size()].get(); }

    void step(ByteSource& in) {
        mvDesktop* desktop = dynamic_cast<mvDesktop*>(m_controls[0].get());
        const uint8_t op = in.next() % 20;
        mvControl* control = pick(in);
        if (!control) return;
        const mvHeldModule held(control);
        switch (op) {
        case 0:
            if (m_controls.size() < MAX_CONTROLS) {
                auto* child = new mvControl(control);
                child->attachToOwner();
                child->setVisible(true);
                m_controls.emplace_back(child);
            }
            break;
        case 1: control->deleteModule(); break;
        case 2:
            if (mvControl* owner = pick(in)) control->setOwner(owner);
            break;
        case 3: control->setRect(in.coordinate(), in.coordinate(), in.coordinate(), in.coordinate()); break;
        case 4: control->setActive(in.next() & 1); break;
        case 5: control->setVisible(in.next() & 1); break;
        case 6:
            if (desktop) desktop->mouseMove(in.coordinate(), in.coordinate());
            break;
        case 7:
            if (desktop) desktop->keyDown(in.next() % 100);
            break;
        case 8:
            if (desktop) desktop->keyUp(in.next() % 100);
            break;
        case 9: control->setDragTarget(pick(in)); break;
        case 10:
            if (desktop) desktop->setMouseControl(pick(in));
            break;
        case 11: {
            std::string text;
            for (uint8_t n = in.next() % 16; n > 0; --n) text += char(in.next());
            control->setText(text);
            break;
        }
        case 12: control->setArg(int8_t(in.next()) % 12, makeVInt(in.next())); break;
        case 13: control->blend(in.coordinate(), in.coordinate()); break;
        case 14: m_root->update(float(in.next()) / 1000.0f); break;
        case 15:
            if (desktop) desktop->setFocus(in.next() & 1);
            break;
        case 16: control->activateFromClick(); break;
        case 17: control->clickThrough = in.next() & 1; break;
        case 18: control->canActivate = in.next() & 1; break;
        case 19:
            if (desktop) desktop->charTyped(in.next());
            break;
        }
    }

    mvModule* m_root;
    std::vector<mvWeak<mvControl>> m_controls;
};

} // namespace

// Errors no handler takes are written to standard error, never shown in a dialog that waits.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setHeadless(true);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ByteSource in(data, size);
    GuiFuzzer fuzzer;
    fuzzer.run(in);
    return 0;
}
