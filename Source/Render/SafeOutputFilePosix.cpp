// SafeOutputFile on POSIX systems: the temporary file, its rename over the target, and the
// signals that remove it.

#include "Render/SafeOutputFile.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// The one temporary file a signal handler may have to remove: a fixed buffer, as
// the handler may only make async-signal-safe calls.
char pathToRemoveOnSignal[PATH_MAX + 1];
std::atomic<bool> removeOnSignal{ false };

extern "C" void removeTemporaryAndExit (int signalNumber)
{
    if (removeOnSignal.load())
        ::unlink (pathToRemoveOnSignal);

    std::signal (signalNumber, SIG_DFL);
    std::raise (signalNumber);
}

void watchSignals (const std::string& path)
{
    static const bool installed = []
    {
        for (const int signalNumber : { SIGINT, SIGTERM, SIGHUP })
            std::signal (signalNumber, removeTemporaryAndExit);
        return true;
    }();
    juce::ignoreUnused (installed);

    if (path.size() < sizeof (pathToRemoveOnSignal))
    {
        removeOnSignal = false;
        std::memcpy (pathToRemoveOnSignal, path.c_str(), path.size() + 1);
        removeOnSignal = true;
    }
}

void stopWatchingSignals() noexcept
{
    removeOnSignal = false;
}

std::string folderOf (const std::string& path)
{
    const auto slash = path.find_last_of ('/');

    if (slash == std::string::npos)
        return ".";

    return slash == 0 ? "/" : path.substr (0, slash);
}

std::string nameOf (const std::string& path)
{
    const auto slash = path.find_last_of ('/');
    return slash == std::string::npos ? path : path.substr (slash + 1);
}

mode_t currentUmask() noexcept
{
    const auto mask = ::umask (0);
    ::umask (mask);
    return mask;
}
} // namespace

bool SafeOutputFile::seek (std::FILE* file, juce::int64 position) noexcept
{
    return ::fseeko (file, static_cast<off_t> (position), SEEK_SET) == 0;
}

juce::int64 SafeOutputFile::tell (std::FILE* file) noexcept
{
    return static_cast<juce::int64> (::ftello (file));
}

bool SafeOutputFile::open()
{
    struct stat info
    {
    };

    // Replace the file a link points to, not the link.
    if (::lstat (target.c_str(), &info) == 0 && S_ISLNK (info.st_mode))
        if (char* real = ::realpath (target.c_str(), nullptr))
        {
            resolvedTarget = real;
            std::free (real);
        }

    if (::stat (resolvedTarget.c_str(), &info) == 0 && S_ISDIR (info.st_mode))
    {
        error = "the output \"" + target + "\" is a folder";
        return false;
    }

    const auto folder = folderOf (resolvedTarget);

    if (::stat (folder.c_str(), &info) != 0)
    {
        error = "cannot write to the folder \"" + folder + "\": " + std::strerror (errno);
        return false;
    }

    if (!S_ISDIR (info.st_mode))
    {
        error = "cannot write to the folder \"" + folder + "\": it is not a folder";
        return false;
    }

    auto pattern =
        (folder == "/" ? std::string() : folder) + "/." + nameOf (resolvedTarget) + ".partial-XXXXXX";
    std::vector<char> path (pattern.begin(), pattern.end());
    path.push_back ('\0');

    // The signal handler must be able to name the temporary file.
    if (path.size() > sizeof (pathToRemoveOnSignal))
    {
        error = "cannot write to the folder \"" + folder + "\": " + std::strerror (ENAMETOOLONG);
        return false;
    }

    const int descriptor = ::mkstemp (path.data());

    if (descriptor < 0)
    {
        error = "cannot write to the folder \"" + folder + "\": " + std::strerror (errno);
        return false;
    }

    temporaryPath = path.data();
    watchSignals (temporaryPath);

    file = ::fdopen (descriptor, "w+b");

    if (file == nullptr)
    {
        error = "cannot write to the folder \"" + folder + "\": " + std::strerror (errno);
        ::close (descriptor);
        discard();
        return false;
    }

    return true;
}

bool SafeOutputFile::commit()
{
    if (file == nullptr)
        return false;

    if (!failed && std::fflush (file) != 0)
        fail ("cannot write", errno);

    // An existing target keeps its permissions; a new file gets the usual ones.
    struct stat info
    {
    };
    const auto mode =
        ::stat (resolvedTarget.c_str(), &info) == 0 ? (info.st_mode & 07777) : (0666 & ~currentUmask());

    if (!failed && (::fchmod (::fileno (file), mode) != 0 || ::fsync (::fileno (file)) != 0))
        fail ("cannot write", errno);

    const bool closed = std::fclose (file) == 0;
    file = nullptr;

    if (!failed && !closed)
        fail ("cannot write", errno);

    if (!failed && ::rename (temporaryPath.c_str(), resolvedTarget.c_str()) != 0)
        fail ("cannot replace", errno);

    if (failed)
    {
        discard();
        return false;
    }

    stopWatchingSignals();
    temporaryPath.clear();

    // Make the rename itself durable.
    const int folder = ::open (folderOf (resolvedTarget).c_str(), O_RDONLY | O_DIRECTORY);

    if (folder >= 0)
    {
        ::fsync (folder);
        ::close (folder);
    }

    return true;
}

void SafeOutputFile::discard() noexcept
{
    if (file != nullptr)
    {
        std::fclose (file);
        file = nullptr;
    }

    if (!temporaryPath.empty())
    {
        ::unlink (temporaryPath.c_str());
        stopWatchingSignals();
        temporaryPath.clear();
    }
}
