// SafeOutputFile on Windows: the same promise as SafeOutputFile.cpp gives on POSIX systems,
// with Windows' own calls; Ctrl+C and Ctrl+Break stand for the signals, and a target that
// is a symbolic link is replaced itself. Paths are the process's narrow strings, which are
// UTF-8 where Windows honours the program's manifest (Windows 10 1903 and later).

#include "SafeOutputFile.h"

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
// The handler deletes the file only while this flag is true. The flag is cleared before the path
// buffer is rewritten, so the handler never reads a path that is only half copied.
std::atomic<bool> removeOnInterrupt{ false };

// exchange() both tests and clears the flag in one step, so each watched file is deleted at most
// once, even if several control events arrive.
BOOL WINAPI removeTemporaryOnInterrupt (DWORD)
{
    if (removeOnInterrupt.exchange (false))
        DeleteFileA (pathToRemoveOnInterrupt);

    return FALSE; // and then the default: end the process
}

void watchInterrupts (const std::string& path)
{
    // As a function-local static, the handler is registered once per process, on the first open(),
    // and stays registered. Later calls only swap the path.
    static const bool installed = SetConsoleCtrlHandler (removeTemporaryOnInterrupt, TRUE) != 0;
    juce::ignoreUnused (installed);

    removeOnInterrupt = false;
    // The copy includes the terminating null. It fits because open() refuses any prefix whose
    // length plus the six-character suffix reaches the buffer's size.
    std::memcpy (pathToRemoveOnInterrupt, path.c_str(), path.size() + 1);
    removeOnInterrupt = true;
}

void stopWatchingInterrupts() noexcept
{
    removeOnInterrupt = false;
}

// Examples: "out.png" gives ".", "C:out.png" gives "C:.", "dir\out.png" gives "dir", "\out.png"
// gives "\", and "C:\out.png" gives "C:\".
std::string folderOf (const std::string& path)
{
    const auto separator = path.find_last_of ("/\\");

    if (separator == std::string::npos)
        return path.size() >= 2 && path[1] == ':' ? path.substr (0, 2) + "." : ".";

    // "C:\" and "\" are folders in their own right; "C:\music" lies in "C:\".
    return separator == 0 || (separator == 2 && path[1] == ':') ? path.substr (0, separator + 1)
                                                                : path.substr (0, separator);
}

// ':' counts as a separator, so "C:out.png" gives "out.png".
std::string nameOf (const std::string& path)
{
    const auto separator = path.find_last_of ("/\\:");
    return separator == std::string::npos ? path : path.substr (separator + 1);
}

// If FormatMessageA finds no text, text stays null and the result falls back to "error " followed
// by the code.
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

    // Trailing newlines and full stops are trimmed so the message reads well after a colon inside
    // a longer error sentence.
    while (!result.empty() && (result.back() == '\n' || result.back() == '\r' || result.back() == '.'))
        result.pop_back();

    return result;
}
} // namespace

/** stdio underneath: buffered, with 64-bit positions. Every failure is kept by the owner. */
class SafeOutputFile::Stream final : public juce::OutputStream
{
public:
    // The stream holds a reference to its owner, so the owner must outlive every stream that
    // createStream() returns.
    explicit Stream (SafeOutputFile& ownerToReport)
        : owner (ownerToReport)
    {
    }

    ~Stream() override { flush(); }

    void flush() override
    {
        // Once the owner has failed, flush, seek and write all do nothing, so the first error
        // recorded is the one that is kept.
        if (owner.file != nullptr && !owner.failed && std::fflush (owner.file) != 0)
            owner.fail ("cannot write", errno);
    }

    bool setPosition (juce::int64 newPosition) override
    {
        if (owner.file == nullptr || owner.failed)
            return false;

        // Buffered bytes are flushed before seeking so that they land at the old position, not the
        // new one.
        if (std::fflush (owner.file) != 0 || _fseeki64 (owner.file, newPosition, SEEK_SET) != 0)
        {
            owner.fail ("cannot write", errno);
            return false;
        }

        return true;
    }

    juce::int64 getPosition() override
    {
        return owner.file == nullptr || owner.failed ? -1 : static_cast<juce::int64> (_ftelli64 (owner.file));
    }

    bool write (const void* data, size_t numBytes) override
    {
        if (owner.file == nullptr || owner.failed)
            return false;

        // A zero-byte write succeeds without touching the file.
        if (numBytes > 0 && std::fwrite (data, 1, numBytes, owner.file) != numBytes)
        {
            owner.fail ("cannot write", errno);
            return false;
        }

        return true;
    }

private:
    SafeOutputFile& owner;
};

SafeOutputFile::SafeOutputFile (std::string targetPath)
    : target (std::move (targetPath))
    , resolvedTarget (target)
{
}

SafeOutputFile::~SafeOutputFile()
{
    discard();
}

// Only the first failure is recorded; later calls return early and leave error as it is.
void SafeOutputFile::fail (const std::string& what, int errorNumber)
{
    if (failed)
        return;

    failed = true;
    error = what + " \"" + target + "\": " + std::strerror (errorNumber);
}

bool SafeOutputFile::open()
{
    // A target that is a folder is rejected before any temporary file is created.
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

    // Example: "C:\music\mix.wav" gives the prefix "C:\music\.mix.wav.partial-". The temporary
    // file is therefore created in the target's own folder.
    const auto prefix = resolvedTarget.substr (0, resolvedTarget.size() - nameOf (resolvedTarget).size())
                        + "." + nameOf (resolvedTarget) + ".partial-";

    // The extra 6 is for the random suffix. This check is what lets watchInterrupts copy the whole
    // path, including its null, into the fixed buffer.
    if (prefix.size() + 6 >= sizeof (pathToRemoveOnInterrupt))
    {
        error = "cannot write to the folder \"" + folder + "\": " + std::strerror (ENAMETOOLONG);
        return false;
    }

    // A name that no other file has, created here and now (as mkstemp does).
    std::random_device entropy;
    int descriptor = -1;

    // The loop tries up to 100 random names. Only EEXIST, meaning the name is already taken, leads
    // to another attempt; any other error stops at once.
    for (int attempt = 0; attempt < 100 && descriptor < 0; ++attempt)
    {
        char suffix[7];
        // Masking to 24 bits always gives exactly six hex digits; for example, 0x1a2b3c becomes
        // "1a2b3c".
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

    // Watching starts before _fdopen, so an interrupt from this point on removes the file that has
    // just been created.
    watchInterrupts (temporaryPath);
    file = _fdopen (descriptor, "w+b");

    if (file == nullptr)
    {
        error = "cannot write to the folder \"" + folder + "\": " + std::strerror (errno);
        // When _fdopen fails, the descriptor is still open, so it is closed here before discard()
        // deletes the file.
        _close (descriptor);
        discard();
        return false;
    }

    return true;
}

std::unique_ptr<juce::OutputStream> SafeOutputFile::createStream()
{
    jassert (file != nullptr);
    return std::make_unique<Stream> (*this);
}

bool SafeOutputFile::commit()
{
    if (file == nullptr)
        return false;

    // _commit forces the data to disk before the rename, so the target is never replaced by a file
    // whose contents have not yet reached the disk.
    if (!failed && (std::fflush (file) != 0 || _commit (_fileno (file)) != 0))
        fail ("cannot write", errno);

    // fclose runs even after a failure, so the handle is always released.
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

    // After a successful rename, the temporary name no longer exists. Clearing the path stops
    // discard() and the destructor from deleting anything under that name later.
    stopWatchingInterrupts();
    temporaryPath.clear();
    return true;
}

void SafeOutputFile::discard() noexcept
{
    // discard() can be called repeatedly: each step checks and clears its own state before acting.
    if (file != nullptr)
    {
        std::fclose (file);
        file = nullptr;
    }

    if (!temporaryPath.empty())
    {
        // Watching stops before the file is deleted, so the handler and this code never both try
        // to delete the same file.
        stopWatchingInterrupts();
        DeleteFileA (temporaryPath.c_str());
        temporaryPath.clear();
    }
}
