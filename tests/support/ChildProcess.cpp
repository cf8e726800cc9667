/*
 * Runs helper programs for tests, and a private JACK server built on them. ChildProcess spawns a
 * program with posix_spawnp, with extra environment entries replacing inherited ones of the same
 * name. Its standard output goes to /dev/null and its standard error to a file. running reaps the
 * child without blocking, and stop escalates from SIGTERM to SIGKILL. DummyJackServer starts jackd
 * on the dummy driver under a name derived from this process's id, points JACK_DEFAULT_SERVER at
 * it, and uses holdsWithin to wait until a probe client connects.
 */
#include "ChildProcess.h"

#include <jack/jack.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <thread>

// This is the test's own environment, copied into the child except where overridden.
extern char** environ;

using namespace std::chrono_literals;

bool holdsWithin (const std::function<bool()>& condition, std::chrono::milliseconds within)
{
    // The condition is checked once more after the deadline, so a condition that became true
    // during the last sleep still counts. A zero time means exactly one check.
    for (const auto end = std::chrono::steady_clock::now() + within; std::chrono::steady_clock::now() < end;)
    {
        if (condition())
            return true;

        std::this_thread::sleep_for (50ms);
    }

    return condition();
}

ChildProcess::ChildProcess (const std::vector<std::string>& arguments,
                            const std::vector<std::string>& extraEnvironment,
                            const std::filesystem::path& errorFile)
{
    std::vector<std::string> environment (extraEnvironment);

    for (auto** entry = environ; *entry != nullptr; ++entry)
    {
        const std::string variable (*entry);
        // The name keeps its '=', so FOO= does not match an entry such as FOOBAR=. An entry
        // without '=' gives npos + 1 = 0 and an empty name, which any extra entry matches.
        const auto name = variable.substr (0, variable.find ('=') + 1);
        const auto overridden =
            std::any_of (extraEnvironment.begin(),
                         extraEnvironment.end(),
                         [&] (const std::string& extra) { return extra.rfind (name, 0) == 0; });

        if (!overridden)
            environment.push_back (variable);
    }

    // The pointers borrow from arguments and environment, which outlive the spawn call. Both
    // arrays end in nullptr, as the exec family requires.
    std::vector<char*> argv, envp;

    for (const auto& argument : arguments)
        argv.push_back (const_cast<char*> (argument.c_str()));

    for (const auto& variable : environment)
        envp.push_back (const_cast<char*> (variable.c_str()));

    argv.push_back (nullptr);
    envp.push_back (nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    // These actions run in the child. Descriptor 1 is opened on /dev/null, and descriptor 2 on the
    // error file, created or truncated.
    posix_spawn_file_actions_addopen (&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen (&actions, 2, errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);

    // posix_spawnp searches PATH for argv[0]. On failure, pid -1 marks the process as never
    // started, so started() is false and stop() does nothing.
    if (posix_spawnp (&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
        pid = -1;

    posix_spawn_file_actions_destroy (&actions);
}

ChildProcess::~ChildProcess()
{
    stop();
}

bool ChildProcess::running()
{
    if (pid <= 0)
        return false;

    // With WNOHANG, waitpid returns the pid only once the child has exited, and that reaps it.
    // Forgetting the pid then keeps later calls from signalling or waiting on it.
    if (waitpid (pid, nullptr, WNOHANG) == pid)
        pid = -1;

    return pid > 0;
}

void ChildProcess::stop (std::chrono::milliseconds grace)
{
    if (!running())
        return;

    kill (pid, SIGTERM);

    // The wait lasts up to grace, and running() reaps the child if it exits in that time.
    // Otherwise SIGKILL and a blocking wait leave no zombie.
    if (!holdsWithin ([this] { return !running(); }, grace))
    {
        kill (pid, SIGKILL);
        waitpid (pid, nullptr, 0);
    }

    pid = -1;
}

// Including the process id keeps test processes running at the same time on separate servers.
DummyJackServer::DummyJackServer (const std::filesystem::path& folder, int periodFrames)
    : name ("torva-test-" + std::to_string (getpid()))
    , server ({ "jackd",
                "--no-realtime",
                "--name",
                name,
                "-d",
                "dummy",
                "--rate",
                "48000",
                "--period",
                std::to_string (periodFrames),
                "--capture",
                "2",
                "--playback",
                "2" },
              { "JACK_NO_AUDIO_RESERVATION=1" },
              folder / "jackd.log")
{
    // The variable is set before probing, so the probe and every later client open this server by
    // default.
    setenv ("JACK_DEFAULT_SERVER", name.c_str(), 1);

    if (server.started())
        up = holdsWithin (
                 [this]
                 {
                     // A server that died ends the wait early; the trailing running() check then
                     // leaves up false.
                     if (!server.running())
                         return true;

                     // JackNoStartServer keeps the probe from starting a server of its own when
                     // this one is not ready yet.
                     auto* probe = jack_client_open ("torva-test-probe", JackNoStartServer, nullptr);

                     if (probe != nullptr)
                         jack_client_close (probe);

                     return probe != nullptr;
                 },
                 10s)
             && server.running();
}

DummyJackServer::~DummyJackServer()
{
    // The server member is destroyed after this body runs, and that stops jackd.
    unsetenv ("JACK_DEFAULT_SERVER");
}
