// Events the engine fires from inside its own code (a property write, a member call, a click
// replayed through the window, a load, a clear, a physics step, the network's handling, an
// "infoMsg" of the window's init, the bloom effect's creation or the network), each
// with a handler that deletes the sender, its owner, its owner's owner, the window or what else
// the engine goes on using, or clears the root. Each case runs the engine on a script of its own;
// the handler must run and the run must end normally, past the case, with clean sanitizers.
// Network reports that only a peer of another making can cause (a packet of an unknown type, a
// server that drops the player, a client that falls silent) come from a peer of the test's own,
// run beside the engine on 127.0.0.1.
#include <array>
#include <atomic>
#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "heldCases.h"
#include "net/mvClient.h"
#include "net/netPeers.h"

namespace {

// What a handler does: the case's name ends with the label.
struct Victim {
    const char* label;
    const char* code;
};

const Victim SENDER{"Sender", "delete($s)"};
const Victim OWNER{"Owner", "delete($o)"};
const Victim OWNERS_OWNER{"OwnersOwner", "delete($oo)"};
const Victim WINDOW{"Window", "delete($w)"};
const Victim MAIN_CLEAR{"MainClear", "MAIN.clear()"};

// What the test's peer does while the engine runs. As a server at its own port (PEER in the
// script), it answers the engine client's first datagram with its replies, in order; as a client
// it joins the engine's server at the case's port as "Bob", then falls silent once answered.
enum class PeerRole { None, Server, Client };
struct PeerPlan {
    PeerRole role = PeerRole::None;
    std::vector<std::vector<uint8_t>> replies = {};
};

// A script event and the engine code that fires it.
struct EventPath {
    const char* name;
    std::string setup;
    // The object that fires the event, and the event.
    const char* sender;
    const char* event;
    // Script text after the handler's registration; the replayed input, when any.
    std::string trigger;
    std::string input;
    std::vector<Victim> victims;
    int32_t frames = 3;
    // A condition on the message's $text, for "infoMsg" and "errorMsg": the handler frees only
    // at the message of the case.
    std::string when = {};
    // The game's own files that stand for shipped ones: path and text.
    std::vector<std::pair<std::string, std::string>> files = {};
    PeerPlan peer = {};
    // Shell commands run before the engine (HeldCase::limit); whether the handler must run once.
    std::string limit = {};
    bool once = false;
};

const std::string WINDOW_SETUP =
    "$w = new_window(OPENGL); $w.fullscreen = false; $w.width = 64; $w.height = 48; $w.init(); ";

// A desktop $oo under the window, a panel $o on it holding the control $s and its active sibling
// $t, and one more control $u. The replayed click lands on $s.
const std::string GUI = WINDOW_SETUP +
                        "$oo = new_desktop($w); $oo.setRect(0, 0, 1, 0.75); $oo.show(); "
                        "$o = new_control($oo); $o.setRect(0.1, 0.05, 0.5, 0.5); $o.show(); "
                        "$s = new_control($o); $s.setRect(0.1, 0.05, 0.1, 0.05); $s.show(); "
                        "$t = new_control($o); $t.setRect(0.3, 0.3, 0.1, 0.05); $t.show(); $t.active = 1; "
                        "$u = new_control($oo); $u.setRect(0.7, 0.6, 0.1, 0.05); $u.show(); ";
const std::string DESKTOP_TARGET = "$w.inputTarget = $oo; $w.mouseCapture = true; ";
const std::string CLICK = "1 move 16 8\n2 down MouseLeft\n3 up MouseLeft";
const std::string PRESS = "1 move 16 8\n2 down MouseLeft";

// Every handler of an activation: what deletes, clears, moves or activates controls.
const std::vector<Victim> CONTROL_VICTIMS = {
    SENDER, OWNER, OWNERS_OWNER, WINDOW, MAIN_CLEAR,
    {"PanelClear", "$o.clear()"},
    {"Reparents", "$s.owner = $oo"},
    {"ActivatesOthers", "$u.active = 1; $t.active = 1"},
};
const std::vector<Victim> CONTROL_DELETES = {SENDER, OWNER, OWNERS_OWNER, WINDOW, MAIN_CLEAR};
// The sender is the sibling $t that loses the focus to $s.
const Victim SIBLING{"Sender", "delete($t)"};
const std::vector<Victim> SIBLING_VICTIMS = {
    SIBLING, {"Receiver", "delete($s)"}, OWNER, OWNERS_OWNER, WINDOW, MAIN_CLEAR,
    {"PanelClear", "$o.clear()"},
    {"Reparents", "$s.owner = $oo; $t.owner = $u"},
    {"ActivatesOthers", "$u.active = 1; $s.active = 1"},
};
const std::vector<Victim> SIBLING_DELETES = {SIBLING, OWNER, OWNERS_OWNER, WINDOW, MAIN_CLEAR};
// The window's input target changes to $n while a button is held on $s.
const Victim NEW_TARGET{"NewTarget", "delete($n)"};
const std::vector<Victim> HANDOVER_VICTIMS = {
    NEW_TARGET, SENDER, OWNER, OWNERS_OWNER, WINDOW, MAIN_CLEAR, {"ChoosesAgain", "$w.inputTarget = $u"},
};
const std::vector<Victim> HANDOVER_DELETES = {NEW_TARGET, SENDER, WINDOW, MAIN_CLEAR};
const std::vector<Victim> WINDOW_VICTIMS = {WINDOW, {"Desktop", "delete($oo)"}, {"Control", "delete($s)"}, MAIN_CLEAR};

const std::string MODULES = "$oo = new_module(); $o = new_module($oo); $s = new_module($o); ";
const std::vector<Victim> TREE_VICTIMS = {SENDER, OWNER, OWNERS_OWNER, MAIN_CLEAR};

// A skeleton $s of the object $o, playing the instance "walk" that the case's load replaces.
const std::string SKELETON = "$o = new_object(); $o.loadFromFile('arm.mesh'); $s = $o.loadSkeleton('arm.skel'); "
                             "$s.loadAnimation('walk', 'missing.anim'); ";

// Objects drawn by the window's device, so that a load makes render items.
const std::string OBJECTS = WINDOW_SETUP +
                            "$oo = new_object($w); $o = new_object($oo); $s = new_object($o); "
                            "$oo.show(); $o.show(); $s.show(); ";
const std::vector<Victim> SCENE_VICTIMS = {SENDER, OWNER, WINDOW, MAIN_CLEAR};

// A world $o without gravity under $oo, a trigger box $s at the origin and a body $b inside it.
const std::string TRIGGER = "$oo = new_module(); $o = new_physics($oo); $o.setGravitation(0, 0, 0); "
                            "$s = $o.trigger(-1, 1, -1, 1, -1, 1); $b = new_physicObject($o); $b.collstyle = 2; "
                            "$b.radius = 0.25; $b.mass = 1; $b.setPosition(0.5, 0, 0); $b.activate(); ";
// A ball $s thrown down onto the ground $g of the world $o.
const std::string LANDING = "$oo = new_module(); $o = new_physics($oo); $o.targetFPS = 512; "
                            "$g = new_staticObject($o); $g.loadFromFile('ground.model'); "
                            "$s = new_physicObject($o); $s.collstyle = 2; $s.radius = 0.5; $s.mass = 1; "
                            "$s.setPosition(2, 1, -2); $s.setVelocity(0, -8, 0); ";
const std::vector<Victim> PHYSICS_VICTIMS = {SENDER, {"Body", "delete($b)"}, {"World", "delete($o)"}, OWNERS_OWNER,
                                             MAIN_CLEAR};
const std::vector<Victim> LANDING_VICTIMS = {SENDER, {"Ground", "delete($g)"}, {"World", "delete($o)"},
                                             OWNERS_OWNER, MAIN_CLEAR};

// A server $s and a client $c under $o, on a loopback port of the case's own (PORT): the client
// joins, sends a command, is answered with a message and leaves.
const std::string SERVER = "$oo = new_module(); $o = new_module($oo); $s = new_server($o); $s.port = PORT; ";
const std::string NETWORK =
    SERVER + "$s.start(); "
    "$c = new_client($o); $c.address = '127.0.0.1:' + $s.port; $c.name = 'Ann'; "
    "event $c : player_add ($p) { $c.command('greet', 'Bob'); } "
    "event $s : command_greet ($p, $w) { $s.message('hi'); } "
    "event $c : message ($from, $text, $scope) { $c.leave(); } ";
const std::vector<Victim> NETWORK_VICTIMS = {{"Server", "delete($s)"}, {"Client", "delete($c)"}, OWNER, MAIN_CLEAR};

// Two clients of the server: Ann ($c) sends a command that the server answers with a message;
// Bob ($d) leaves when he has joined. Both hear every player enter, Ann hears Bob leave.
const std::string TWO_CLIENTS =
    SERVER + "$c = new_client($o); $c.address = '127.0.0.1:' + $s.port; $c.name = 'Ann'; "
             "$d = new_client($o); $d.address = $c.address + ':' + $s.port; $d.name = 'Bob'; "
             "event $d : player_add ($p) { $d.leave(); } "
             "event $c : player_add ($p) { $c.command('greet', 'Bob'); } "
             "event $s : command_greet ($p, $w) { $s.message('hi'); } ";
const std::vector<Victim> TWO_CLIENT_VICTIMS = {{"Server", "delete($s)"}, {"Client", "delete($c)"},
                                                {"OtherClient", "delete($d)"}, OWNER, MAIN_CLEAR};

template <size_t N, class Build>
std::vector<uint8_t> datagram(Build build) {
    std::array<uint8_t, N> out{};
    return {out.begin(), out.begin() + std::ptrdiff_t(build(std::span<uint8_t>(out)))};
}
// The welcome of "Ann" as player 7, alone in the game, with a world-init text.
std::vector<uint8_t> welcomeAnn(std::string_view worldInit = "") {
    const mvPlayerImage ann{0, 7, "Ann"};
    return datagram<1024>([&](std::span<uint8_t> out) { return buildWelcome(out, "Ann", 7, {&ann, 1}, worldInit); });
}
std::vector<uint8_t> playerJoined(uint32_t id) {
    const std::string name = "P" + std::to_string(id);
    return datagram<64>([&](std::span<uint8_t> out) { return buildPlayerJoined(out, {0, id, name}); });
}
std::vector<uint8_t> playerLeft(uint32_t id) {
    return datagram<8>([&](std::span<uint8_t> out) { return buildPlayerLeft(out, id); });
}

// An engine client $c under $o that joins the test's peer: the loop gives the peer's datagrams
// time to come (MAIN.move reads them) until the handler ran. The waits end as soon as what they
// wait for has come; their bound (60 s) only stops a run that would never end, so a loaded machine,
// where the peer's thread may wait seconds for a core, still passes.
const std::string PEER_CLIENT = "$oo = new_module(); $o = new_module($oo); "
                                "$c = new_client($o); $c.address = '127.0.0.1:PEER'; $c.name = 'Ann'; ";
const std::string AWAIT = " for ($i = 0; $i < 12000 && !$fired; $i++) { sleep(5); MAIN.move(); }";
const std::vector<Victim> PEER_CLIENT_VICTIMS = {{"Client", "delete($c)"}, OWNER, MAIN_CLEAR};
// An engine server $s that the test's peer joins, with $joined set once it has.
const std::string PEER_SERVER = SERVER + "$joined = 0; event $s : player_add ($p) { $joined = 1; } ";
const std::string AWAIT_JOIN = " for ($i = 0; $i < 12000 && !$joined; $i++) { sleep(5); MAIN.move(); }";
const std::vector<Victim> PEER_SERVER_VICTIMS = {{"Server", "delete($s)"}, OWNER, MAIN_CLEAR};

// A window $w whose device is to use GLSL, before its init; and after it, with a 3D viewport $v
// drawn once, so that the device has a current viewport of a size.
const std::string GLSL_WINDOW =
    "$w = new_window(OPENGL); $w.fullscreen = false; $w.width = 64; $w.height = 48; $w.video.shaders = 1; ";
const std::string DRAWN_VIEWPORT = GLSL_WINDOW + "$w.init(); $v = new_viewport($w.video); $v.module = $w; "
                                                 "$v.camera = new_flyingCamera($w); $v.show(); $w.update(); ";
const Victim DEVICE{"Device", "delete($w.video)"};
const std::vector<Victim> WINDOW_INIT_VICTIMS = {DEVICE, WINDOW, MAIN_CLEAR};

// Render items are made and given new data inside engine work: what their making reports (an
// image or a font that does not read, a sky's image) must fire only once the item is whole.
const Victim REMAKES_WINDOW{"RemakesWindow", "delete($w); $w = new_window(OPENGL); $w.fullscreen = false; "
                                             "$w.width = 64; $w.height = 48; $w.init()"};
const std::vector<Victim> MESH_VICTIMS = {SENDER, OWNER, WINDOW, DEVICE, MAIN_CLEAR, REMAKES_WINDOW,
                                          {"Reloads", "$s.loadFromFile('plain.mesh')"}};
const std::vector<Victim> EFFECT_VICTIMS = {{"Effect", "delete($k)"}, SENDER, WINDOW, DEVICE, MAIN_CLEAR,
                                            REMAKES_WINDOW};
// An emitter $s on the object $o, drawn by the viewport $v; its particles are in sight.
const std::string EMITTER = WINDOW_SETUP + "$o = new_object($w); $o.show(); $v = new_viewport($w.video); "
                                           "$v.module = $o; $v.camera = new_flyingCamera($w); $v.show(); "
                                           "$s = new_particleEmitter($o); $s.show(); $s.setPosition(0, 0, -10); "
                                           "$s.maxDistance = 100; $s.density = 1000; $s.autoemit = true; ";
const std::vector<Victim> EMITTER_VICTIMS = {SENDER, OWNER, {"Viewport", "delete($v)"}, WINDOW, DEVICE, MAIN_CLEAR,
                                             REMAKES_WINDOW};
// A bullet weapon $s in the world $o, drawn by the viewport $v, shooting down the view.
const std::string WEAPON = WINDOW_SETUP + "$v = new_viewport($w.video); $v.module = $w; "
                                          "$v.camera = new_flyingCamera($w); $v.show(); $o = new_physics($w); "
                                          "$o.setGravitation(0, 0, 0); $o.show(); $s = new_bulletWeapon($o); ";
const std::vector<Victim> WEAPON_VICTIMS = {{"Weapon", "delete($s)"}, {"World", "delete($o)"}, WINDOW, DEVICE,
                                            MAIN_CLEAR, REMAKES_WINDOW};
const std::vector<Victim> GUI_ITEM_VICTIMS = {SENDER, OWNER, OWNERS_OWNER, WINDOW, DEVICE, MAIN_CLEAR, REMAKES_WINDOW};
const std::string IMAGE_INVALID = "$text == \"Invalid texture file: 'broken.dds'!\"";

// An "errorMsg" whose text meets the condition, reported by the engine code the trigger runs.
EventPath error(const char* name, const std::string& setup, const std::string& when, const std::string& trigger,
                const std::vector<Victim>& victims, const std::string& brokenImage = {}) {
    EventPath path{name, setup, "MAIN", "errorMsg", trigger, "", victims, 3, when};
    if (!brokenImage.empty()) path.files = {{brokenImage, "not an image"}};
    return path;
}

// A vehicle $v and a player $h in the world $o.
const std::string VEHICLE = "$oo = new_module(); $o = new_physics($oo); $v = new_vehicle($o); $h = new_player($o); ";
const std::vector<Victim> VEHICLE_VICTIMS = {{"Vehicle", "delete($v)"}, {"Human", "delete($h)"}, {"World", "delete($o)"},
                                             MAIN_CLEAR};

// An event of $s loading a model with a sub-object and a material.
EventPath modelLoad(const char* name, const char* event) {
    return {name, OBJECTS, "$s", event, "$s.loadFromFile('companion.mesh');", "", SCENE_VICTIMS};
}

// An event of the client's session: it joins, and the session takes a dozen frames.
EventPath session(const char* name, const char* sender, const char* event) {
    return {name, NETWORK, sender, event, "$c.join();", "", NETWORK_VICTIMS, 12};
}

// An "infoMsg" whose text meets the condition, fired by the engine code the trigger runs.
EventPath info(const char* name, const std::string& setup, const std::string& when, const char* trigger,
               const std::vector<Victim>& victims, int32_t frames = 3) {
    return {name, setup, "MAIN", "infoMsg", trigger, "", victims, frames, when};
}

// A report or event of the engine client while the test's peer plays its server.
EventPath fromServer(const char* name, const char* sender, const char* event, const std::string& when,
                     std::vector<std::vector<uint8_t>> replies) {
    EventPath path{name, PEER_CLIENT, sender, event, "$c.join();" + AWAIT, "", PEER_CLIENT_VICTIMS, 3, when};
    path.peer = {PeerRole::Server, std::move(replies)};
    return path;
}
std::vector<std::vector<uint8_t>> welcomeAnd(std::vector<std::vector<uint8_t>> more) {
    more.insert(more.begin(), welcomeAnn());
    return more;
}
std::vector<std::vector<uint8_t>> joinsPastTheLimit() {
    std::vector<std::vector<uint8_t>> replies = {welcomeAnn()};
    for (uint32_t id = 100; id < 100 + mvClient::MAX_PLAYERS; ++id) replies.push_back(playerJoined(id));
    return replies;
}
// A report or event of the engine server that the test's peer joins and leaves silent: 30 s
// of silence are 600 frames.
EventPath silentPlayer(const char* name, const char* sender, const char* event, const std::string& when) {
    EventPath path{name, PEER_SERVER, sender, event, "$s.start();" + AWAIT_JOIN, "", PEER_SERVER_VICTIMS, 620, when};
    path.peer = {PeerRole::Client};
    return path;
}

// An "infoMsg" of the two clients' session with the server.
EventPath sessionInfo(const char* name, const std::string& when) {
    return info(name, TWO_CLIENTS, when, "$s.start(); $c.join(); $d.join();", TWO_CLIENT_VICTIMS, 20);
}

// A client $c under $o, $oo and the window $w records a buffered replay of its game with the
// test's peer; the trigger deletes it while the disk is full (a file size limit of 0), so the
// store's last write fails inside the deletion.
EventPath replayWrite(const char* name, const char* trigger) {
    const std::string setup = WINDOW_SETUP + "$oo = new_module($w); $o = new_module($oo); $c = new_client($o); "
                                             "$c.address = '127.0.0.1:PEER'; $c.name = 'Ann'; "
                                             "$c.enableReplay('rep.bin', 1); $in = 0; event $c : joined { $in = 1; } "
                                             "$c.join(); for ($i = 0; $i < 12000 && !$in; $i++) { sleep(5); MAIN.move(); } "
                                             "MAIN.move(); ";
    EventPath path{name, setup, "MAIN", "errorMsg", trigger, "",
                   {{"Client", "delete($c)"}, OWNER, OWNERS_OWNER, WINDOW, DEVICE, MAIN_CLEAR,
                    {"ReadsName", "print('name ' + $c.name)"}, {"Joins", "$c.join()"},
                    {"EnablesReplay", "$c.enableReplay('again.bin', 1)"}},
                   3, "$text == 'Cannot write replay file \"rep.bin\": File too large'"};
    path.peer = {PeerRole::Server, {welcomeAnn()}};
    path.limit = "trap '' XFSZ; ulimit -f 0;";
    path.once = true;
    return path;
}

// The teardown of the engine client's game with the test's peer, which welcomed it as Ann (7)
// with a world-init text whose game script reports a missing model from its destructor block;
// leaving ends the game script and keeps the players.
const std::vector<Victim> TEARDOWN_CLIENT_VICTIMS = {
    {"Client", "delete($c)"}, OWNER, MAIN_CLEAR, {"ReadsName", "print('name ' + $c.name)"}, {"Joins", "$c.join()"},
    {"EnablesReplay", "$c.enableReplay('again.bin', 1)"}};
EventPath clientTeardown(const char* name, const char* sender, const char* event, const std::string& when,
                         const char* trigger) {
    EventPath path{name, PEER_CLIENT, sender, event,
                   "$in = 0; event $c : joined { $in = 1; } $c.join(); "
                   "for ($i = 0; $i < 12000 && !$in; $i++) { sleep(5); MAIN.move(); } MAIN.move(); " +
                       std::string(trigger),
                   "", TEARDOWN_CLIENT_VICTIMS, 3, when};
    path.peer = {PeerRole::Server, {welcomeAnn("destructor { $x = new_object(); $x.loadFromFile('gone.mesh'); }")}};
    path.once = true;
    return path;
}
const std::string MESH_GONE = "$text == 'File \"gone.mesh\" not found!'";
// The teardown of the engine server that the test's peer joined as Bob.
EventPath serverTeardown(const char* name, const char* trigger) {
    EventPath path{name, PEER_SERVER, "$s", "player_remove", "$s.start();" + AWAIT_JOIN + " " + trigger, "",
                   PEER_SERVER_VICTIMS};
    path.peer = {PeerRole::Client};
    path.once = true;
    return path;
}

const std::vector<EventPath> PATHS = {
    // ---- Activation and focus from property writes ----
    {"ActivateByProperty", GUI, "$s", "activate", "$s.active = 1;", "", CONTROL_VICTIMS},
    {"DeactivateByProperty", GUI, "$t", "deactivate", "$s.active = 1;", "", SIBLING_VICTIMS},
    {"DeactivateByHiding", GUI, "$t", "deactivate", "$t.visible = 0;", "", SIBLING_DELETES},
    {"DeactivateWithPanel", GUI + "$o.active = 1; ", "$t", "deactivate", "$o.active = 0;", "", SIBLING_DELETES},
    // ---- Clicks replayed through the window ----
    {"ActivateByClick", GUI + DESKTOP_TARGET, "$s", "activate", "", CLICK, CONTROL_VICTIMS},
    {"DeactivateByClick", GUI + DESKTOP_TARGET, "$t", "deactivate", "", CLICK, SIBLING_VICTIMS},
    {"MouseDownByClick", GUI + DESKTOP_TARGET, "$s", "mouseDown_MouseLeft", "", CLICK, CONTROL_DELETES},
    {"MouseUpByClick", GUI + DESKTOP_TARGET, "$s", "mouseUp_MouseLeft", "", CLICK, CONTROL_DELETES},
    {"ControlKeyByClick", GUI + DESKTOP_TARGET, "$s", "keyDown_MouseLeft", "", CLICK, CONTROL_DELETES},
    {"WindowKeyByClick", GUI + DESKTOP_TARGET, "$w", "keyDown_MouseLeft", "", CLICK, WINDOW_VICTIMS},
    // ---- The input target changes while a button is held: the release runs inside the change ----
    {"TargetWriteReleasesButton",
     GUI + DESKTOP_TARGET + "$n = new_desktop($w); event $s : mouseDown_MouseLeft { $w.inputTarget = $n; } ", "$s",
     "mouseUp_MouseLeft", "", PRESS, HANDOVER_VICTIMS},
    {"TargetAddReleasesButton",
     GUI + DESKTOP_TARGET + "$n = new_desktop($w); event $s : mouseDown_MouseLeft { $w.addInputTarget($n, 10); } ",
     "$s", "mouseUp_MouseLeft", "", PRESS, HANDOVER_DELETES},
    {"CameraTargetWriteReleasesButton",
     GUI + DESKTOP_TARGET + "$n = new_flyingCamera($w); event $s : mouseDown_MouseLeft { $w.inputTarget = $n; } ",
     "$s", "mouseUp_MouseLeft", "", PRESS, HANDOVER_DELETES},
    {"CameraTargetAddReleasesButton",
     GUI + DESKTOP_TARGET + "$n = new_flyingCamera($w); event $s : mouseDown_MouseLeft { $w.addInputTarget($n, 10); } ",
     "$s", "mouseUp_MouseLeft", "", PRESS, HANDOVER_DELETES},
    {"TargetRemoveReleasesButton",
     GUI + "$n = new_desktop($w); $w.addInputTarget($oo, 5); $w.addInputTarget($n, 1); $w.mouseCapture = true; "
           "event $s : mouseDown_MouseLeft { $w.removeInputTarget($oo); } ",
     "$s", "mouseUp_MouseLeft", "", PRESS, HANDOVER_DELETES},
    {"WindowDeactivationReleasesButton", GUI + DESKTOP_TARGET, "$s", "mouseUp_MouseLeft", "", PRESS + "\n3 activate 0",
     CONTROL_DELETES},
    {"WindowDeactivate", GUI + DESKTOP_TARGET, "$w", "deactivate", "", "2 activate 0", WINDOW_VICTIMS},
    // ---- Keys to a plain control as the input target, and down its focus chain ----
    {"ControlTargetKey", GUI + "$w.inputTarget = $s; ", "$s", "keyDown_A", "", "2 down A", CONTROL_DELETES},
    {"FocusChainKey", GUI + "$w.inputTarget = $o; ", "$t", "keyDown_A", "", "2 down A", SIBLING_DELETES},
    // ---- "delete" inside clears and deletes ----
    {"DeleteInClear", MODULES, "$s", "delete", "$o.clear();", "", TREE_VICTIMS},
    {"DeleteInDelete", MODULES, "$s", "delete", "delete($o);", "", TREE_VICTIMS},
    // ---- Messages reported from inside a member ----
    {"ErrorInObjectLoad", OBJECTS, "MAIN", "errorMsg", "$s.loadFromFile('missing.mesh');", "", SCENE_VICTIMS},
    {"ErrorInSoundLoad", MODULES + "$s = new_sound($o); ", "MAIN", "errorMsg", "$s.load('missing.wav');", "",
     TREE_VICTIMS},
    {"ErrorInAnimationLoad", SKELETON, "MAIN", "errorMsg", "$s.loadAnimation('walk', 'missing2.anim');", "",
     {SENDER, OWNER, {"Unload", "$s.unloadAnimation('walk')"}, MAIN_CLEAR}},
    // ---- Load events of a model ----
    modelLoad("SubObject", "subObj_Door"),
    modelLoad("SubObjectLoaded", "loaded_Door"),
    modelLoad("Material", "material_paint"),
    modelLoad("Loaded", "loaded"),
    // ---- Triggers and contacts inside a physics step ----
    {"TriggerEnter", TRIGGER, "$s", "enter", "", "", PHYSICS_VICTIMS},
    {"TriggerExit", TRIGGER + "event $s : enter { $b.setPosition(50, 0, 0); } ", "$s", "exit", "", "",
     PHYSICS_VICTIMS},
    {"Contact", LANDING, "$s", "contact", "", "", LANDING_VICTIMS},
    {"LandingDamage", LANDING, "$s", "damage", "", "", LANDING_VICTIMS},
    {"GroundDamage", LANDING, "$g", "damage", "", "", LANDING_VICTIMS},
    // ---- Seats changed by property writes ----
    {"DriverChange", VEHICLE, "$v", "driverChange", "$v.driver = $h;", "", VEHICLE_VICTIMS},
    {"StartDriving", VEHICLE, "$h", "startDriving", "$v.driver = $h;", "", VEHICLE_VICTIMS},
    {"EndDriving", VEHICLE + "$v.driver = $h; ", "$h", "endDriving", "$v.driver = 0;", "", VEHICLE_VICTIMS},
    {"PassengerEnter", VEHICLE, "$v", "passengerEnter", "$h.owner = $v;", "", VEHICLE_VICTIMS},
    {"EnterVehicle", VEHICLE, "$h", "enterVehicle", "$h.owner = $v;", "", VEHICLE_VICTIMS},
    {"PassengerExit", VEHICLE + "$h.owner = $v; ", "$v", "passengerExit", "$h.owner = $o;", "", VEHICLE_VICTIMS},
    {"ExitVehicle", VEHICLE + "$h.owner = $v; ", "$h", "exitVehicle", "$h.owner = $o;", "", VEHICLE_VICTIMS},
    {"PlayerTargetKey", WINDOW_SETUP + "$o = new_physics($w); $s = new_player($o); $w.inputTarget = $s; ", "$s",
     "keyDown_A", "", "2 down A", {SENDER, {"World", "delete($o)"}, WINDOW, MAIN_CLEAR}},
    // ---- Player and session events inside the network's handling ----
    session("ClientConnected", "$c", "connected"),
    session("ClientJoined", "$c", "joined"),
    session("ClientGameStarting", "$c", "game_starting"),
    session("ClientPlayerAdd", "$c", "player_add"),
    session("ClientMessage", "$c", "message"),
    session("ServerPlayerAdd", "$s", "player_add"),
    session("ServerCommand", "$s", "command_greet"),
    session("ServerPlayerRemove", "$s", "player_remove"),
    // ---- Information messages of the window's init, the bloom effect's creation and the network ----
    info("WindowInitStarts", GLSL_WINDOW, "$text == 'initializing OpenGL-window...'", "$w.init();",
         WINDOW_INIT_VICTIMS),
    info("WindowInitDone", GLSL_WINDOW, "$text == '[done]'", "$w.init();", WINDOW_INIT_VICTIMS),
    info("GlslInitialized", GLSL_WINDOW, "$text == 'GLSL initialized'", "$w.init();", WINDOW_INIT_VICTIMS),
    info("BloomStarts", DRAWN_VIEWPORT, "$text == 'initializing bloom...'", "$b = $w.video.new_bloomEffect;",
         {{"Viewport", "delete($v)"}, DEVICE, WINDOW, MAIN_CLEAR}),
    info("BloomDone", DRAWN_VIEWPORT, "$text == '[done]'", "$b = $w.video.new_bloomEffect;",
         {{"Effect", "delete($w.video.child($w.video.count - 1))"}, DEVICE, WINDOW, MAIN_CLEAR}),
    sessionInfo("Hosting", "$text == 'Hosting game at 127.0.0.1:' + $s.port"),
    sessionInfo("Connecting", "$text == 'Connecting to 127.0.0.1:' + $s.port + '...'"),
    sessionInfo("Connected", "$text == 'Connected'"),
    sessionInfo("PlayerEntered", "$text == 'Ann entered the game'"),
    sessionInfo("ChatMessage", "$text == 'hi'"),
    sessionInfo("PlayerLeft", "$text == 'Bob left the game'"),
    // ---- Reports of render items being made or given new data ----
    error("MeshImageInvalid", OBJECTS, IMAGE_INVALID, "$s.loadFromFile('broken.mesh');", MESH_VICTIMS),
    error("MeshImageFormat", OBJECTS, "$text == 'DXT2 texture format is not supported!'",
          "$s.loadFromFile('broken.mesh');", MESH_VICTIMS),
    error("MeshImageMissing", OBJECTS, "$text == 'File \"paint.dds\" not found!'", "$s.loadFromFile('companion.mesh');",
          MESH_VICTIMS),
    error("SkyImage", OBJECTS, "$text == \"Invalid texture file: 'effects/sky/sky.dds'!\"",
          "$k = new_sky($s); $k.generateMesh(4);", EFFECT_VICTIMS, "effects/sky/sky.dds"),
    error("SunImage", OBJECTS, "$text == \"Invalid texture file: 'effects/sky/sun.dds'!\"",
          "$k = new_sun($s); $k.generateMesh(8, 1);", EFFECT_VICTIMS, "effects/sky/sun.dds"),
    error("EmitterImageAtFirstDraw", EMITTER + "$s.texture = 'broken.dds'; ", IMAGE_INVALID, "", EMITTER_VICTIMS),
    error("EmitterImageWrite", EMITTER, IMAGE_INVALID, "MAIN.move(); MAIN.move(); $s.texture = 'broken.dds';",
          EMITTER_VICTIMS),
    error("ControlImage", GUI, IMAGE_INVALID, "$s.image = 'broken.dds';", GUI_ITEM_VICTIMS),
    error("ControlImageChange", GUI + "$s.image = 'dxt2.dds'; ", IMAGE_INVALID, "$s.image = 'broken.dds';",
          GUI_ITEM_VICTIMS),
    error("FontImageMissing", GUI, "$text == 'File \"nofont/normal.dds\" not found!'",
          "$s.setFont('nofont', color(255, 255, 255), 0.02, 0.04);", GUI_ITEM_VICTIMS),
    error("FontFileMissing", GUI, "$text == 'File \"nofont/normal.font\" not found!'",
          "$s.setFont('nofont', color(255, 255, 255), 0.02, 0.04);", GUI_ITEM_VICTIMS),
    error("BulletImage", WEAPON + "$s.bulletTexture = 'broken.dds'; ", IMAGE_INVALID, "$s.shooting = 1;",
          WEAPON_VICTIMS),
    error("BulletTrackImage", WEAPON + "$s.trackTexture = 'broken.dds'; ", IMAGE_INVALID, "$s.shooting = 1;",
          WEAPON_VICTIMS),
    {"Shoot", WEAPON, "$s", "shoot", "$s.shooting = 1;", "", WEAPON_VICTIMS},
    // ---- Reports of members and loads that go on, or make nothing, after them ----
    error("SkeletonGroupsFull", SKELETON + "for ($i = 0; $i < 32; $i++) $s.addGroup('g' + $i, []); ",
          "$text == \"Cannot add group 'extra'! Maximum number of bone-groups (32) exceeded!\"",
          "$s.addGroup('extra', ['Arm']);", {SENDER, {"Object", "delete($o)"}, MAIN_CLEAR}),
    error("ColourMapMissing", MODULES, "$text == 'File \"missing.map\" not found!'", "$s = colormap('missing.map', 2, 2);",
          {OWNER, MAIN_CLEAR}),
    // ---- Events of timers, resting bodies and characters ----
    {"Timeout", MODULES + "$s = timer(0.05); ", "$s", "timeout", "", "", {SENDER, MAIN_CLEAR}},
    {"StopByMember", LANDING, "$s", "stop", "$s.activate(); $s.stop();", "", LANDING_VICTIMS},
    {"StopByMassWrite", LANDING, "$s", "stop", "$s.activate(); $s.mass = 0;", "", LANDING_VICTIMS},
    {"StopAtRest", LANDING, "$s", "stop", "", "", LANDING_VICTIMS, 100},
    {"StatusChange", VEHICLE, "$h", "statusChange", "$h.status = 1;", "", VEHICLE_VICTIMS},
    // ---- A model whose material breaks its mesh's ranges: the load refuses the mesh ----
    error("ModelRanges", OBJECTS, "$text == 'Invalid model data in \"ranges.mesh\"'", "$s.loadFromFile('ranges.mesh');",
          MESH_VICTIMS),
    // ---- A companion script that the text ends inside: read whole before the object keeps it ----
    [] {
        EventPath path = error("CompanionLeftOpen", OBJECTS, "", "$s.loadFromFile('plain.mesh');", MESH_VICTIMS);
        path.files = {{"plain.script", "$q = 1; while (1) $q = "}};
        return path;
    }(),
    // ---- The network's reports and events of datagrams that a peer of another making sends ----
    fromServer("UnknownPacket", "MAIN", "errorMsg", "$text == 'Unknown packet received: 99'", welcomeAnd({{99}})),
    fromServer("ClosedByServer", "MAIN", "errorMsg", "$text == 'Connection to 127.0.0.1:PEER closed by the server'",
               welcomeAnd({playerLeft(7)})),
    fromServer("Disconnected", "$c", "disconnected", "", welcomeAnd({playerLeft(7)})),
    fromServer("Rejected", "$c", "rejected", "",
               {datagram<80>([](std::span<uint8_t> out) { return buildReject(out, "Server full"); })}),
    fromServer("PlayerLimit", "MAIN", "errorMsg", "$text == 'Player limit of 127 reached: further players are ignored'",
               joinsPastTheLimit()),
    fromServer("JoinedPlayer", "$c", "player_joined", "", welcomeAnd({playerJoined(8)})),
    fromServer("LeftPlayer", "$c", "player_left", "", welcomeAnd({playerJoined(8), playerLeft(8)})),
    fromServer("WorldInitLeftOpen", "MAIN", "errorMsg", "", {welcomeAnn("$q = 1; while (1) $q = ")}),
    fromServer("PerformLeftOpen", "MAIN", "errorMsg", "",
               welcomeAnd({datagram<64>([](std::span<uint8_t> out) { return buildPerform(out, "while (1) $q = \""); })})),
    silentPlayer("PlayerSilent", "MAIN", "errorMsg", "$text == 'player \"Bob\": ping timeout'"),
    silentPlayer("SilentPlayerRemove", "$s", "player_remove", ""),
    [] {
        EventPath path{"WelcomeTooLong", SERVER + "$t = ''; for ($i = 0; $i < 110; $i++) $t = $t + 'wwwwwwwwww'; "
                                "$s.worldInit = '$world = \"' + $t + '\";'; ",
                       "MAIN", "errorMsg", "$s.start();" + AWAIT, "", PEER_SERVER_VICTIMS};
        path.peer = {PeerRole::Client};
        return path;
    }(),
    error("TextItemFont", GUI, "$text == \"Invalid texture file: 'fonts/verdana/normal.dds'!\"", "$s.text = 'hi';",
          GUI_ITEM_VICTIMS, "fonts/verdana/normal.dds"),
    // ---- Teardown: what a deletion reports once the deleted object is gone ----
    replayWrite("ReplayWriteOnDelete", "delete($c);"),
    replayWrite("ReplayWriteOnOwnerDelete", "delete($o);"),
    replayWrite("ReplayWriteOnClear", "MAIN.clear();"),
    replayWrite("ReplayWriteOnWindowDelete", "delete($w);"),
    clientTeardown("ClientDeletePlayerRemove", "$c", "player_remove", "", "delete($c);"),
    clientTeardown("ClientOwnerDeletePlayerRemove", "$c", "player_remove", "", "delete($o);"),
    clientTeardown("ClientClearPlayerRemove", "$c", "player_remove", "", "MAIN.clear();"),
    clientTeardown("ClientDeleteGameDestructor", "MAIN", "errorMsg", MESH_GONE, "delete($c);"),
    clientTeardown("ClientOwnerDeleteGameDestructor", "MAIN", "errorMsg", MESH_GONE, "delete($o);"),
    clientTeardown("ClientClearGameDestructor", "MAIN", "errorMsg", MESH_GONE, "MAIN.clear();"),
    clientTeardown("ClientLeaveGameDestructor", "MAIN", "errorMsg", MESH_GONE, "$c.leave();"),
    serverTeardown("ServerDeletePlayerRemove", "delete($s);"),
    serverTeardown("ServerOwnerDeletePlayerRemove", "delete($o);"),
    serverTeardown("ServerClearPlayerRemove", "MAIN.clear();"),
};

// Each case listens on a port of its own, so that the cases can run side by side.
constexpr int32_t FIRST_PORT = 47600;

std::string withPort(std::string script, int32_t port) {
    const std::string mark = "PORT";
    if (const size_t at = script.find(mark); at != std::string::npos) script.replace(at, mark.size(), std::to_string(port));
    return script;
}

// The peer plan and engine server port of each case that has a peer, by the case's name.
std::map<std::string, std::pair<PeerPlan, int32_t>>& peerPlans() {
    static std::map<std::string, std::pair<PeerPlan, int32_t>> plans;
    return plans;
}

std::vector<HeldCase> allCases() {
    std::vector<HeldCase> cases;
    for (const EventPath& path : PATHS) {
        for (const Victim& victim : path.victims) {
            HeldCase c;
            c.name = std::string(path.name) + victim.label;
            const std::string body = "{ print('fired'); $fired = 1; " + std::string(victim.code) + "; }";
            const std::string handler = path.when.empty() ? " " + body : " ($text) { if (" + path.when + ") " + body + " }";
            const int32_t port = FIRST_PORT + int32_t(cases.size());
            c.script = "$fired = 0; " + withPort(path.setup, port) + "event " + path.sender + " : " + path.event +
                       handler + " " + path.trigger;
            c.input = path.input;
            c.files = path.files;
            c.printed = "fired";
            c.frames = path.frames;
            c.limit = path.limit;
            c.printedOnce = path.once;
            if (path.peer.role != PeerRole::None) peerPlans()[c.name] = {path.peer, port};
            cases.push_back(c);
        }
    }
    return cases;
}

// The test's peer, pumped on a thread of its own while the engine runs.
class PeerRun {
public:
    PeerRun(const PeerPlan& plan, int32_t enginePort)
        : m_plan(plan), m_enginePort(uint16_t(enginePort)), m_thread([this] { loop(); }) {}
    ~PeerRun() {
        m_stop = true;
        m_thread.join();
    }
    PeerRun(const PeerRun&) = delete;
    PeerRun& operator=(const PeerRun&) = delete;
    uint16_t port() const { return m_peer.port(); }

private:
    void loop() {
        bool answered = false;
        while (!m_stop) {
            if (m_plan.role == PeerRole::Client && !answered) {
                std::array<uint8_t, 33> join{};
                m_peer.sendTo(m_enginePort, {join.begin(), join.begin() + std::ptrdiff_t(buildJoin(join, "Bob"))});
            }
            // A joined client reads (and acknowledges) nothing more: it falls silent.
            if (!(m_plan.role == PeerRole::Client && answered)) m_peer.pump(1);
            // A client is answered by its welcome, which it acknowledged as it read it, or by a refusal.
            const bool heard = m_plan.role == PeerRole::Client
                                   ? !m_peer.welcomes().empty() || m_peer.count(PACKET_REJECT) > 0
                                   : !m_peer.datagrams.empty();
            if (!answered && heard) {
                answered = true;
                for (const std::vector<uint8_t>& reply : m_plan.replies) m_peer.sendTo(m_peer.senders.front().port, reply);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    const PeerPlan m_plan;
    const uint16_t m_enginePort;
    mvTestPeer m_peer;
    std::atomic<bool> m_stop = false;
    std::thread m_thread;
};

std::string withPeer(std::string script, uint16_t port) {
    const std::string mark = "PEER";
    for (size_t at = script.find(mark); at != std::string::npos; at = script.find(mark, at))
        script.replace(at, mark.size(), std::to_string(port));
    return script;
}

using HandlerDeletes = HeldObjects;
TEST_P(HandlerDeletes, RunGoesOn) {
    HeldCase c = GetParam();
    const auto plan = peerPlans().find(c.name);
    if (plan == peerPlans().end()) return runCase(c);
    PeerRun peer(plan->second.first, plan->second.second);
    c.script = withPeer(c.script, peer.port());
    runCase(c);
}

INSTANTIATE_TEST_SUITE_P(Cases, HandlerDeletes, ::testing::ValuesIn(allCases()), heldCaseName);

} // namespace
