// The program's life: start-up and the start script's name, the predefined constants, the exit
// codes, and the order of the shutdown.
#include <csignal>
#include <filesystem>
#include <fstream>
#include <new>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "core/mvFileIndex.h"
#include "engine/mvMain.h"
#include "engine/mvProgram.h"
#include "engine/mvScripting.h"
#include "platform/mvMessageQueue.h"
#include "platform/mvSystem.h"
#include "script/mvBuiltins.h"
#include "script/mvConstants.h"
#include "script/mvValueFactory.h"

namespace {

// What happened, in order: printed texts and the destroy calls of recording modules.
std::vector<std::string> events;

// Installed as the script output hook, so script prints land in the same list as the modules'
// destroy entries, and one comparison checks the order of both.
void recordPrint(const std::string& text) { events.push_back(text); }

// An initResult of false makes the start-up fail at this module, while its destroy entry still
// shows whether the tree was taken down.
class RecordingModule : public mvModule {
public:
    RecordingModule(mvModule* owner, std::string name, bool initResult = true)
        : mvModule(owner), name(std::move(name)), initResult(initResult) {}
    bool init() override { return initResult; }
    void destroy() override {
        // The state is asked before the base class destroys the module; afterwards it would
        // already read as destroyed and no entry would be written. The check also keeps a repeated
        // destroy from adding a second entry.
        if (!isDestroyed()) events.push_back(name + " destroyed");
        mvModule::destroy();
    }

private:
    std::string name;
    bool initResult;
};

// Counts the update before throwing, so updates tells how many frames reached the module although
// none of its updates returns.
class ThrowingModule : public mvModule {
public:
    using mvModule::mvModule;
    bool update(float) override {
        ++updates;
        throw std::runtime_error("engine failure");
    }
    int updates = 0;
};

// A clock that never moves: steps come from the fixed step or clamp to the minimum.
class StillClock : public mvFrameClock {
public:
    void start() override {}
    double lap() override { return 0; }
    double peek() override { return 0; }
    void stop() override {}
    void sleep(int32_t) override {}
};

// Runs the program in a scratch directory that holds the given script files.
class ProgramTest : public ::testing::Test {
protected:
    // The process id and the test's name in the path keep test processes that run side by side out
    // of each other's files. The working directory changes because the scripts are named by
    // relative paths.
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() /
              ("mvprogram-" + std::to_string(getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir);
        previous = std::filesystem::current_path();
        std::filesystem::current_path(dir);
        resetFileIndex();
        events.clear();
        setScriptOutputHook(recordPrint);
        // Errors without a handler then go to standard error, not to a dialog.
        setHeadless(true);
    }
    // The program goes first, while the hook, headless mode and scratch directory still stand,
    // because ending it can run scripts that print. The working directory is restored before the
    // scratch directory is removed.
    void TearDown() override {
        program.reset();
        setHeadless(false);
        setScriptOutputHook(nullptr);
        std::filesystem::current_path(previous);
        std::filesystem::remove_all(dir);
        resetFileIndex();
    }
    // The temporary stream is closed at the end of the statement, so the whole text is on disk
    // before the program reads it. An existing file is replaced, which lets a loop reuse one name.
    void write(const std::string& name, const std::string& text) { std::ofstream(dir / name) << text; }
    // Only constructs the program; the test calls init() itself and can attach modules or register
    // builtins in between. On a second call the new program is constructed before the assignment
    // destroys the old one, so the two overlap briefly unless the test resets program first.
    mvProgram& start(std::vector<const char*> args = {}) {
        argv = {"mvengine"};
        argv.insert(argv.end(), args.begin(), args.end());
        program = std::make_unique<mvProgram>(static_cast<int>(argv.size()), argv.data());
        return *program;
    }

    std::filesystem::path dir;
    // The working directory belongs to the whole process, so it has to be put back for the tests
    // that follow.
    std::filesystem::path previous;
    // A member rather than a local because the program receives a pointer into it; it must not be
    // changed while a program may still read its arguments.
    std::vector<const char*> argv;
    std::unique_ptr<mvProgram> program;
};

} // namespace

// The word after the first "-i" is taken as it stands, so "-i -i x" yields "-i". An "-i" in last
// place has no word after it and leaves the default, the match is case-sensitive, and an argument
// count of zero must work too.
TEST(StartScript, NameFollowsTheFirstDashIAmongAllButTheLast) {
    struct Case {
        std::vector<const char*> argv;
        const char* name;
    } cases[] = {
        {{"mvengine"}, "init.script"},
        {{"mvengine", "-i", "start.script"}, "start.script"},
        {{"mvengine", "-i"}, "init.script"},
        {{"mvengine", "-i", "a.script", "-i", "b.script"}, "a.script"},
        {{"mvengine", "-i", "-i", "x"}, "-i"},
        {{"mvengine", "-I", "x"}, "init.script"},
        {{"-i", "first"}, "first"}, // the program path is examined like the others
        {{}, "init.script"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.name, mvScripting::startScriptName(static_cast<int>(c.argv.size()),
                                                       c.argv.data()));
}

TEST_F(ProgramTest, DefinesEveryPredefinedConstant) {
    // The colours hold red in the top byte, then blue, then green, with 255 in the lowest: BLUE is
    // 0x00FF00FF or 16711935, and LIME is 0x0000FFFF or 65535. Values with the top bit set come
    // out negative as int32_t, as RED does. Numbers repeat between groups, so only the name
    // identifies a constant.
    const std::pair<const char*, int32_t> expected[] = {
    {"OPENGL", 1}, {"X", 1}, {"Y", 2}, {"Z", 4}, {"NONE", 0}, {"BOX", 1}, {"SPHERE", 2},
    {"MESH", 3}, {"GLSL", 1}, {"CG", 2}, {"BLACK", 255}, {"WHITE", -1}, {"MAROON", -2147483393},
    {"GREEN", 33023}, {"NAVY", 8388863}, {"OLIVE", -2147450625}, {"PURPLE", -2139094785},
    {"TEAL", 8421631}, {"RED", -16776961}, {"LIME", 65535}, {"BLUE", 16711935},
    {"YELLOW", -16711681}, {"FUCHSIA", -65281}, {"AQUA", 16777215}, {"GRAY", -2139062017},
    {"SILVER", -1061109505}, {"BROWN", -2147467009}, {"ORANGE", -16744193}, {"POSITION", 16777216},
    {"NORMAL", 33554432}, {"TEXCOORD0", 256}, {"TEXCOORD1", 512}, {"TEXCOORD2", 1024},
    {"TEXCOORD3", 2048}, {"TEXCOORD4", 4096}, {"TEXCOORD5", 8192}, {"TEXCOORD6", 16384},
    {"TEXCOORD7", 32768}, {"TANGENT", 65536}, {"POINTSIZE", 131072}, {"WEIGHTx0", 0},
    {"WEIGHTx1", 1}, {"WEIGHTx2", 2}, {"WEIGHTx3", 3}, {"WEIGHTx4", 4}, {"WEIGHTx5", 5},
    {"WEIGHTx6", 6}, {"WEIGHTx7", 7}, {"WEIGHTx8", 8}, {"INDEXx0", 0}, {"INDEXx1", 16},
    {"INDEXx2", 32}, {"INDEXx3", 48}, {"INDEXx4", 64}, {"TEXTURE0", 1}, {"TEXTURE1", 2},
    {"TEXTURE2", 4}, {"TEXTURE3", 8}, {"TEXTURE4", 16}, {"TEXTURE5", 32}, {"TEXTURE6", 64},
    {"TEXTURE7", 128}, {"BONEx0", 0}, {"BONEx2", 2}, {"BONEx4", 4}, {"BONEx8", 8}, {"BONEx12", 12},
    {"BONEx16", 16}, {"BONEx20", 20}, {"BONEx24", 24}, {"BONEx28", 28}, {"BONEx32", 32},
    {"BONEx40", 40}, {"BONEx48", 48}, {"BONEx56", 56}, {"BONEx64", 64}, {"BONEx80", 80},
    {"BONEx96", 96}, {"BONEx128", 128}, {"BONEx160", 160}, {"BONEx192", 192}, {"BONEx255", 255},
    {"MATRIX", 256}, {"EYEPOS", 512}, {"SHADER_TIMER", 1024}, {"SELECT_RANDOM0", 65536},
    {"SELECT_RANDOM1", 131072}, {"START_BEGINNING", 262144}, {"ADDITIVE_BLEND", 65536},
    {"DONT_LOOP", 131072}, {"HUMAN_STAND", 1}, {"HUMAN_ACCELERATE", 2}, {"HUMAN_WALK", 3},
    {"HUMAN_RUN", 4}, {"HUMAN_BEGIN_STANDING_JUMP", 5}, {"HUMAN_BEGIN_FORWARD_JUMP", 6},
    {"HUMAN_BEGIN_MOVING_JUMP", 7}, {"HUMAN_STANDING_JUMP", 8}, {"HUMAN_FORWARD_JUMP", 9},
    {"HUMAN_MOVING_JUMP", 10}, {"HUMAN_END_STANDING_JUMP", 11}, {"HUMAN_END_FORWARD_JUMP", 12},
    {"HUMAN_END_MOVING_JUMP", 13}, {"HUMAN_EYES_OPEN", 14}, {"HUMAN_EYES_CLOSED", 15},
    {"HUMAN_WALK_LEFT", 16}, {"HUMAN_WALK_RIGHT", 17}, {"HUMAN_FALLDOWN", 18},
    {"HUMAN_RAISEUP", 19}, {"TRACK_WALKSPEED", 1}, {"STATUS_NORMAL", 2}, {"STATUS_HAPPY", 4},
    {"STATUS_ANGRY", 8}, {"CAR_STEER", 1}, {"CAR_BRAKE", 2}, {"CAR_ACCELERATE", 4},
    {"CAR_HANDBRAKE", 8}, {"AIRPLANE_STEER", 1}, {"AIRPLANE_BRAKE", 2}, {"BLEND_ALPHA", 1},
    {"BLEND_ADDITIVE", 2}, {"BLEND_ADDITIVE_ALPHA", 4}, {"DAMAGE_BULLET", 1},
    {"DAMAGE_COLLISION", 2}, {"BORDER_TOP", 1}, {"BORDER_BOTTOM", 2}, {"BORDER_LEFT", 4},
    {"BORDER_RIGHT", 8}, {"ALIGN_TOP", 1}, {"ALIGN_MIDDLE", 2}, {"ALIGN_BOTTOM", 4},
    {"ALIGN_LEFT", 8}, {"ALIGN_CENTER", 16}, {"ALIGN_RIGHT", 32}, {"PHYSIC_NONE", 0},
    {"PHYSIC_DEFAULT", 1}, {"PHYSIC_WATER", 2},
    };
    write("init.script", "");
    ASSERT_TRUE(start().init());
    for (const auto& [name, value] : expected) {
        mvVariant* constant = findConstant(name);
        // Stops the test on a missing name, since the next checks dereference the pointer.
        ASSERT_NE(nullptr, constant) << name;
        EXPECT_EQ(VT_INT, constant->typeId()) << name;
        EXPECT_EQ(value, constant->toInt()) << name;
    }
    mvVariant* globals = findConstant("GLOBALS");
    ASSERT_NE(nullptr, globals);
    EXPECT_EQ(VT_ARRAY, globals->typeId());
    // Scripts store elements in GLOBALS, so unlike a true constant it must stay writable.
    EXPECT_FALSE(globals->isConstant());
    mvVariant* main = findConstant("MAIN");
    ASSERT_NE(nullptr, main);
    EXPECT_EQ(VT_OBJECT, main->typeId());
    // An object variant converts to its handle, which ties MAIN to this program's root rather than
    // to just any object.
    EXPECT_EQ(program->getRoot()->handle(), main->toInt());
    // 137 names above, GLOBALS and MAIN; the language's own constants come on top.
    for (const char* name : {"true", "endl", "MVSCRIPT_VERSION", "MVSCRIPT_BLOCKCOUNT"})
        EXPECT_NE(nullptr, findConstant(name)) << name;
}

TEST_F(ProgramTest, SharedGlobalsAndColoursReachScripts) {
    write("init.script", "GLOBALS['n'] = 7; load('b.script');");
    // Run from init.script by load(), this script reads the 7 stored there. The comparison with
    // BLUE also shows that color() with three arguments sets the lowest byte to 255.
    write("b.script", "print(GLOBALS['n']); print(BLUE == color(0, 0, 255)); print(WHITE);");
    ASSERT_TRUE(start().init());
    EXPECT_EQ((std::vector<std::string>{"7", "true", "-1"}), events);
}

TEST_F(ProgramTest, FailedInitTearsTheTreeDownWithoutAFrame) {
    write("init.script", "print('start script');");
    mvProgram& p = start();
    // Attached before init(), so the start-up meets it. The events show that the start script has
    // already run by the time this module's failure ends the start-up.
    auto* failing = new RecordingModule(p.getScripting(), "failing", false);
    failing->attachToOwner();
    EXPECT_FALSE(p.init());
    // Both checks come while the program object still exists: the failed init() itself must clear
    // the root and the global instance, not the later destructor.
    EXPECT_EQ(nullptr, p.getRoot());
    EXPECT_EQ(nullptr, mvMain::instance());
    EXPECT_EQ((std::vector<std::string>{"start script", "failing destroyed"}), events);
}

// Stands in for a builtin whose allocation fails. It never returns, so it needs no return value.
static mvVariant* throwBadAlloc(mvBlock*, const mvArgList&) { throw std::bad_alloc(); }

TEST_F(ProgramTest, OutOfMemoryInTheStartScriptFailsTheStartUp) {
    write("init.script", "print('before'); exhaust(); print('after');");
    mvProgram& p = start();
    // Registered before init(), because init() runs the start script that calls exhaust().
    registerBuiltin("exhaust", throwBadAlloc, 0, {0, 0, mvResultKind::Nothing, "Throws bad_alloc."});
    testing::internal::CaptureStderr();
    EXPECT_FALSE(p.init());
    const std::string shown = testing::internal::GetCapturedStderr();
    EXPECT_NE(std::string::npos, shown.find("Error: Out of memory: the system refuses more, and the run ends"))
        << shown;
    // The text "after" is missing because the exception leaves the script at the call and no later
    // statement runs.
    EXPECT_EQ((std::vector<std::string>{"before"}), events);
}

TEST_F(ProgramTest, StartScriptThatDoesNotParseFailsWithoutRunning) {
    // The unclosed parenthesis stands on the third line, inside a function that is never called.
    // The valid print on the first line must stay silent too, since the file has to parse as a
    // whole before anything in it runs.
    write("init.script", "print('never');\nfunction f() {\n    $a = (1;\n}\n");
    mvProgram& p = start();
    testing::internal::CaptureStderr();
    EXPECT_FALSE(p.init());
    const std::string shown = testing::internal::GetCapturedStderr();
    EXPECT_NE(std::string::npos, shown.find("Error: Scripting error in \"init.script\" at line 3"))
        << shown;
    EXPECT_TRUE(events.empty());
}

TEST_F(ProgramTest, ExitCodes) {
    write("init.script", "");
    StillClock clock;
    {
        mvProgram& p = start();
        ASSERT_TRUE(p.init());
        // The first number limits the frames, so this run ends by itself after four.
        EXPECT_EQ(mvProgram::EXIT_OK, p.run(clock, {4, std::nullopt}));
    }
    {
        mvProgram& p = start();
        ASSERT_TRUE(p.init());
        auto* throwing = new ThrowingModule(p.getRoot());
        throwing->attachToOwner();
        // The extra reference keeps the module readable after run() has shut the tree down;
        // without it the checks below would touch a freed object. The release() further down gives
        // it back.
        throwing->addRef();
        // The exception ends the run after its frame, in order.
        EXPECT_EQ(mvProgram::EXIT_UPDATE_FAILED, p.run(clock, {100, std::nullopt}));
        // One update out of a hundred allowed frames shows that the exception, not the limit,
        // ended the run.
        EXPECT_EQ(1, throwing->updates);
        EXPECT_TRUE(throwing->isDestroyed());
        throwing->release();
    }
}

TEST_F(ProgramTest, ShutdownRunsScriptDestructorsThenDestroysTheTreeFromTheLastChild) {
    write("init.script", "load('a.script', 'b.script');");
    write("a.script", "destructor { print('a destructor'); }");
    write("b.script", "destructor { print('b destructor'); }");
    mvProgram& p = start();
    ASSERT_TRUE(p.init());
    for (const char* name : {"first", "second"}) {
        auto* module = new RecordingModule(p.getRoot(), name);
        // From here the tree owns the module, so the test neither keeps nor releases the pointer.
        module->attachToOwner();
    }
    StillClock clock;
    // run() does the shutdown before it returns, so the events are complete without a separate
    // call. Destructor blocks run in load order, a before b, while the modules go in the reverse
    // of their attach order.
    EXPECT_EQ(mvProgram::EXIT_OK, p.run(clock, {1, std::nullopt}));
    EXPECT_EQ((std::vector<std::string>{"a destructor", "b destructor", "second destroyed",
                                        "first destroyed"}),
              events);
}

TEST_F(ProgramTest, LeakReportGoesToStandardErrorOnceTheRootIsGone) {
    write("init.script", "");
    mvProgram& p = start();
    ASSERT_TRUE(p.init());
    // Made after init() and held across the shutdown, so it is still alive when the variants are
    // counted.
    mvVariant* leaked = makeVInt(1);
    testing::internal::CaptureStderr();
    p.shutdown();
    std::string report = testing::internal::GetCapturedStderr();
    // Released only after the report is captured, or there would be nothing to count; left
    // unreleased, it would remain in the counts of later tests.
    leaked->release();
    EXPECT_NE(std::string::npos, report.find("Possible memoryleak detected.\nVariant count 1"))
        << report;
}

TEST_F(ProgramTest, MacrosInGlobalsThatReadGlobalsAreFreedAtShutdown) {
    // Each macro is stored in GLOBALS and reads GLOBALS, a circle that must not keep the values
    // alive. In the second script the two macros name each other, so evaluating either would never
    // end; the script only stores them and prints a plain text.
    const char* scripts[] = {
        "GLOBALS['speed'] = 5; GLOBALS['label'] = macro(\"'speed ' + GLOBALS['speed']\"); "
        "print(GLOBALS['label']);",
        "GLOBALS['a'] = macro(\"GLOBALS['b']\"); GLOBALS['b'] = macro(\"GLOBALS['a']\"); print('two');",
    };
    for (const char* script : scripts) {
        write("init.script", script);
        mvProgram& p = start();
        ASSERT_TRUE(p.init());
        testing::internal::CaptureStderr();
        p.shutdown();
        const std::string report = testing::internal::GetCapturedStderr();
        EXPECT_EQ(report.find("Possible memoryleak detected"), std::string::npos) << script << "\n" << report;
        // Ends the old program before the next start() constructs one. The events are not cleared
        // between passes, so the final check sees the output of both scripts.
        program.reset();
    }
    EXPECT_EQ(events, (std::vector<std::string>{"speed 5", "two"}));
}

// SIGTERM (SIGINT alike) halts whatever script runs, wakes a sleep and ends the run with the
// normal shutdown, destructor blocks included. The scripts send the signal themselves.
TEST_F(ProgramTest, SignalInterruptsRunningScriptsAndShutsDownNormally) {
    // Must come before any script raises the signal, since the default action of SIGTERM would end
    // the test process.
    installQuitSignalHandlers();
    const mvBuiltinFn raiseSigterm = [](mvBlock*, const mvArgList&) -> mvVariant* {
        // raise() returns only after the handler has run, so the request is already pending when
        // the script goes on to its endless loop.
        std::raise(SIGTERM);
        return nullptr;
    };
    // A loaded script's destructor block runs at the shutdown.
    write("init.script", "load('a.script');");
    // The loop has to finish after the interruption: "destructor 3" appears only if scripts run
    // normally again by the shutdown. A request still in force would cut the block short.
    const std::string destructor =
        "destructor { for ($i = 0; $i < 3; $i++) {} print('destructor ' + $i); }";
    const char* scripts[] = {
        "print('start'); raise_sigterm(); while (1) {} print('after');",
        "function spin() { raise_sigterm(); for ($j = 0; 1; $j++) {} } print('start'); spin();",
        "print('start'); raise_sigterm(); while (1) { sleep(100000000); }",
        "$a = [1, 2]; print('start'); foreach ($a) { raise_sigterm(); while (1) { $_++; } }",
        // In a frame: a timer's handler.
        "$t = timer(0); print('start'); event $t : timeout { raise_sigterm(); while (true) {} }",
    };
    for (const char* script : scripts) {
        events.clear();
        write("a.script", destructor + " " + script);
        mvProgram& p = start();
        registerBuiltin("raise_sigterm", raiseSigterm, 0, {0, 0, mvResultKind::Nothing, "Raises SIGTERM."});  // the shutdown clears the table
        // In the first four scripts the signal arrives during the start-up, yet init() still
        // succeeds; the run then ends with the normal exit code instead of a start-up failure.
        ASSERT_TRUE(p.init());
        StillClock clock;
        // A frame limit of 0 does not stop the run, so only the signal ends it.
        EXPECT_EQ(mvProgram::EXIT_OK, p.run(clock, {0, std::nullopt})) << script;
        EXPECT_EQ((std::vector<std::string>{"start", "destructor 3"}), events) << script;
        // The request must be gone by now, or it would halt the scripts of the next pass as they
        // start.
        EXPECT_FALSE(interruptRequested());
        // Keeps messages left from this run out of the next pass.
        clearMessages();
    }
}

// A signal ends the frame's walk of the root's modules at the next one: a crowd of timers whose
// tenth "timeout" handler raises it fires no more (before, every timer of the frame still fired
// and was deleted, and a storm of them held the run up long after the signal).
TEST_F(ProgramTest, ASignalEndsTheFramesWalkOfItsTimers) {
    installQuitSignalHandlers();
    const mvBuiltinFn raiseSigterm = [](mvBlock*, const mvArgList&) -> mvVariant* {
        std::raise(SIGTERM);
        return nullptr;
    };
    // With an interval of 0 all hundred timers are due in the first frame, and the tenth handler
    // raises the signal. In the storm each handler spawns before it checks the count, so ten new
    // timers have joined by then and must not fire either.
    const char* crowds[] = {
        "$fired = 0; for ($i = 0; $i < 100; $i++) { $t = timer(0); "
        "event $t : timeout () { $fired++; if ($fired == 10) { raise_sigterm(); } } }",
        // Each timer makes another as it fires: a storm.
        "$fired = 0; function spawn() { $t = timer(0); event $t : timeout () { $fired++; spawn(); "
        "if ($fired == 10) { raise_sigterm(); } } } for ($i = 0; $i < 100; $i++) { spawn(); }",
    };
    write("init.script", "load('a.script');");
    for (const char* crowd : crowds) {
        events.clear();
        // The destructor block prints the count at the shutdown, after the walk has ended, so a
        // timer that fired after the signal would push it above 10.
        write("a.script", std::string("destructor { print('fired ' + $fired); } ") + crowd);
        mvProgram& p = start();
        registerBuiltin("raise_sigterm", raiseSigterm, 0, {0, 0, mvResultKind::Nothing, "Raises SIGTERM."});
        ASSERT_TRUE(p.init());
        StillClock clock;
        EXPECT_EQ(mvProgram::EXIT_OK, p.run(clock, {0, std::nullopt})) << crowd;
        EXPECT_EQ((std::vector<std::string>{"fired 10"}), events) << crowd;
        clearMessages();
    }
}
