// SafeOutputFile's calls on Windows: the temporary file (Windows has no mkstemp), the
// console events that remove it (Ctrl+C, Ctrl+Break and closing the console stand for the
// signals), and its replacement of the target. Narrow strings are in the process's code
// page, which is UTF-8 where Windows honours the program's manifest (Windows 10 1903 and
// later).

#include "Render/SafeOutputFile.h"

#include <windows.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <io.h>
#include <random>
#include <sys/stat.h>

namespace
{
// The one temporary file the console control handler may have to remove. The handler runs
// on a thread of its own.
char pathToRemoveOnInterrupt[MAX_PATH * 4 + 1];
std::atomic<bool> removeOnConsoleEvent{ false };

BOOL WINAPI removeTemporaryOnInterrupt (DWORD)
{
    if (removeOnConsoleEvent.exchange (false))
        DeleteFileA (pathToRemoveOnInterrupt);

    return FALSE; // and then the default: end the process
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

std::filesystem::path SafeOutputFile::pathOf (const std::string& text)
{
    const auto length = static_cast<int> (text.size());
    std::wstring wide (static_cast<size_t> (MultiByteToWideChar (CP_ACP, 0, text.data(), length, nullptr, 0)),
                       L'\0');
    MultiByteToWideChar (CP_ACP, 0, text.data(), length, wide.data(), static_cast<int> (wide.size()));
    return wide;
}

std::string SafeOutputFile::textOf (const std::filesystem::path& path)
{
    const auto& wide = path.native();
    const auto length = static_cast<int> (wide.size());
    std::string text (static_cast<size_t> (
                          WideCharToMultiByte (CP_ACP, 0, wide.data(), length, nullptr, 0, nullptr, nullptr)),
                      '\0');
    WideCharToMultiByte (CP_ACP,
                         0,
                         wide.data(),
                         length,
                         text.data(),
                         static_cast<int> (text.size()),
                         nullptr,
                         nullptr);
    return text;
}

std::FILE* SafeOutputFile::createUniqueFile (const std::string& prefix, std::string& path)
{
    // The console handler must be able to name the file.
    if (prefix.size() + 6 >= sizeof (pathToRemoveOnInterrupt))
    {
        errno = ENAMETOOLONG;
        return nullptr;
    }

    // A name that no other file has, created here and now, as mkstemp does.
    std::random_device entropy;
    std::string name;
    int descriptor = -1;

    for (int attempt = 0; attempt < 100 && descriptor < 0; ++attempt)
    {
        char suffix[7];
        std::snprintf (suffix, sizeof suffix, "%06x", static_cast<unsigned> (entropy()) & 0xffffffu);
        name = prefix + suffix;
        descriptor = _open (name.c_str(), _O_CREAT | _O_EXCL | _O_RDWR | _O_BINARY, _S_IREAD | _S_IWRITE);

        if (descriptor < 0 && errno != EEXIST)
            break;
    }

    if (descriptor < 0)
        return nullptr;

    auto* file = _fdopen (descriptor, "w+b");

    if (file == nullptr)
    {
        const auto reason = errno;
        _close (descriptor);
        DeleteFileA (name.c_str());
        errno = reason;
        return nullptr;
    }

    path = name;
    return file;
}

void SafeOutputFile::removeOnInterrupt (const std::string& path)
{
    static const bool installed = SetConsoleCtrlHandler (removeTemporaryOnInterrupt, TRUE) != 0;
    juce::ignoreUnused (installed);

    removeOnConsoleEvent = false;
    std::memcpy (pathToRemoveOnInterrupt, path.c_str(), path.size() + 1);
    removeOnConsoleEvent = true;
}

void SafeOutputFile::stopRemovingOnInterrupt() noexcept
{
    removeOnConsoleEvent = false;
}

bool SafeOutputFile::makeDurable (std::FILE* file, const std::string&)
{
    // ReplaceFile gives the new file an existing target's attributes and permissions; a new
    // target gets its folder's, as any new file does.
    return _commit (_fileno (file)) == 0;
}

bool SafeOutputFile::replace (const std::string& temporary, const std::string& target, std::string& reason)
{
    const bool replaced =
        GetFileAttributesA (target.c_str()) != INVALID_FILE_ATTRIBUTES
            ? ReplaceFileA (target.c_str(), temporary.c_str(), nullptr, 0, nullptr, nullptr) != 0
            : MoveFileExA (temporary.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH) != 0;

    if (!replaced)
        reason = lastErrorText (GetLastError());

    return replaced;
}

bool SafeOutputFile::seek (std::FILE* file, juce::int64 position) noexcept
{
    return _fseeki64 (file, position, SEEK_SET) == 0;
}

juce::int64 SafeOutputFile::tell (std::FILE* file) noexcept
{
    return static_cast<juce::int64> (_ftelli64 (file));
}
