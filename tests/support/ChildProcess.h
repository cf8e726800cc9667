#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <sys/types.h>

/** True once the condition holds, false if it did not within the time; looks every 50 ms. */
bool holdsWithin (const std::function<bool()>& condition, std::chrono::milliseconds within);

/** A program run with extra environment variables (the test's own environment besides), its
    standard error into a file; ended (SIGTERM, then SIGKILL) when this goes.
*/
class ChildProcess final
{
public:
    ChildProcess (const std::vector<std::string>& arguments,
                  const std::vector<std::string>& extraEnvironment,
                  const std::filesystem::path& errorFile);
    ~ChildProcess();

    ChildProcess (const ChildProcess&) = delete;
    ChildProcess& operator= (const ChildProcess&) = delete;

    bool started() const noexcept { return pid > 0; }

    /** Whether it is still running. */
    bool running();

    /** SIGTERM, then SIGKILL after the grace time if it is still running. */
    void stop (std::chrono::milliseconds grace = std::chrono::seconds (5));

private:
    pid_t pid = -1;
};

/** A JACK server of the test's own: jackd2's dummy driver, under a server name that no other
    server uses (JACK_DEFAULT_SERVER, which the test's clients and the programs it starts
    inherit while this lives), at 48 kHz in periods of the given length, two channels each way.
*/
class DummyJackServer final
{
public:
    DummyJackServer (const std::filesystem::path& folder, int periodFrames);
    ~DummyJackServer();

    /** Whether the server runs and takes clients; its log is jackd.log in the folder. */
    bool isUp() const noexcept { return up; }

    const std::string name;

private:
    ChildProcess server;
    bool up = false;
};
