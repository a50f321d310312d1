// The control base: script members, layout, appearance, text with %0..%9 placeholders, the
// visibility blend, and activation, focus, hit testing, dragging and key handling.
#include "gui/mvControl.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/mvMathUtil.h"
#include "render/mvFont.h"
#include "render/mvVideo.h"
#include "script/mvRef.h"
#include "script/mvValueFactory.h"
#include "script/mvValueWalk.h"

namespace {

int32_t intArg(const mvArgList& args, size_t i) {
    return args[i] ? args[i]->toInt() : 0;
}

// The script's 32-bit colour form.
mvColor colorArg(const mvVariant* value) {
    return mvColor(uint32_t(value ? value->toInt() : 0));
}

} // namespace

// ---- Script members ----

// Methods match only a call with exactly their argument count; property reads answer the name
// alone, whatever the arguments.
const mvMembers<mvControl>& mvControl::members() {
    using M = mvMember<mvControl>;
    static const mvMembers<mvControl> table(&mvModule::members(), {
        M::method("setRect", 4, [](mvControl& c, const mvArgList& a) -> mvVariant* {
            c.setRect(floatArg(a, 0), floatArg(a, 1), floatArg(a, 2), floatArg(a, 3));
            return nullptr;
        }),
        M::method("setPosition", 2, [](mvControl& c, const mvArgList& a) -> mvVariant* {
            c.setPosition(floatArg(a, 0), floatArg(a, 1));
            return nullptr;
        }),
        M::method("setSize", 2, [](mvControl& c, const mvArgList& a) -> mvVariant* {
            c.setSize(floatArg(a, 0), floatArg(a, 1));
            return nullptr;
        }),
        M::method("setBorder", 2, [](mvControl& c, const mvArgList& a) -> mvVariant* {
            c.setBorder(colorArg(a[0]), floatArg(a, 1), BORDER_ALL);
            return nullptr;
        }),
        M::method("setBorder", 3, [](mvControl& c, const mvArgList& a) -> mvVariant* {
            c.setBorder(colorArg(a[0]), floatArg(a, 1), intArg(a, 2));
            return nullptr;
        }),
        M::method("setFont", 4, [](mvControl& c, const mvArgList& a) -> mvVariant* {
            c.setFont(a[0] ? a[0]->toText() : std::string(), colorArg(a[1]), floatArg(a, 2), floatArg(a, 3));
            return nullptr;
        }),
        M::method("setTextShadow", 3, [](mvControl& c, const mvArgList& a) -> mvVariant* {
            c.setTextShadow(colorArg(a[0]), floatArg(a, 1), floatArg(a, 2));
            return nullptr;
        }),
        M::method("blend", 2, [](mvControl& c, const mvArgList& a) -> mvVariant* {
            c.blend(floatArg(a, 0), floatArg(a, 1));
            return nullptr;
        }),
        M::method("setArg", 2, [](mvControl& c, const mvArgList& a) -> mvVariant* {
            // The argument's own value, so the text follows later changes of it. The index may
            // be a macro that deletes the control.
            const int32_t index = intArg(a, 0);
            if (!c.isDestroyed()) c.setArg(index, a[1] ? a[1]->addRef() : nullptr);
            return nullptr;
        }).keeping(),
        M::method("getArg", 1, [](mvControl& c, const mvArgList& a) { return c.getArg(intArg(a, 0)); }),
        M::method("setMargins", 4, [](mvControl& c, const mvArgList& a) -> mvVariant* {
            c.marginLeft = floatArg(a, 0);
            c.marginTop = floatArg(a, 1);
            c.marginRight = floatArg(a, 2);
            c.marginBottom = floatArg(a, 3);
            c.alignText();
            return nullptr;
        }),
        M::property("left", [](mvControl& c) { return makeVFloatPtr(&c.left, &c); },
                    [](mvControl& c, mvVariant* v) { c.setPosition(v->toFloat(), c.top); }),
        M::property("top", [](mvControl& c) { return makeVFloatPtr(&c.top, &c); },
                    [](mvControl& c, mvVariant* v) { c.setPosition(c.left, v->toFloat()); }),
        M::property("width", [](mvControl& c) { return makeVFloatPtr(&c.width, &c); },
                    [](mvControl& c, mvVariant* v) { c.setSize(v->toFloat(), c.height); }),
        M::property("height", [](mvControl& c) { return makeVFloatPtr(&c.height, &c); },
                    [](mvControl& c, mvVariant* v) { c.setSize(c.width, v->toFloat()); }),
        M::property("active", [](mvControl& c) { return makeVBool(c.active != 0); },
                    [](mvControl& c, mvVariant* v) { c.setActive(v->toBool()); }),
        M::property("text", [](mvControl& c) { return makeVString(c.m_text); },
                    [](mvControl& c, mvVariant* v) { c.setText(v->toText()); }),
        // Takes controls only; any other value leaves none.
        M::property("dragTarget", [](mvControl& c) { return makeVObject(c.dragTarget()); },
                    [](mvControl& c, mvVariant* v) { c.setDragTarget(objectFromValueAs<mvControl>(v)); }),
        M::get("visibleLines", [](mvControl& c) { return makeVInt(c.visibleLines()); }),
        M::property("visibility", [](mvControl& c) { return makeVFloat(c.visibility); },
                    [](mvControl& c, mvVariant* v) { c.setVisibility(v->toFloat()); }),
        M::property("canActivate", [](mvControl& c) { return makeVBool(c.canActivate != 0); },
                    [](mvControl& c, mvVariant* v) { c.canActivate = v->toBool(); }),
        M::property("clickThrough", [](mvControl& c) { return makeVBool(c.clickThrough != 0); },
                    [](mvControl& c, mvVariant* v) { c.clickThrough = v->toBool(); }),
        M::property("textAlign", [](mvControl& c) { return makeVInt(c.textAlign); },
                    [](mvControl& c, mvVariant* v) {
                        c.textAlign = v->toInt();
                        c.alignText();
                    }),
        M::setter("background", [](mvControl& c, mvVariant* v) { c.setBackground(colorArg(v), true); }),
        M::setter("hotBackground", [](mvControl& c, mvVariant* v) { c.setHotBackground(colorArg(v)); }),
        M::setter("imageColor", [](mvControl& c, mvVariant* v) { c.setBackground(colorArg(v), false); }),
        M::setter("image", [](mvControl& c, mvVariant* v) { c.setImage(v->toText()); }),
    });
    return table;
}

const mvEventTable& mvControl::declaredEvents() {
    static const mvEventTable table(&mvModule::declaredEvents(), {
        {"activate", "", "when the control becomes the active one."},
        {"deactivate", "", "when the control stops being the active one."},
        {"keyDown", "key", "a key pressed (also on auto-repeat) while the control has the focus; key is the key's name, such as 'Left'."},
        {"keyDown_<key>", "", "the same press, named by the key."},
        {"keyUp_<key>", "", "when the key is let go."},
        {"mouseDown_<button>", "", "a mouse button pressed over the control (`mouseDown_MouseLeft`, see the key names)."},
        {"mouseUp_<button>", "", "the button let go."},
    });
    return table;
}

// ---- Life ----

mvControl::mvControl(mvModule* owner)
    : mvModule(owner),
      m_backgroundVertices(new mvVertex[BACKGROUND_VERTEX_COUNT]),
      m_borderVertices(new mvVertex[BORDER_VERTEX_COUNT]) {
    m_backgroundData.vertices = m_backgroundVertices.get();
    m_backgroundData.count = BACKGROUND_VERTEX_COUNT;
    m_borderData.vertices = m_borderVertices.get();
    m_borderData.count = BORDER_VERTEX_COUNT;
    // Quad items read neither; set so that nothing reads an indeterminate value.
    m_backgroundData.material.flags = 0;
    m_borderData.material.flags = 0;
    m_textData.font = "fonts/verdana";
    m_textData.scale = {0.015f, 0.015f, 1};
    m_textData.colour = WHITE;
    m_textData.background = WHITE.withAlpha(0);
    m_textData.shadow = WHITE.withAlpha(0);
}

mvControl::~mvControl() {
    for (mvVariant*& arg : m_args) {
        if (arg) arg->release();
        arg = nullptr;
    }
}

bool mvControl::canDraw() const {
    return video() != nullptr && !isDestroyed();
}

void mvControl::deleteVideoItems() {
    mvModule::deleteVideoItems();
    m_backgroundItem = nullptr;
    m_borderItem = nullptr;
    m_textItem = nullptr;
}

mvControl* mvControl::parentControl() const {
    return dynamic_cast<mvControl*>(m_owner);
}

// ---- Layout ----

void mvControl::setRect(float newLeft, float newTop, float newWidth, float newHeight) {
    left = newLeft;
    top = newTop;
    width = newWidth;
    height = newHeight;
    updateLayout();
}

void mvControl::setPosition(float newLeft, float newTop) {
    left = newLeft;
    top = newTop;
    updateLayout();
}

void mvControl::setSize(float newWidth, float newHeight) {
    width = newWidth;
    height = newHeight;
    updateLayout();
}

void mvControl::updateLayout() {
    absLeft = left;
    absTop = top;
    if (const mvControl* parent = parentControl()) {
        absLeft += parent->absLeft;
        absTop += parent->absTop;
    }
    const float x = absLeft, y = absTop, w = width, h = height, b = borderWidth;
    const mvVector3 innerTopLeft(x + b, y + b, 0), innerTopRight(x + w - b, y + b, 0);
    const mvVector3 innerBottomRight(x + w - b, y + h - b, 0), innerBottomLeft(x + b, y + h - b, 0);
    const mvVector3 outerTopLeft(x, y, 0), outerTopRight(x + w, y, 0);
    const mvVector3 outerBottomRight(x + w, y + h, 0), outerBottomLeft(x, y + h, 0);

    const mvVector3 backgroundCorners[BACKGROUND_VERTEX_COUNT] = {
        innerTopLeft, innerTopRight, innerBottomRight, innerBottomLeft};
    for (int32_t i = 0; i < BACKGROUND_VERTEX_COUNT; ++i) m_backgroundVertices[i].position = backgroundCorners[i];

    // Top, bottom, left, right: each quad between the outer edge and the inset inner corners.
    const mvVector3 borderCorners[BORDER_VERTEX_COUNT] = {
        innerTopLeft, outerTopLeft, outerTopRight, innerTopRight,
        innerBottomRight, outerBottomRight, outerBottomLeft, innerBottomLeft,
        innerTopLeft, outerTopLeft, outerBottomLeft, innerBottomLeft,
        outerTopRight, innerTopRight, innerBottomRight, outerBottomRight,
    };
    for (int32_t i = 0; i < BORDER_VERTEX_COUNT; ++i) m_borderVertices[i].position = borderCorners[i];

    alignText();
    // By index: a child's layout runs no script code, but stays safe if the list changes.
    for (size_t i = 0; i < children().size(); ++i) {
        if (auto* child = dynamic_cast<mvControl*>(children()[i])) child->updateLayout();
    }
}

void mvControl::alignText() {
    // The text shows inside the rectangle only (of either sign).
    m_textData.clip = {std::min(absLeft, absLeft + width), std::min(absTop, absTop + height),
                       std::max(absLeft, absLeft + width), std::max(absTop, absTop + height)};
    mvVideo* const device = video();
    if (!device || !m_textItem) return;
    // Only a right or centred text is measured, over its whole length.
    float x = absLeft + marginLeft;
    if (textAlign & ALIGN_RIGHT) {
        x = absLeft + width - marginRight - device->textWidth(m_textItem);
    } else if (textAlign & ALIGN_CENTER) {
        x = absLeft + (width - device->textWidth(m_textItem)) / 2;
    }
    m_textData.position = {x, absTop + firstLineTop(), 0};
}

float mvControl::firstLineTop() const {
    const float glyphHeight = m_textData.scale.y;
    if (textAlign & ALIGN_BOTTOM) return height - marginBottom - glyphHeight;
    if (textAlign & ALIGN_MIDDLE) return (height - glyphHeight) / 2;
    return marginTop;
}

// Line k stands TEXT_LINE_HEIGHT * k glyph heights below the first and is one glyph height high;
// it shows whole when it ends inside the rectangle. Lines of no height all fit (the largest int,
// rather than a division trap); a negative or undefined glyph height draws no line downward.
int32_t mvControl::visibleLines() const {
    const double glyphHeight = m_textData.scale.y;
    if (glyphHeight == 0) return std::numeric_limits<int32_t>::max();
    if (!(glyphHeight > 0)) return 0;
    const double first = firstLineTop();
    const double room = double(height) - first - glyphHeight;
    if (first < 0 || room < 0) return 0;
    return saturateToInt(std::floor(room / (glyphHeight * TEXT_LINE_HEIGHT)) + 1);
}

// ---- Appearance ----

// The item draws the vertices in place, so a new colour needs no call into it: handing it the
// data again would take the texture from the cache once more (and read a missing image again).
void mvControl::updateBackground() {
    if (!canDraw()) return;
    const mvColor color = (hot || active) ? hotBackground : background;
    for (int32_t i = 0; i < BACKGROUND_VERTEX_COUNT; ++i)
        m_backgroundVertices[i].color = color.withAlphaScaled(visibility);
    if (!m_backgroundItem)
        m_backgroundItem = video()->createPrimitiveItem(this, &m_backgroundData, ITEM_2D | ITEM_DYNAMIC | ITEM_QUADS);
}

void mvControl::changeImage(const std::string& name) {
    m_backgroundData.material.texture[0] = name;
    // A new item takes the texture when updateBackground makes it.
    if (canDraw() && m_backgroundItem) video()->updatePrimitiveItem(m_backgroundItem, &m_backgroundData);
}

void mvControl::setImage(const std::string& name) {
    changeImage(name);
    background = hotBackground = WHITE;
    const float corners[BACKGROUND_VERTEX_COUNT][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int32_t i = 0; i < BACKGROUND_VERTEX_COUNT; ++i) {
        m_backgroundVertices[i].u = corners[i][0];
        m_backgroundVertices[i].v = corners[i][1];
    }
    updateBackground();
}

void mvControl::setBackground(const mvColor& color, bool clearImage) {
    background = hotBackground = color;
    if (clearImage) changeImage("");
    updateBackground();
}

void mvControl::setHotBackground(const mvColor& color) {
    hotBackground = color;
    updateBackground();
}

// Masked sides are transparent.
void mvControl::colourBorder() {
    for (int32_t i = 0; i < BORDER_VERTEX_COUNT; ++i) {
        const bool shown = (m_borderSides >> (i / 4)) & 1;
        m_borderVertices[i].color = shown ? borderColor.withAlphaScaled(visibility) : borderColor.withAlpha(0);
    }
}

void mvControl::setBorder(const mvColor& color, float newWidth, int32_t sideMask) {
    borderColor = color;
    m_borderSides = sideMask;
    colourBorder();
    borderWidth = newWidth;
    updateLayout();
    // The item draws the vertices in place: it needs the data only once.
    if (canDraw() && !m_borderItem)
        m_borderItem = video()->createPrimitiveItem(this, &m_borderData, ITEM_2D | ITEM_DYNAMIC | ITEM_QUADS);
}

void mvControl::setFont(const std::string& name, const mvColor& color, float glyphWidth, float glyphHeight) {
    textColor = color;
    // A text item keeps the font it was made with: another font needs another item.
    const bool newFace = name != m_textData.font;
    m_textData.font = name;
    m_textData.colour = textColor.withAlphaScaled(visibility);
    m_textData.scale = {glyphWidth, glyphHeight, 1};
    // A missing font is reported here, whenever it is named.
    if (canDraw()) video()->loadFont(name);
    if (newFace && m_textItem && canDraw()) {
        deleteVideoItem(m_textItem);
        m_textItem = video()->createTextItem(this, &m_textData, ITEM_2D | ITEM_DYNAMIC);
    }
    alignText();
}

void mvControl::setTextShadow(const mvColor& color, float dx, float dy) {
    shadowColor = color;
    m_textData.shadow = shadowColor.withAlphaScaled(visibility);
    m_textData.shadowOffset = {dx, dy, 0};
}

// ---- Text ----

void mvControl::setText(const std::string& newText) {
    m_text = newText;
    m_needsSubstitution = false;
    showText(0);
}

void mvControl::appendText(const std::string& more) {
    const size_t from = m_text.size();
    m_text += more;
    showText(from);
}

void mvControl::showText(size_t from) {
    m_substitutionFailed = false;
    ++m_textChanges;
    // A '%' followed by anything but a second '%' (the end included) is a placeholder. Before
    // `from` every '%' is already known to be one of a pair.
    for (size_t i = from; substituteArgs && !m_needsSubstitution && i < m_text.size(); i += 2) {
        i = m_text.find('%', i);
        if (i == std::string::npos) break;
        if (i + 1 >= m_text.size() || m_text[i + 1] != '%') m_needsSubstitution = true;
    }
    // With placeholders nothing is drawn until an update builds the text.
    m_textData.text = m_needsSubstitution ? nullptr : m_text.c_str();
    if (!canDraw()) return;
    if (!m_textItem) m_textItem = video()->createTextItem(this, &m_textData, ITEM_2D | ITEM_DYNAMIC);
    alignText();
}

void mvControl::substituteText() {
    // A text whose arguments passed a bound shows nothing, reported once rather than at every
    // update, until the text or an argument is set again.
    if (m_substitutionFailed) return;
    // The literal parts and the arguments, held (a macro read meanwhile may replace them) and
    // converted as one walk: a text repeating a large argument is bounded as the argument is.
    std::vector<mvRef> parts;
    std::string literal;
    const auto endLiteral = [&] {
        if (!literal.empty()) parts.emplace_back(makeVString(literal));
        literal.clear();
    };
    for (size_t i = 0; i < m_text.size(); ++i) {
        if (m_text[i] != '%') {
            literal += m_text[i];
            continue;
        }
        ++i;
        const char d = i < m_text.size() ? m_text[i] : '\0';
        if (d >= '0' && d <= '9') {
            endLiteral();
            if (mvVariant* arg = m_args[size_t(d - '0')]) parts.emplace_back(arg->addRef());
        } else {
            // '%%', '%x' and a final '%' all give one '%'.
            literal += '%';
        }
    }
    endLiteral();
    std::vector<const mvVariant*> values;
    for (const mvRef& part : parts) values.push_back(part.get());
    std::optional<std::string> converted = mvValueWalk::checkedTexts(values, nullptr);
    m_substitutionFailed = !converted;
    std::string output = converted ? std::move(*converted) : std::string();
    // Unchanged and already shown: no new pointer, no new measurement.
    if (output == m_displayText && m_textData.text == m_displayText.c_str()) return;
    m_displayText = std::move(output);
    m_textData.text = m_displayText.c_str();
    alignText();
}

void mvControl::setArg(int32_t index, mvVariant* value) {
    if (index < 0 || index >= ARG_COUNT) {
        if (value) value->release();
        return;
    }
    mvVariant* previous = m_args[size_t(index)];
    m_args[size_t(index)] = value;
    m_substitutionFailed = false;
    if (previous) previous->release();
}

mvVariant* mvControl::getArg(int32_t index) const {
    if (index < 0 || index >= ARG_COUNT || !m_args[size_t(index)]) return nullptr;
    return m_args[size_t(index)]->addRef();
}

// ---- Visibility ----

void mvControl::setVisibility(float newVisibility) {
    visibility = newVisibility;
    const mvColor color = hot ? hotBackground : background;
    for (int32_t i = 0; i < BACKGROUND_VERTEX_COUNT; ++i)
        m_backgroundVertices[i].color = color.withAlphaScaled(visibility);
    // The side mask stays applied: a fading border keeps its masked sides hidden.
    colourBorder();
    m_textData.colour = textColor.withAlphaScaled(visibility);
    m_textData.shadow = shadowColor.withAlphaScaled(visibility);
}

void mvControl::blend(float target, float seconds) {
    if (!isVisible()) visibility = 0;
    setVisible(true);
    m_blending = true;
    m_blendTarget = target;
    // No time (or a negative one) ends the blend at the next step instead of running it away
    // from its target for ever.
    if (seconds > 0) {
        m_blendRate = (target - visibility) / seconds;
    } else {
        m_blendRate = target >= visibility ? INFINITY : -INFINITY;
    }
}

bool mvControl::init() {
    alignText();
    return mvModule::init();
}

bool mvControl::update(float dt) {
    if (m_needsSubstitution && isVisible()) substituteText();
    if (m_blending) {
        float v = visibility + m_blendRate * dt;
        // A rate of 0 (already at the target) ends at once as well.
        const bool reached = (m_blendRate >= 0 && v >= m_blendTarget) || (m_blendRate <= 0 && v <= m_blendTarget);
        if (reached || std::isnan(v)) {
            v = m_blendTarget;
            m_blending = false;
            if (v == 0) setVisible(false);
        }
        setVisibility(v);
    }
    return mvModule::update(dt);
}

// ---- Hit testing and the pointer ----

mvControl* mvControl::hitTest(float x, float y) {
    for (size_t i = children().size(); i-- > 0;) {
        auto* child = dynamic_cast<mvControl*>(children()[i]);
        if (!child || child->clickThrough || !child->isVisible() || !child->isEnabled()) continue;
        const bool inside = child->left <= x && x < child->left + child->width && child->top <= y &&
                            y < child->top + child->height;
        if (!inside) continue;
        mvControl* deeper = child->hitTest(x - child->left, y - child->top);
        return deeper ? deeper : child;
    }
    return nullptr;
}

void mvControl::mouseEnter() {
    if (mvControl* parent = parentControl()) parent->mouseEnter();
    hot = true;
    if (hotBackground != background) updateBackground();
}

void mvControl::mouseLeave() {
    if (mvControl* parent = parentControl()) parent->mouseLeave();
    hot = false;
    if (hotBackground != background) updateBackground();
}

void mvControl::mouseDown(float x, float y, int32_t key) {
    if (key == KEY_MOUSE_LEFT) {
        grabX = x;
        grabY = y;
        if (dragTarget()) dragging = true;
    }
    fireKeyEvent("mouseDown_", key);
}

void mvControl::mouseUp(float, float, int32_t key) {
    if (key == KEY_MOUSE_LEFT) dragging = false;
    fireKeyEvent("mouseUp_", key);
}

void mvControl::mouseMove(float x, float y) {
    if (!dragging) return;
    mvControl* target = dragTarget();
    if (!target) return;
    const mvHeldModule held(target);
    target->setPosition(x + target->left - grabX, y + target->top - grabY);
}

// ---- Keys ----

void mvControl::fireKeyEvent(const std::string& prefix, int32_t key) {
    if (mvVariant* result = fireEvent(prefix + getKeyName(key), &mvNoArgs)) result->release();
}

void mvControl::fireSimpleEvent(const char* name) {
    if (mvVariant* result = fireEvent(name, &mvNoArgs)) result->release();
}

// The key calls run handlers: whoever calls a control holds it, and a control that its own
// handlers deleted passes nothing on.
void mvControl::keyDown(int32_t key) {
    fireKeyEvent("keyDown_", key);
    if (isDestroyed()) return;
    mvVariant* name = makeVString(getKeyName(key));
    const mvArgList args{name};
    mvVariant* result = fireEvent("keyDown", &args);
    name->release();
    if (result) result->release();
    if (isDestroyed()) return;
    if (mvControl* child = focusChild()) {
        const mvHeldModule held(child);
        child->keyDown(key);
    }
}

void mvControl::keyUp(int32_t key) {
    fireKeyEvent("keyUp_", key);
    if (isDestroyed()) return;
    if (mvControl* child = focusChild()) {
        const mvHeldModule held(child);
        child->keyUp(key);
    }
}

void mvControl::charTyped(int32_t character) {
    if (mvControl* child = focusChild()) {
        const mvHeldModule held(child);
        child->charTyped(character & 0xFF);
    }
}

bool mvControl::shortcutKey(int32_t key) {
    mvControl* child = focusChild();
    if (!child) return false;
    const mvHeldModule held(child);
    return child->shortcutKey(key);
}

// ---- Activation ----

void mvControl::setActive(bool newActive) {
    if (!canActivate || newActive == (active != 0)) return;
    // Every step below may run handlers that delete this control, its parent or the whole
    // tree: each call into another control holds it, and a destroyed control goes no further.
    const mvHeldModule self(this);
    active = newActive;
    if (newActive) {
        fireSimpleEvent("activate");
        if (isDestroyed()) return;
        if (mvControl* parent = parentControl()) {
            const mvHeldModule heldParent(parent);
            parent->childActivated(this);
            if (isDestroyed()) return;
        }
        moveToLast();
        if (!isVisible()) setVisible(true);
        mvControl* child = focusChild();
        if (child && child->isVisible()) {
            const mvHeldModule held(child);
            child->setActive(true);
        } else {
            m_focusChild.reset();
        }
    } else {
        fireSimpleEvent("deactivate");
        if (isDestroyed()) return;
        if (mvControl* parent = parentControl(); parent && parent->m_focusChild.get() == this) parent->m_focusChild.reset();
        if (mvControl* child = focusChild()) {
            const mvHeldModule held(child);
            child->setActive(false);
        }
    }
    if (!isDestroyed() && hotBackground != background) updateBackground();
}

void mvControl::childActivated(mvControl* child) {
    const mvHeldModule self(this);
    const mvHeldModule heldChild(child);
    // A "deactivate" handler may activate another child meanwhile: that one gives way too, so
    // that one child at most stays active. Handlers that keep activating one another are
    // followed for as many rounds as there are children; then this activation stands.
    for (size_t rounds = children().size(); rounds-- > 0;) {
        mvControl* previous = focusChild();
        if (!previous) break;
        if (previous == child) return;
        const mvHeldModule held(previous);
        previous->setActive(false);
        // The handlers may have deleted this control or taken the child away.
        if (isDestroyed() || child->isDestroyed() || child->owner() != this) return;
        // One that could not be deactivated (canActivate cleared) is no longer the focus child.
        if (m_focusChild.get() == previous) m_focusChild.reset();
    }
    m_focusChild = mvWeak<mvControl>(child);
}

void mvControl::activateFromClick() {
    const mvHeldModule self(this);
    setActive(true);
    if (isDestroyed()) return;
    if (mvControl* parent = parentControl()) parent->activateFromClick();
}

void mvControl::setVisible(bool newVisible) {
    mvModule::setVisible(newVisible);
    if (!newVisible && active) setActive(false);
}

// ---- Leaving the tree ----

void mvControl::removeChild(mvModule* child) {
    if (auto* control = dynamic_cast<mvControl*>(child)) {
        if (m_focusChild.get() == control) m_focusChild.reset();
        childRemoved(control);
    }
    mvModule::removeChild(child);
}

void mvControl::setOwner(mvModule* newOwner) {
    const mvHeldModule self(this);
    mvModule::setOwner(newOwner);
    // The old owner's handlers may have deleted this control.
    if (!isDestroyed()) updateLayout();
}

void mvControl::childRemoved(mvControl* control) {
    if (mvControl* parent = parentControl()) parent->childRemoved(control);
}
