// Script code that frees what the engine is using: a member call whose macro argument or script
// deletes its object, a value read while drawing that deletes what is drawn, and a video device
// that is deleted or left behind when a module moves to another window. Each case runs the engine
// on a script of its own; the run must end normally, past the case, with clean sanitizers.
#include <string>
#include <vector>

#include "heldCases.h"

namespace {

// ---- Member calls x what the script code they run deletes ----

using MemberCallHolds = HeldObjects;
TEST_P(MemberCallHolds, ObjectOutlivesTheCall) {
    runCase(GetParam());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MemberCallHolds,
    ::testing::Values(
        // A macro argument deletes the receiver, its owner or everything.
        HeldCase{"ObjectSetPositionDeletesItself", "$o = new_object(); $o.setPosition(macro('delete($o)'), 2, 3);", ""},
        HeldCase{"ObjectPositionWriteDeletesItself", "$o = new_object(); $o.x = macro('delete($o)');", ""},
        HeldCase{"BodySetPositionDeletesWorld",
                 "$p = new_physics(); $b = new_physicObject($p); $b.setPosition(macro('delete($p)'), 2, 3);", ""},
        HeldCase{"ObjectSetPositionClearsMain", "$o = new_object(); $o.setPosition(macro('MAIN.clear()'), 1, 1);", ""},
        HeldCase{"TextControlAddLineDeletesDesktop",
                 "$d = new_desktop(); $t = new_textControl($d); $t.addLine(macro('delete($d)'));", ""},
        HeldCase{"EmitterSetParticleSpeedDeletesItself",
                 "$e = new_particleEmitter(); $e.setParticleSpeed(macro('delete($e)'), 1);", ""},
        HeldCase{"SoundLoadDeletesItself", "$s = new_sound(); $s.load(macro('delete($s)'));", ""},
        HeldCase{"ServerNameWriteDeletesItself", "$s = new_server(); $s.serverName = macro('delete($s)');", ""},
        HeldCase{"WindowTitleWriteDeletesItself", "$w = new_window(OPENGL); $w.title = macro('delete($w)');", ""},
        HeldCase{"ObjectGenMeshBoxDeletesWindow",
                 "$w = new_window(OPENGL); $w.fullscreen = false; $w.width = 64; $w.height = 48; $w.init(); "
                 "$o = new_object($w); $o.genMeshBox(macro('delete($w)'), 1, 1);",
                 ""},
        HeldCase{"ClockFormatDeletesItself", "$c = clock(); $c.format(macro('delete($c)'));", ""},
        HeldCase{"DesktopMouseWriteDeletesItself",
                 "$d = new_desktop(); $c = new_control($d); $d.mouse = macro('delete($d)');", ""},
        HeldCase{"PlayerEyesArrayDeletesItself", "$p = new_player(); $p.eyes = [macro('delete($p)')];", ""},
        // The member runs script code of its own.
        HeldCase{"KeysetDeletesPlayer", "$p = new_player(); GLOBALS['p'] = $p; $p.keyset = 'keys.script';",
                 "delete(GLOBALS['p']);"},
        HeldCase{"KeysetDeletesWorld",
                 "$w = new_physics(); $p = new_player($w); GLOBALS['w'] = $w; $p.keyset = 'keys.script';",
                 "delete(GLOBALS['w']);"},
        HeldCase{"KeysetClearsMain", "$p = new_player(); $p.keyset = 'keys.script';", "MAIN.clear();"},
        HeldCase{"LoadSkeletonOldSkeletonDeletesObject",
                 "$o = new_object(); $o.loadFromFile('arm.mesh'); $s = $o.loadSkeleton('arm.skel'); "
                 "event $s : delete { delete($o); } $o.loadSkeleton('arm.skel');",
                 ""},
        HeldCase{"ClearChildDeletesOwner",
                 "$a = new_module(); $b = new_module($a); event $b : delete { delete($a); } $a.clear();", ""}),
    heldCaseName);

// ---- Values read while drawing x what they delete ----

// A window with a 2D viewport on a desktop, a panel on it, and an instrument on the panel whose
// argument is read at every draw.
std::string instrument(const char* kind, const char* deleted, const char* after) {
    return std::string("$w = new_window(OPENGL); $w.fullscreen = false; $w.width = 160; $w.height = 120; $w.init(); "
                       "$ui = new_viewport($w.video); $ui.is2D = true; $ui.show(); "
                       "$d = new_desktop($w); $d.setRect(0, 0, 1, 0.75); $d.show(); $ui.module = $d; "
                       "$p = new_control($d); $p.setRect(0.1, 0.1, 0.5, 0.4); $p.show(); $g = new_") +
           kind + "($p); $g.setRect(0.1, 0.1, 0.2, 0.05); $g.show(); $g.setArg(0, macro('delete($" + deleted +
           ")')); " + after;
}

using DrawTimeReads = HeldObjects;
TEST_P(DrawTimeReads, WalkSkipsWhatWasDeleted) {
    runCase(GetParam());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DrawTimeReads,
    ::testing::Values(
        HeldCase{"GaugeDeletesPanel", instrument("gaugeControl", "p", ""), ""},
        HeldCase{"GaugeDeletesDesktop", instrument("gaugeControl", "d", ""), ""},
        HeldCase{"GaugeDeletesWindow", instrument("gaugeControl", "w", ""), ""},
        HeldCase{"PointerDeletesPanel", instrument("pointerControl", "p", ""), ""},
        HeldCase{"PointerDeletesDesktop", instrument("pointerControl", "d", ""), ""},
        HeldCase{"PointerDeletesWindow", instrument("pointerControl", "w", ""), ""},
        // The same draws run from a script's "update" of the window.
        HeldCase{"ScriptUpdateGaugeDeletesPanel", instrument("gaugeControl", "p", "$w.update();"), ""},
        HeldCase{"ScriptUpdateGaugeDeletesDesktop", instrument("gaugeControl", "d", "$w.update();"), ""},
        HeldCase{"ScriptUpdateGaugeDeletesWindow", instrument("gaugeControl", "w", "$w.update();"), ""},
        HeldCase{"ScriptUpdatePointerDeletesWindow", instrument("pointerControl", "w", "$w.update();"), ""},
        // In a 3D pass, after the box's mesh was queued to be drawn once the walk ends.
        HeldCase{"GaugeIn3DPassDeletesQueuedObject",
                 "$w = new_window(OPENGL); $w.fullscreen = false; $w.width = 64; $w.height = 48; $w.init(); "
                 "$v = new_viewport($w.video); $v.module = $w; $v.camera = new_flyingCamera($w); $v.show(); "
                 "$o = new_object($w); $o.genMeshBox(1, 1, 1); $o.setPosition(0, 0, -5); $o.show(); "
                 "$d = new_desktop($w); $d.setRect(0, 0, 1, 0.75); $d.show(); $g = new_gaugeControl($d); "
                 "$g.setRect(0.1, 0.1, 0.2, 0.05); $g.show(); $g.setArg(0, macro('delete($o)'));",
                 ""}),
    heldCaseName);

// ---- Shader descriptions that free what asked for the shader ----

// A window $w with GLSL, an object $o on it and a sky or particle emitter $k under $o, which
// make the render items that load their shader; the description of that shader runs the code.
HeldCase describedShader(const char* name, const char* made, const char* shader, const char* code) {
    HeldCase c{name,
               std::string("$w = new_window(OPENGL); $w.fullscreen = false; $w.width = 64; $w.height = 48; "
                           "$w.video.shaders = 1; $w.video.pointSprites = true; $w.init(); "
                           "$v = new_viewport($w.video); $v.module = $w; $v.camera = new_flyingCamera($w); $v.show(); "
                           "$o = new_object($w); $o.show(); GLOBALS['o'] = $o; GLOBALS['w'] = $w; ") +
                   made,
               ""};
    c.files = {{shader, "print('fired'); " + std::string(code) + ";"}};
    c.printed = "fired";
    return c;
}

const char* const SKY = "$k = new_sky($o); $k.show(); GLOBALS['k'] = $k; $k.generateMesh(4);";
const char* const EMITTER = "$k = new_particleEmitter($o); $k.show(); GLOBALS['k'] = $k; $k.setPosition(0, 0, -10); "
                            "$k.maxDistance = 100; $k.density = 1000; $k.autoemit = true;";
const char* const SKY_SHADER = "effects/sky/sky.shader";
const char* const POINT_SHADER = "shaders/points/default.shader";

using ShaderDescriptions = HeldObjects;
TEST_P(ShaderDescriptions, RunBeforeTheItemIsMade) {
    runCase(GetParam());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ShaderDescriptions,
    ::testing::Values(describedShader("SkyDeletesItself", SKY, SKY_SHADER, "delete(GLOBALS['k'])"),
                      describedShader("SkyDeletesOwner", SKY, SKY_SHADER, "delete(GLOBALS['o'])"),
                      describedShader("SkyDeletesDevice", SKY, SKY_SHADER, "delete(GLOBALS['w'].video)"),
                      describedShader("SkyDeletesWindow", SKY, SKY_SHADER, "delete(GLOBALS['w'])"),
                      describedShader("SkyClearsMain", SKY, SKY_SHADER, "MAIN.clear()"),
                      describedShader("EmitterDeletesItself", EMITTER, POINT_SHADER, "delete(GLOBALS['k'])"),
                      describedShader("EmitterDeletesDevice", EMITTER, POINT_SHADER, "delete(GLOBALS['w'].video)"),
                      describedShader("EmitterClearsMain", EMITTER, POINT_SHADER, "MAIN.clear()")),
    heldCaseName);

// ---- Video devices deleted, or left behind by a move between windows x every device user ----

// What a device user is made of under the module $m of window $a, and what it then does.
struct DeviceUser {
    const char* name;
    const char* make;
    const char* act;
};

const DeviceUser DEVICE_USERS[] = {
    {"ObjectDraw", "$m = new_object($a); $c = new_object($m); $c.genMeshBox(1, 1, 1); $m.show(); $c.show();",
     "$v.module = $m;"},
    {"ObjectMesh", "$m = new_object($a); $c = new_object($m);", "$c.genMeshBox(1, 1, 1); $c.show(); $m.show(); $v.module = $m;"},
    {"Control", "$m = new_desktop($a); $c = new_control($m); $m.show(); $c.show();",
     "$c.background = color(1, 2, 3); $c.setRect(0, 0, 0.5, 0.5); $c.setBorder(color(255, 255, 255), 0.01);"},
    {"TextSelection", "$m = new_desktop($a); $c = new_textControl($m); $m.show(); $c.show();",
     "$c.addLine('one'); $c.addLine('two');"},
    {"EditControl", "$m = new_desktop($a); $c = new_editControl($m); $m.show(); $c.show();",
     "$c.text = 'abc'; $m.mouse = $c; $c.active = true;"},
    // The text item is made on the first device; the new one measures it.
    {"TextMeasure", "$m = new_desktop($a); $c = new_control($m); $m.show(); $c.show(); $c.text = 'abc';",
     "$c.textAlign = ALIGN_RIGHT; $c.textAlign = ALIGN_CENTER;"},
    {"EditControlMeasure", "$m = new_desktop($a); $c = new_editControl($m); $m.show(); $c.show(); $c.text = 'abc';",
     "$m.mouse = $c; $c.active = true; $c.selStart = 2;"},
    {"Sky", "$m = new_module($a); $c = new_sky($m); $m.show(); $c.show();", "$v.module = $m;"},
    {"ParticleEmitter", "$m = new_module($a); $c = new_particleEmitter($m); $m.show(); $c.show(); $c.instantEmit(5);",
     "$c.instantEmit(5); $v.module = $m;"},
};

const char* const WINDOW_A =
    "$a = new_window(OPENGL); $a.fullscreen = false; $a.width = 64; $a.height = 48; $a.init(); ";
// Window B draws the moved module in a 3D viewport $v and a 2D viewport $u.
const char* const WINDOW_B =
    "$b = new_window(OPENGL); $b.fullscreen = false; $b.width = 64; $b.height = 48; $b.init(); "
    "$v = new_viewport($b.video); $v.module = $b; $v.camera = new_flyingCamera($b); $v.show(); "
    "$u = new_viewport($b.video); $u.is2D = true; $u.show(); ";

std::string movedName(const char* user) {
    return std::string("MovedThenOldWindowDeleted") + user;
}
std::string deletedName(const char* user) {
    return std::string("DeviceDeleted") + user;
}

std::vector<HeldCase> allDeviceCases() {
    std::vector<HeldCase> cases;
    for (const DeviceUser& user : DEVICE_USERS) {
        cases.push_back({movedName(user.name),
                         std::string(WINDOW_A) + WINDOW_B + user.make + " $m.owner = $b; $u.module = $m; delete($a); " +
                             user.act,
                         ""});
    }
    // Window A's device is deleted before its users are made.
    for (const DeviceUser& user : DEVICE_USERS) {
        cases.push_back({deletedName(user.name),
                         std::string(WINDOW_A) + WINDOW_B + "delete($a.video); " + user.make + " " + user.act, ""});
    }
    return cases;
}

using DevicePointer = HeldObjects;
TEST_P(DevicePointer, UsersFindTheCurrentDevice) {
    runCase(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Cases, DevicePointer, ::testing::ValuesIn(allDeviceCases()), heldCaseName);

} // namespace
