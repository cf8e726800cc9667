// SafeOutputFile's calls on POSIX systems: the temporary file, the signals that remove it,
// and its durable rename over the target.

#include "Render/SafeOutputFile.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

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

mode_t currentUmask() noexcept
{
    const auto mask = ::umask (0);
    ::umask (mask);
    return mask;
}
} // namespace

std::filesystem::path SafeOutputFile::pathOf (const std::string& text)
{
    return text;
}

std::string SafeOutputFile::textOf (const std::filesystem::path& path)
{
    return path.string();
}

std::FILE* SafeOutputFile::createUniqueFile (const std::string& prefix, std::string& path)
{
    std::vector<char> name (prefix.begin(), prefix.end());
    name.insert (name.end(), { 'X', 'X', 'X', 'X', 'X', 'X', '\0' });

    // The signal handler must be able to name the file.
    if (name.size() > sizeof (pathToRemoveOnSignal))
    {
        errno = ENAMETOOLONG;
        return nullptr;
    }

    const int descriptor = ::mkstemp (name.data());

    if (descriptor < 0)
        return nullptr;

    auto* file = ::fdopen (descriptor, "w+b");

    if (file == nullptr)
    {
        const auto reason = errno;
        ::close (descriptor);
        ::unlink (name.data());
        errno = reason;
        return nullptr;
    }

    path = name.data();
    return file;
}

void SafeOutputFile::removeOnInterrupt (const std::string& path)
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

void SafeOutputFile::stopRemovingOnInterrupt() noexcept
{
    removeOnSignal = false;
}

bool SafeOutputFile::makeDurable (std::FILE* file, const std::string& target)
{
    // An existing target keeps its permissions; a new file gets the usual ones, where
    // mkstemp gave it the owner's alone.
    struct stat info
    {
    };
    const auto mode = ::stat (target.c_str(), &info) == 0 ? (info.st_mode & 07777) : (0666 & ~currentUmask());
    return ::fchmod (::fileno (file), mode) == 0 && ::fsync (::fileno (file)) == 0;
}

bool SafeOutputFile::replace (const std::string& temporary, const std::string& target, std::string& reason)
{
    if (::rename (temporary.c_str(), target.c_str()) != 0)
    {
        reason = std::strerror (errno);
        return false;
    }

    // Make the rename itself durable.
    const int folder = ::open (folderOf (target).c_str(), O_RDONLY | O_DIRECTORY);

    if (folder >= 0)
    {
        ::fsync (folder);
        ::close (folder);
    }

    return true;
}

bool SafeOutputFile::seek (std::FILE* file, juce::int64 position) noexcept
{
    return ::fseeko (file, static_cast<off_t> (position), SEEK_SET) == 0;
}

juce::int64 SafeOutputFile::tell (std::FILE* file) noexcept
{
    return static_cast<juce::int64> (::ftello (file));
}
