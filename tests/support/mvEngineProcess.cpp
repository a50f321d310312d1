// Engine runs as processes of their own.
#include "support/mvEngineProcess.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "support/mvTempDirectory.h"

std::string gameClientLines(const std::string& serverScript, const std::string& variable,
                            bool record) {
    return "$client = new_client();\n$client.address = '127.0.0.1:' + script('" + serverScript +
           "')." + variable + ".port;\n$client.name = 'Ann';\n" +
           (record ? "$client.enableReplay('game.replay', false);\n" : "") +
           "event $client : message ($from, $text, $scope) { if ($text == 'done') { quit(); } }\n"
           "$client.join();\n";
}

std::string runEngineHeadless(const std::string& start) {
    // The quotes keep an engine path with spaces as one word for the shell.
    std::string command = "'";
    command += std::getenv("MV_ENGINE");
    command += "' --headless --frames 2000 --step 0.05 -i ";
    command += start;
    command += " >stdout.txt 2>stderr.txt";
    // This blocks until the run ends; 2000 frames of 0.05 s are at most 100 s of game time.
    const int status = std::system(command.c_str());
    std::string output = readBytes("stdout.txt");
    // The number appended is the raw wait status, not the exit code: a run that exits with 1 shows
    // as 256.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        output += "exit status " + std::to_string(status) + "\n";
    return output;
}

mvInterruptedEngine interruptEngineWhenBusy(const std::vector<std::string>& args,
                                            const std::string& marker, int signal) {
    mvInterruptedEngine run;
    // A marker left by an earlier run must not count: the child empties the file only once it
    // runs.
    std::remove("stdout.txt");
    std::remove("stderr.txt");
    const pid_t pid = fork();
    if (pid == 0) {
        // The files are opened in the child, so the test's own output streams stay as they are.
        if (!freopen("stdout.txt", "w", stdout) || !freopen("stderr.txt", "w", stderr)) _exit(127);
        std::vector<char*> argv{const_cast<char*>("mvengine")};
        for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        execv(std::getenv("MV_ENGINE"), argv.data());
        // Reached only when execv fails. _exit keeps the child from running the test program's
        // exit handlers or flushing its copied buffers.
        _exit(127);
    }
    if (pid < 0) return run;
    // Polls every 50 ms, for two minutes at most. The signal is sent even if the marker never
    // shows, and busy then stays false.
    for (int i = 0; i < 2400 && !run.busy; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        run.busy = readBytes("stdout.txt").find(marker) != std::string::npos;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    kill(pid, signal);
    for (int i = 0; i < 1200 && !run.ended; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        // With WNOHANG, waitpid returns 0 while the child still runs and its pid once it has ended
        // and status is filled.
        run.ended = waitpid(pid, &run.status, WNOHANG) == pid;
    }
    if (!run.ended) {
        kill(pid, SIGKILL);
        // The killed child is still reaped, so no zombie remains; ended stays false, which tells
        // this case from a normal end.
        waitpid(pid, &run.status, 0);
    }
    return run;
}
