// SafeOutputFile on Windows: the same promise as on POSIX systems (SafeOutputFilePosix.cpp),
// with Windows' own calls; Ctrl+C and Ctrl+Break stand for the signals, and a target that
// is a symbolic link is replaced itself. Paths are the process's narrow strings, which are
// UTF-8 where Windows honours the program's manifest (Windows 10 1903 and later).

#include "Render/SafeOutputFile.h"

#define NOMINMAX
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <io.h>
#include <random>
#include <sys/stat.h>

namespace
{
// The one temporary file the console control handler may have to remove (Ctrl+C, Ctrl+Break,
// closing the console window). The handler runs on a thread of its own.
char pathToRemoveOnInterrupt[MAX_PATH * 4 + 1];
std::atomic<bool> removeOnInterrupt{ false };

BOOL WINAPI removeTemporaryOnInterrupt (DWORD)
{
    if (removeOnInterrupt.exchange (false))
        DeleteFileA (pathToRemoveOnInterrupt);

    return FALSE; // and then the default: end the process
}

void watchInterrupts (const std::string& path)
{
    static const bool installed = SetConsoleCtrlHandler (removeTemporaryOnInterrupt, TRUE) != 0;
    juce::ignoreUnused (installed);

    removeOnInterrupt = false;
    std::memcpy (pathToRemoveOnInterrupt, path.c_str(), path.size() + 1);
    removeOnInterrupt = true;
}

void stopWatchingInterrupts() noexcept
{
    removeOnInterrupt = false;
}

std::string folderOf (const std::string& path)
{
    const auto separator = path.find_last_of ("/\\");

    if (separator == std::string::npos)
        return path.size() >= 2 && path[1] == ':' ? path.substr (0, 2) + "." : ".";

    // "C:\" and "\" are folders in their own right; "C:\music" lies in "C:\".
    return separator == 0 || (separator == 2 && path[1] == ':') ? path.substr (0, separator + 1)
                                                                : path.substr (0, separator);
}

std::string nameOf (const std::string& path)
{
    const auto separator = path.find_last_of ("/\\:");
    return separator == std::string::npos ? path : path.substr (separator + 1);
}

std::string lastErrorText (DWORD code)
{
    char* text = nullptr;
    FormatMessageA (FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM
                        | FORMAT_MESSAGE_IGNORE_INSERTS,
                    nullptr,
                    code,
                    0,
                    reinterpret_cast<char*> (&text),
                    0,
                    nullptr);
    std::string result = text != nullptr ? text : "error " + std::to_string (code);
    LocalFree (text);

    while (!result.empty() && (result.back() == '\n' || result.back() == '\r' || result.back() == '.'))
        result.pop_back();

    return result;
}
} // namespace

bool SafeOutputFile::seek (std::FILE* file, juce::int64 position) noexcept
{
    return _fseeki64 (file, position, SEEK_SET) == 0;
}

juce::int64 SafeOutputFile::tell (std::FILE* file) noexcept
{
    return static_cast<juce::int64> (_ftelli64 (file));
}

bool SafeOutputFile::open()
{
    const auto targetAttributes = GetFileAttributesA (target.c_str());

    if (targetAttributes != INVALID_FILE_ATTRIBUTES && (targetAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
    {
        error = "the output \"" + target + "\" is a folder";
        return false;
    }

    const auto folder = folderOf (resolvedTarget);
    const auto folderAttributes = GetFileAttributesA (folder.c_str());

    if (folderAttributes == INVALID_FILE_ATTRIBUTES)
    {
        error = "cannot write to the folder \"" + folder + "\": " + lastErrorText (GetLastError());
        return false;
    }

    if ((folderAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
    {
        error = "cannot write to the folder \"" + folder + "\": it is not a folder";
        return false;
    }

    const auto prefix = resolvedTarget.substr (0, resolvedTarget.size() - nameOf (resolvedTarget).size())
                        + "." + nameOf (resolvedTarget) + ".partial-";

    if (prefix.size() + 6 >= sizeof (pathToRemoveOnInterrupt))
    {
        error = "cannot write to the folder \"" + folder + "\": " + std::strerror (ENAMETOOLONG);
        return false;
    }

    // A name that no other file has, created here and now (as mkstemp does).
    std::random_device entropy;
    int descriptor = -1;

    for (int attempt = 0; attempt < 100 && descriptor < 0; ++attempt)
    {
        char suffix[7];
        std::snprintf (suffix, sizeof suffix, "%06x", static_cast<unsigned> (entropy()) & 0xffffffu);
        temporaryPath = prefix + suffix;
        descriptor =
            _open (temporaryPath.c_str(), _O_CREAT | _O_EXCL | _O_RDWR | _O_BINARY, _S_IREAD | _S_IWRITE);

        if (descriptor < 0 && errno != EEXIST)
            break;
    }

    if (descriptor < 0)
    {
        error = "cannot write to the folder \"" + folder + "\": " + std::strerror (errno);
        temporaryPath.clear();
        return false;
    }

    watchInterrupts (temporaryPath);
    file = _fdopen (descriptor, "w+b");

    if (file == nullptr)
    {
        error = "cannot write to the folder \"" + folder + "\": " + std::strerror (errno);
        _close (descriptor);
        discard();
        return false;
    }

    return true;
}

bool SafeOutputFile::commit()
{
    if (file == nullptr)
        return false;

    if (!failed && (std::fflush (file) != 0 || _commit (_fileno (file)) != 0))
        fail ("cannot write", errno);

    const bool closed = std::fclose (file) == 0;
    file = nullptr;

    if (!failed && !closed)
        fail ("cannot write", errno);

    if (!failed)
    {
        // ReplaceFile keeps an existing target's attributes and permissions; a new target
        // gets its folder's, as any new file does.
        const bool replaced =
            GetFileAttributesA (resolvedTarget.c_str()) != INVALID_FILE_ATTRIBUTES
                ? ReplaceFileA (resolvedTarget.c_str(), temporaryPath.c_str(), nullptr, 0, nullptr, nullptr)
                      != 0
                : MoveFileExA (temporaryPath.c_str(), resolvedTarget.c_str(), MOVEFILE_WRITE_THROUGH) != 0;

        if (!replaced)
        {
            failed = true;
            error = "cannot replace \"" + target + "\": " + lastErrorText (GetLastError());
        }
    }

    if (failed)
    {
        discard();
        return false;
    }

    stopWatchingInterrupts();
    temporaryPath.clear();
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
        stopWatchingInterrupts();
        DeleteFileA (temporaryPath.c_str());
        temporaryPath.clear();
    }
}
