// SafeOutputFile on every system: the checks, the temporary file's name and life, and the
// stream. The calls that differ between systems are in SafeOutputFilePosix.cpp and
// SafeOutputFileWindows.cpp.

#include "Render/SafeOutputFile.h"

#include <cerrno>
#include <cstring>

/** stdio underneath: buffered, with 64-bit positions. Every failure is kept by the owner. */
class SafeOutputFile::Stream final : public juce::OutputStream
{
public:
    explicit Stream (SafeOutputFile& ownerToReport)
        : owner (ownerToReport)
    {
    }

    // Flushes on destruction so buffered bytes reach the file, or a failure is recorded, before
    // commit() flushes and closes it.
    ~Stream() override { flush(); }

    void flush() override
    {
        // Once failed, the stream stops touching the file, so the error that fail() kept first is
        // the one reported.
        if (owner.file != nullptr && !owner.failed && std::fflush (owner.file) != 0)
            owner.fail ("cannot write", errno);
    }

    bool setPosition (juce::int64 newPosition) override
    {
        if (owner.file == nullptr || owner.failed)
            return false;

        // Flushing before the seek lets a failed write of buffered bytes be reported as a write
        // failure before the position moves.
        if (std::fflush (owner.file) != 0 || !seek (owner.file, newPosition))
        {
            owner.fail ("cannot write", errno);
            return false;
        }

        return true;
    }

    juce::int64 getPosition() override
    {
        // -1 means no position, both when there is no file and after any failure.
        return owner.file == nullptr || owner.failed ? -1 : tell (owner.file);
    }

    bool write (const void* data, size_t numBytes) override
    {
        if (owner.file == nullptr || owner.failed)
            return false;

        // A zero-length write succeeds without calling fwrite; a short write of any other length
        // marks the whole output failed.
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

// Only the first failure is kept, and later calls leave failed and error as they are. The message
// names target as given, not the resolved path.
void SafeOutputFile::fail (const std::string& what, int errorNumber)
{
    if (failed)
        return;

    failed = true;
    error = what + " \"" + target + "\": " + std::strerror (errorNumber);
}

std::unique_ptr<juce::OutputStream> SafeOutputFile::createStream()
{
    jassert (file != nullptr);
    // Valid only between a successful open() and commit() or discard(), while file is open.
    return std::make_unique<Stream> (*this);
}

std::string SafeOutputFile::folderOf (const std::string& path)
{
    const auto folder = pathOf (path).parent_path();
    // The parent_path of a bare name such as out.png is empty, so "." stands for the current
    // folder.
    return folder.empty() ? "." : textOf (folder);
}

bool SafeOutputFile::wouldReplace (const std::string& path) const
{
    std::error_code unknown;
    // With the error_code overload, a path that does not exist makes equivalent return false
    // instead of throwing.
    return std::filesystem::equivalent (pathOf (target), pathOf (path), unknown);
}

bool SafeOutputFile::open()
{
    namespace fs = std::filesystem;
    std::error_code unknown;

    // Replace the file a link points to, not the link.
    if (fs::is_symlink (fs::symlink_status (pathOf (target), unknown)))
        if (const auto real = fs::canonical (pathOf (target), unknown); !real.empty())
            resolvedTarget = textOf (real);

    // Refusing a folder here, before any temporary file exists, leaves nothing to clean up.
    if (fs::is_directory (fs::status (pathOf (resolvedTarget), unknown)))
    {
        error = "the output \"" + target + "\" is a folder";
        return false;
    }

    // The temporary file is created in this folder, next to the file it will replace, so the final
    // rename stays within one folder.
    const auto folder = folderOf (resolvedTarget);
    std::error_code folderError;
    const auto folderStatus = fs::status (pathOf (folder), folderError);

    if (folderError)
    {
        error = "cannot write to the folder \"" + folder + "\": " + folderError.message();
        return false;
    }

    if (!fs::is_directory (folderStatus))
    {
        error = "cannot write to the folder \"" + folder + "\": it is not a folder";
        return false;
    }

    const auto resolved = pathOf (resolvedTarget);
    // For /music/take.png the prefix is /music/.take.png.partial-, to which createUniqueFile adds
    // six characters.
    const auto prefix = resolved.parent_path() / pathOf ("." + textOf (resolved.filename()) + ".partial-");
    file = createUniqueFile (textOf (prefix), temporaryPath);

    if (file == nullptr)
    {
        error = "cannot write to the folder \"" + folder + "\": " + std::strerror (errno);
        // With temporaryPath empty, a later discard() removes nothing.
        temporaryPath.clear();
        return false;
    }

    // From here until commit() or discard(), an interrupt removes the temporary file.
    removeOnInterrupt (temporaryPath);
    return true;
}

bool SafeOutputFile::commit()
{
    if (file == nullptr)
        return false;

    // The bytes must be flushed and on disk before the rename, so that the target is only ever
    // replaced by a complete file.
    if (!failed && (std::fflush (file) != 0 || !makeDurable (file, resolvedTarget)))
        fail ("cannot write", errno);

    // The file is closed whether or not an earlier step failed, and file is nulled so discard()
    // does not close it twice.
    const bool closed = std::fclose (file) == 0;
    file = nullptr;

    if (!failed && !closed)
        fail ("cannot write", errno);

    // The rename is tried only if every earlier step succeeded. Its reason comes from replace()
    // rather than errno, so error is set here directly instead of through fail().
    if (std::string reason; !failed && !replace (temporaryPath, resolvedTarget, reason))
    {
        failed = true;
        error = "cannot replace \"" + target + "\": " + reason;
    }

    if (failed)
    {
        // Removes the temporary file; an existing target stays as it was.
        discard();
        return false;
    }

    // The temporary path now names the target, so it is dropped from the interrupt handler and
    // cleared; otherwise the destructor's discard() would remove the finished file.
    stopRemovingOnInterrupt();
    temporaryPath.clear();
    return true;
}

void SafeOutputFile::discard() noexcept
{
    // Both steps check their member first, so after commit() or an earlier discard() this does
    // nothing, which lets the destructor call it unconditionally.
    if (file != nullptr)
    {
        std::fclose (file);
        file = nullptr;
    }

    if (!temporaryPath.empty())
    {
        std::remove (temporaryPath.c_str());
        stopRemovingOnInterrupt();
        temporaryPath.clear();
    }
}
