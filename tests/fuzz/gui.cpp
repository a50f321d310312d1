// Fuzzes a tree of GUI controls under a desktop: each input byte picks an operation (make,
// delete or move a control, pointer motion, buttons and keys, activation, drag targets, the
// cursor, text with placeholders, blends, frame updates, focus changes, and the graph, tracer,
// pointer, gauge, text and edit controls' own operations: any channel index, deleted tracer
// targets, selections, edit keys, shortcuts, blink speeds) on controls chosen by the bytes that
// follow. Controls and viewports are named by handle, so deleted ones read as gone.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/mvMatrix.h"
#include "gui/mvDesktop.h"
#include "gui/mvEditCtrl.h"
#include "gui/mvGraphCtrl.h"
#include "gui/mvInstrumentCtrls.h"
#include "gui/mvTracerCtrl.h"
#include "render/mvViewport.h"
#include "platform/mvSystem.h"
#include "render/mvVideo.h"
#include "script/mvValueFactory.h"

namespace {

// Turns the fuzz input into a stream of typed values. Each read moves m_position forward, so the
// order of reads in a step decides which byte means what, and changing it gives saved inputs
// another meaning.
class ByteSource {
public:
    ByteSource(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    bool empty() const { return m_position >= m_size; }
    // Past the end this yields 0 without advancing, so a step that starts on the last byte still
    // completes with zeros for its remaining operands.
    uint8_t next() { return m_position < m_size ? m_data[m_position++] : 0; }
    // -1 to 1 in steps of 1/64, with a few out-of-range values.
    float coordinate() { return float(int8_t(next())) / 64.0f; }
    // Any 32 bits: huge, negative, infinite and NaN values included.
    int32_t word() {
        uint32_t value = 0;
        // Most significant byte first: 01 02 03 04 gives 0x01020304. If the input ends midway the
        // low bytes are zero, so a lone final 80 gives 0x80000000, the smallest int32_t.
        for (int i = 0; i < 4; ++i) value = value << 8 | next();
        return int32_t(value);
    }
    float anyFloat() {
        const uint32_t bits = uint32_t(word());
        float value;
        // Copies the bit pattern instead of converting the number: 3F 80 00 00 becomes 1.0f, and
        // 7F C0 00 00 becomes a NaN.
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_position = 0;
};

// Both limits count handles ever stored, not live objects, because slots of deleted controls and
// viewports are not reused. The desktop takes one slot, leaving 63 controls that one input can
// make.
constexpr size_t MAX_CONTROLS = 64;
constexpr size_t MAX_VIEWPORTS = 4;

// A control of the kind the byte picks.
mvControl* makeControl(uint8_t kind, mvControl* owner) {
    // Remainder 0 falls to the default, a plain mvControl; a kind of 20 leaves 6 and makes an
    // mvEditCtrl. A new case needs the divisor raised as well, or it is unreachable.
    switch (kind % 7) {
    case 1: return new mvGraphCtrl(owner);
    case 2: return new mvTracerCtrl(owner);
    case 3: return new mvPointerCtrl(owner);
    case 4: return new mvGaugeCtrl(owner);
    case 5: return new mvTextSelCtrl(owner);
    case 6: return new mvEditCtrl(owner);
    default: return new mvControl(owner);
    }
}

const int32_t EDIT_KEYS[] = {KEY_LEFT, KEY_RIGHT, KEY_BACKSPACE, KEY_DELETE, mvTextSelCtrl::KEY_COPY,
                             mvEditCtrl::KEY_CUT, mvEditCtrl::KEY_PASTE, KEY_CONTROL};

// Owns one module tree (root, video, desktop, then whatever the input adds) and applies operations
// to it until the bytes run out. The handle lists only grow, so an index keeps naming the same
// slot for the whole input, even after its control is deleted.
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
        // The desktop must be stored first: step() looks for it in slot 0, and a list that is
        // never empty keeps the modulus in pick() from being zero.
        m_controls.emplace_back(desktop);
    }
    // Members are destroyed after this body, so the weak handles still exist while the tree is
    // torn down.
    ~GuiFuzzer() { m_root->destroyAndRelease(); }

    void run(ByteSource& in) {
        while (!in.empty()) step(in);
    }

private:
    // May return null when the slot's control is gone; callers either test for that or pass the
    // null on as an operand.
    mvControl* pick(ByteSource& in) { return m_controls[in.next() % m_controls.size()].get(); }

    void step(ByteSource& in) {
        // Looked up again on each step, since an earlier one may have deleted the desktop; the
        // operations that need it then do nothing.
        mvDesktop* desktop = dynamic_cast<mvDesktop*>(m_controls[0].get());
        // A byte of 255 gives operation 15. Adding an operation means raising 30, which also
        // remaps the bytes of existing inputs.
        const uint8_t op = in.next() % 30;
        mvControl* control = pick(in);
        // The operation and control bytes are already consumed here, so even a step on a deleted
        // control brings the loop in run() closer to its end.
        if (!control) return;
        // Taken before the switch and kept to the end of the step, because an operation can delete
        // the very control it is working on.
        const mvHeldModule held(control);
        switch (op) {
        case 0:
            if (m_controls.size() < MAX_CONTROLS) {
                auto* child = makeControl(in.next(), control);
                child->attachToOwner();
                child->setVisible(true);
                m_controls.emplace_back(child);
            }
            break;
        case 1: control->deleteModule(); break;
        case 2:
            // Both controls come from the same list, so the new owner can be the control itself or
            // one of its own descendants.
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
            // Up to 15 bytes of any value, including NUL, which std::string keeps as an ordinary
            // character.
            for (uint8_t n = in.next() % 16; n > 0; --n) text += char(in.next());
            control->setText(text);
            break;
        }
        // The remainder keeps the sign of the byte, so indices run from -11 to 11: byte 200 is -56
        // as int8_t and gives -8.
        case 12: control->setArg(int8_t(in.next()) % 12, makeVInt(in.next())); break;
        case 13: control->blend(in.coordinate(), in.coordinate()); break;
        // Updates the whole tree from the root, by 0 to 0.255.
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
        case 20:
            if (auto* graph = dynamic_cast<mvGraphCtrl*>(control)) {
                // Signed and not reduced to a valid range, so channels from -128 to 127 reach
                // setColor.
                const int8_t channel = int8_t(in.next());
                graph->setColor(channel, mvColor(uint32_t(in.word())));
                graph->rebuild();
            }
            break;
        case 21:
            if (auto* tracer = dynamic_cast<mvTracerCtrl*>(control)) {
                tracer->setTargetViewport(pickViewport(in));
                // The target can be the tracer itself, null, or a control that a later step
                // deletes while the tracer still refers to it.
                tracer->setTargetModule(in.next() & 1 ? pick(in) : nullptr);
                tracer->targetPosition = {in.anyFloat(), in.coordinate(), in.coordinate()};
                tracer->targetUp = {in.coordinate(), in.coordinate(), in.anyFloat()};
                const uint8_t flags = in.next();
                tracer->rotate = flags & 1;
                tracer->scale = flags & 2;
                if (flags & 4) {
                    // Separate initialisers run left to right, so the bytes are consumed in a
                    // fixed order; the evaluation order of function arguments is unspecified.
                    const float d0 = in.coordinate(), d1 = in.coordinate(), d2 = in.anyFloat(), d3 = in.coordinate();
                    tracer->enableFade(d0, d1, d2, d3);
                }
            }
            break;
        case 22: control->prepareDraw(); break;
        case 23:
            if (auto* text = dynamic_cast<mvTextSelCtrl*>(control)) {
                // The first byte chooses between any 32-bit value and a small one from -128 to
                // 127, which is likelier to land in or near short text. Neither is matched to the
                // text's length.
                text->selStart = in.next() & 1 ? in.word() : int8_t(in.next());
                text->selLength = in.next() & 1 ? in.word() : int8_t(in.next());
            }
            break;
        case 24: control->keyDown(EDIT_KEYS[in.next() % std::size(EDIT_KEYS)]); break;
        case 25: {
            const bool editKey = in.next() & 1;
            const uint8_t key = in.next();
            // Half the choices use a key from the table, which a plain byte would seldom hit; the
            // rest pass the byte as it is.
            control->shortcutKey(editKey ? EDIT_KEYS[key % std::size(EDIT_KEYS)] : key);
            break;
        }
        case 26:
            if (auto* edit = dynamic_cast<mvEditCtrl*>(control)) {
                edit->blinkSpeed = in.anyFloat();
                if (in.next() & 1) edit->caretPhase = in.anyFloat();
                edit->update(float(in.next()) / 100.0f);
            }
            break;
        case 27:
            if (auto* text = dynamic_cast<mvTextSelCtrl*>(control)) {
                // These calls go straight to the control, bypassing the desktop, so a move or
                // release can arrive without a press before it.
                const float x = in.coordinate();
                const float y = in.coordinate();
                switch (in.next() % 4) {
                case 0: text->mouseDown(x, y, KEY_MOUSE_LEFT); break;
                case 1: text->mouseMove(x, y); break;
                case 2: text->mouseUp(x, y, KEY_MOUSE_LEFT); break;
                // Appends to the present text, so repeated steps build up many short lines.
                default: text->setText(text->text() + char(in.next()) + "\n"); break;
                }
            }
            break;
        case 28:
            // An odd byte makes a viewport only while there is room; once four handles are stored
            // it falls through to changing an existing one.
            if (in.next() & 1 && m_viewports.size() < MAX_VIEWPORTS) {
                auto* viewport = new mvViewPort(m_root);
                viewport->attachToOwner();
                m_viewports.emplace_back(viewport);
            } else if (mvViewPort* viewport = pickViewport(in)) {
                if (in.next() & 1) {
                    viewport->deleteModule();
                } else {
                    mvMatrix screen;
                    // Each element chooses for itself, so one matrix can mix ordinary values with
                    // infinities and NaNs.
                    for (float& element : screen.m) element = in.next() & 1 ? in.coordinate() : in.anyFloat();
                    viewport->setMatrix(screen);
                }
            }
            break;
        case 29: {
            // Read in its own statement so that the index byte is always consumed before the four
            // bytes of the float.
            const int32_t index = int8_t(in.next()) % 12;
            control->setArg(index, makeVFloat(in.anyFloat()));
            break;
        }
        }
    }

    mvViewPort* pickViewport(ByteSource& in) {
        // With no viewports it returns null without consuming a byte, which also avoids a modulus
        // by zero.
        return m_viewports.empty() ? nullptr : m_viewports[in.next() % m_viewports.size()].get();
    }

    mvModule* m_root;
    std::vector<mvWeak<mvControl>> m_controls;
    std::vector<mvWeak<mvViewPort>> m_viewports;
};

} // namespace

// Errors no handler takes are written to standard error, never shown in a dialog that waits.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setHeadless(true);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ByteSource in(data, size);
    // A new tree for each input, so a result depends on that input's bytes and not on controls
    // left by an earlier one.
    GuiFuzzer fuzzer;
    fuzzer.run(in);
    return 0;
}
