// The OpenGL application window and its window procedure.
#include "render/mvWindow_OGL.h"

#include <GL/gl.h>

#include <cstdio>
#include <map>

#include "core/mvInputReplay.h"
#include "engine/mvMain.h"
#include "platform/mvMessageQueue.h"
#include "platform/mvSystem.h"
#include "platform/mvVersionInfo.h"
#include "render/mvGLExtensions.h"
#include "render/mvVideo_OGL.h"
#include "script/mvHandleRegistry.h"
#include "script/mvValueFactory.h"

namespace {

// Open windows by SDL window id, for routing messages; no references held.
std::map<uint32_t, mvWindow_OGL*>& windowMap() {
    static std::map<uint32_t, mvWindow_OGL*> windows;
    return windows;
}

const char* const MSG_OPEN_ALREADY = "The window is open already: it cannot be initialised again!";
const char* const MSG_OPENING = "The window is being initialised: init cannot be called again until it returns!";

// Seconds in which fps is measured.
constexpr float FPS_WINDOW = 0.1f;
// The step handed to the video device by redraw.
constexpr float REDRAW_STEP = 1e-7f;

const char* yesNo(bool value) {
    return value ? "yes" : "no";
}

}  // namespace

mvWindow_OGL::mvWindow_OGL(mvModule* owner) : mvWindow(owner) {
    m_visible = 1;
    auto* video = new mvVideo_OGL(this);
    video->belongToWindow();
    setVideoDevice(video);
    video->attachToOwner();
}

mvWindow_OGL::~mvWindow_OGL() {
    if (fullscreen) setFullscreen(false);
    if (m_window) windowMap().erase(m_window->id());
}

mvVideo_OGL* mvWindow_OGL::device() const {
    return dynamic_cast<mvVideo_OGL*>(videoDevice());
}

// ---- Script members ----

const mvMembers<mvWindow_OGL>& mvWindow_OGL::members() {
    using M = mvMember<mvWindow_OGL>;
    static const mvMembers<mvWindow_OGL> table(&mvWindow::members(), {
        M::property("antialiasing", [](mvWindow_OGL& w) { return makeVIntPtr(&w.antialiasing, &w); },
                    [](mvWindow_OGL& w, mvVariant* v) { w.antialiasing = v->toInt(); }),
        M::property("frequency", [](mvWindow_OGL& w) { return makeVIntPtr(&w.frequency, &w); },
                    [](mvWindow_OGL& w, mvVariant* v) { w.frequency = v->toInt(); }),
        M::property("fullscreen", [](mvWindow_OGL& w) { return makeVBool(w.fullscreen != 0); },
                    [](mvWindow_OGL& w, mvVariant* v) { w.setFullscreen(v->toBool()); }),
    });
    return table;
}

const mvEventTable& mvWindow_OGL::declaredEvents() {
    static const mvEventTable table(&mvWindow::declaredEvents(), {
        {"activate", "", "when the window gains the input focus."},
        {"deactivate", "", "when the window loses the input focus."},
    });
    return table;
}

// ---- Init ----

bool mvWindow_OGL::init() {
    // Every GL name of the device's caches, its items and its render targets lives in this
    // window's context: a new window would leave them behind. A call from a handler of the
    // messages below would open one under the outer call, which then goes on in it.
    if (m_opening != Opening::CLOSED) {
        mvMain::errorMsg(m_opening == Opening::OPEN ? MSG_OPEN_ALREADY : MSG_OPENING);
        return false;
    }
    m_opening = Opening::OPENING;
    const bool opened = open();
    m_opening = m_window ? Opening::OPEN : Opening::CLOSED;
    return opened;
}

bool mvWindow_OGL::open() {
    // The window's own context from its opening on (opening makes it current); the context
    // current before init is current again after it.
    const mvContextScope own(windowId());
    // The handlers of the messages below may destroy this window, its device or the whole tree
    // (the caller holds this window): init ends once the window is destroyed.
    mvMain::infoMsg("initializing OpenGL-window...");
    if (isDestroyed()) return false;
    if (fullscreen) setFullscreen(true);
    if (isDestroyed() || !openWindow()) return false;
    mvMain::infoMsg("[done]");
    if (isDestroyed()) return false;
    if (mvVideo_OGL* tested = device()) {
        const mvHeldModule held(tested);
        testFeatures(*tested);
        if (isDestroyed()) return false;
        // What was made under the window before it opened gets its render items before the
        // children init, so that they lay out with them.
        tested->open();
        if (isDestroyed()) return false;
    }
    if (!mvModule::init()) return false;
    mvVideo_OGL* video = device();  // a handler or a child's init may have deleted it
    if (video) mode = describeMode(*video);
    version = getVersionText();
    m_window->show();
    m_lastCounter = readTimerCounter();
    initialised = 1;
    return true;
}

bool mvWindow_OGL::openWindow() {
    const mvVideo_OGL* video = device();
    mvWindowSettings settings;
    settings.title = title;
    settings.width = width;
    settings.height = height;
    settings.format.colorBits = colorBits;
    settings.format.depthBits = depthBits;
    settings.format.samples = antialiasing;
    settings.format.accumBits = video && video->motionBlur > 0 ? accumBits : 0;
    settings.borderless = fullscreen != 0;
    std::string error;
    m_window = mvPlatformWindow::open(settings, error);
    if (!m_window) {
        mvMain::errorMsg(error);
        return false;
    }
    windowMap()[m_window->id()] = this;
    if (mvVideo_OGL* video = device()) video->context = m_window->id();
    if (fullscreen) setFullscreen(true);
    if (isDestroyed()) return false;
    antialiasing = m_window->pixelFormat().samples;
    width = m_window->clientWidth();
    height = m_window->clientHeight();
    captureCentreX = width / 2;
    captureCentreY = height / 2;
    m_window->warpMouse(captureCentreX, captureCentreY);
    return true;
}

void mvWindow_OGL::testFeatures(mvVideo_OGL& video) {
    // Each message's handlers may destroy the device or this window: the tests then stop.
    const auto gone = [this, &video] { return video.isDestroyed() || isDestroyed(); };
    if (!hasRequiredFeatures()) mvMain::errorMsg("Minimun OpenGL requirements not supported");
    // Each wanted feature becomes what the driver offers, reported when missing.
    const auto decide = [&gone](uint8_t& flag, bool wanted, bool (*load)(), const char* missing) {
        if (!wanted || gone()) return;
        flag = load() ? 1 : 0;
        if (!flag) mvMain::errorMsg(missing);
    };
    decide(video.occlusionQuery, video.occlusionQuery != 0, loadOcclusionQuery, "Occlusion Query not supported");
    decide(video.pointSprites, video.pointSprites != 0, loadPointSprites, "Point Sprites not supported");
    decide(video.vertexAttributes, true, loadVertexAttributes, "Vertex attributes not supported");
    decide(video.vertexBuffers, true, loadVertexBuffers, "Vertex buffers not supported");
    decide(video.pbuffers, true, loadPbuffers, "PBuffers not supported");
    decide(video.glsl, video.glsl != 0, loadGlsl, "GLSL not supported");
    if (video.glsl && !gone()) mvMain::infoMsg("GLSL initialized");
    decide(video.cg, video.cg != 0, loadCg, "CG not supported");
    if (video.hardwareSkinning && !gone()) {
        video.hardwareSkinning = (video.glsl || video.cg) ? 1 : 0;
        if (!video.hardwareSkinning) mvMain::errorMsg("Shaders needed for hardware skinning");
    }
}

std::string mvWindow_OGL::describeMode(const mvVideo_OGL& video) const {
    const auto glText = [](GLenum name) {
        const auto* text = reinterpret_cast<const char*>(glGetString(name));
        return std::string(text ? text : "");
    };
    const mvDisplayMode screen = m_window->displayMode();
    const mvPixelFormat& format = m_window->pixelFormat();
    char anisotropy[32];
    std::snprintf(anisotropy, sizeof anisotropy, "%g", double(video.anisotropy));
    std::string text;
    text += "Video: OpenGL " + glText(GL_VERSION) + "\n";
    text += "Device: " + glText(GL_RENDERER) + "\n";
    text += "Screen: " + std::to_string(screen.width) + "x" + std::to_string(screen.height) + " @ " +
            std::to_string(screen.refreshRate) + "Hz\n";
    text += "Display: " + std::to_string(width) + "x" + std::to_string(height) + " " +
            std::to_string(format.colorBits) + "bit\n";
    text += "Antialias: " + (antialiasing ? std::to_string(antialiasing) + "x" : std::string("off")) + "\n";
    text += "Filter: " + (video.anisotropy != 0 ? std::string(anisotropy) + "x anisotropic" : std::string("trilinear")) + "\n";
    text += "Depth: " + std::to_string(format.depthBits) + "bit\n";
    text += "Stencil: " + std::to_string(format.stencilBits) + "bit\n";
    text += "Accumulation: " + std::to_string(format.accumBits) + "bit\n";
    text += std::string("GLSL: ") + yesNo(video.glsl) + "\n";
    text += std::string("CG: ") + yesNo(video.cg) + "\n";
    text += std::string("Motionblur: ") + yesNo(video.motionBlur > 0) + "\n";
    return text;
}

void mvWindow_OGL::setFullscreen(bool on) {
    fullscreen = on ? 1 : 0;
    if (!on) {
        if (initialised && m_window) m_window->leaveFullscreen();
        return;
    }
    const mvDisplayMode wanted{width, height, colorBits <= 16 ? 16 : 32, frequency};
    const bool switched = m_window ? m_window->enterFullscreen(wanted) : mvPlatformWindow::hasDisplayMode(wanted);
    if (!switched) {
        mvMain::errorMsg("Switching to fullscreen-mode failed!");
        fullscreen = 0;
    }
}

void mvWindow_OGL::setTitle(const std::string& text) {
    if (m_window) m_window->setTitle(text);
    title = text;
}

// ---- Frames ----

bool mvWindow_OGL::update(float dt) {
    measureFrame();
    beginInputFrame();
    if (takesReplayedInput()) postReplayedInput(windowId());
    if (!pumpMessages()) return false;
    // A handler may have deleted the window; the walk holds it until this returns.
    if (isDestroyed() || !m_window) return true;
    if (active && mouseCapture) captureMouse();
    const mvContextScope own(windowId());
    clearFrame();
    mvVideo_OGL* video = device();
    if (video) video->framePolygons = 0;
    if (!mvModule::update(dt)) return false;
    video = device();
    if (video) video->polyCount = video->framePolygons;
    if (m_window) m_window->swapBuffers();
    return true;
}

bool mvWindow_OGL::takesReplayedInput() const {
    // SDL numbers windows in the order they open, and the map is ordered by that number.
    return m_window && !windowMap().empty() && windowMap().begin()->second == this;
}

void mvWindow_OGL::measureFrame() {
    const int64_t counter = readTimerCounter();
    const float seconds = float(double(counter - m_lastCounter) / double(getTimerFrequency()));
    m_lastCounter = counter;
    ++m_totalFrames;
    m_totalTime += seconds;
    ++m_windowFrames;
    m_windowTime += seconds;
    if (m_windowTime >= FPS_WINDOW) {
        fps = float(m_windowFrames) / m_windowTime;
        m_windowTime = 0;
        m_windowFrames = 0;
    }
    avgFps = m_totalTime > 0 ? float(m_totalFrames) / m_totalTime : 0.0f;
    frameTime = seconds * 1000.0f;
}

bool mvWindow_OGL::pumpMessages() {
    mvWindowMessage message;
    if (waitMessages) {
        // Goes on only after a message whose handling turned waitMessages off.
        while (waitMessages && !isDestroyed()) {
            if (!waitMessage(message)) break;  // headless: no input can come
            if (message.message == WM_QUIT) return false;
            dispatch(message);
        }
        return true;
    }
    while (peekMessage(message)) {
        if (message.message == WM_QUIT) return false;
        dispatch(message);
    }
    return true;
}

void mvWindow_OGL::dispatch(const mvWindowMessage& message) {
    const auto found = windowMap().find(message.windowId);
    if (found == windowMap().end()) return;  // no window of ours: the default procedure's
    mvWindow_OGL* window = found->second;
    window->addRef();
    window->handleMessage(message);
    window->release();
}

void mvWindow_OGL::captureMouse() {
    mvPlatformWindow::showCursor(false);
    const int32_t centreX = width / 2;
    const int32_t centreY = height / 2;
    if (inputReplayActive()) {
        // Replayed input is the pointer: the real one is neither read nor moved.
        int32_t dx = 0;
        int32_t dy = 0;
        if (takesReplayedInput()) takeReplayedMotion(dx, dy);
        handleMouseMove(dx, dy);
        return;
    }
    if (centreX == captureCentreX && centreY == captureCentreY) {
        int32_t x = 0;
        int32_t y = 0;
        m_window->mousePosition(x, y);
        handleMouseMove(x - centreX, y - centreY);
    } else {
        // The size changed: no motion this frame.
        captureCentreX = centreX;
        captureCentreY = centreY;
    }
    m_window->warpMouse(captureCentreX, captureCentreY);
}

void mvWindow_OGL::clearFrame() {
    glDepthMask(GL_TRUE);
    glClearColor(background.r / 255.0f, background.g / 255.0f, background.b / 255.0f, 0.0f);
    glClearDepth(1.0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
}

void mvWindow_OGL::redraw() {
    if (!m_window) return;
    const mvContextScope own(windowId());
    mvPlatformWindow::showCursor(false);
    m_window->warpMouse(captureCentreX, captureCentreY);
    clearFrame();
    if (mvVideo_OGL* video = device()) video->update(REDRAW_STEP);
    if (m_window) m_window->swapBuffers();
}

// ---- Window procedure ----

int64_t mvWindow_OGL::handleMessage(const mvWindowMessage& message) {
    switch (message.message) {
    case WM_CLOSE:
        postQuitMessage(0);
        return 0;
    case WM_ACTIVATEAPP:
        active = message.wParam != 0 ? 1 : 0;
        if (active && m_window) m_window->warpMouse(captureCentreX, captureCentreY);
        // Keys held while the keyboard focus is away never see their release: the target lets
        // them go, and is told again when the focus comes back.
        if (mvInputObject* target = inputTarget()) {
            const mvHeldInputTarget held(target);
            target->setFocus(active != 0);
        }
        fireWithoutArgs(active ? "activate" : "deactivate");
        return 0;
    case WM_KEYDOWN:
        handleKeyDown(message.keyCode, (message.lParam & KEY_PREVIOUS_STATE) != 0);
        return 0;
    case WM_CHAR:
        handleChar(int32_t(message.wParam & 0xFF));
        return 0;
    case WM_LBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_RBUTTONDOWN:
        handleKeyDown(message.keyCode, false);
        return 0;
    case WM_KEYUP:
    case WM_LBUTTONUP:
    case WM_MBUTTONUP:
    case WM_RBUTTONUP:
        handleKeyUp(message.keyCode);
        return 0;
    case WM_MOUSEWHEEL:
        handleWheel(message.keyCode, float(wheelDeltaOf(message.wParam)) / float(WHEEL_DELTA));
        return 0;
    default:
        return 0;  // system keys and the rest: nothing for the window to do on Linux
    }
}
