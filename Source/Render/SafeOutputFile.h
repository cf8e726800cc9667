#pragma once

#include <juce_core/juce_core.h>

#include <cstdio>
#include <memory>
#include <string>

/** Writes a file so that the target is never left half-written.

    Everything goes to a hidden temporary file in the target's folder, which
    replaces the target in one rename once it is complete and on disk. Until then
    an existing target stays exactly as it was; on any failure, or when the
    process is interrupted (SIGINT, SIGTERM, SIGHUP), the temporary file is
    removed. A target that is a symbolic link has the file it points to replaced.
*/
class SafeOutputFile final
{
public:
    explicit SafeOutputFile (std::string targetPath);
    ~SafeOutputFile();

    /** Creates the temporary file; false with the reason in getError(). */
    bool open();

    /** A stream onto the temporary file. It does not own the file: delete it (or the
        writer that owns it) before commit(). Errors show in hasFailed().
    */
    std::unique_ptr<juce::OutputStream> createStream();

    /** True once a write, seek or flush has failed. */
    bool hasFailed() const noexcept { return failed; }

    /** Flushes, syncs and renames the temporary file over the target. */
    bool commit();

    /** Removes the temporary file; the target is left alone. */
    void discard() noexcept;

    const std::string& getError() const noexcept { return error; }

    /** The file that will be replaced, with symbolic links followed. */
    const std::string& getResolvedTarget() const noexcept { return resolvedTarget; }

private:
    class Stream;

    std::string target, resolvedTarget, temporaryPath, error;
    std::FILE* file = nullptr;
    bool failed = false;

    void fail (const std::string& what, int errorNumber);

    // The system's calls for 64-bit positions in a stdio file.
    static bool seek (std::FILE* file, juce::int64 position) noexcept;
    static juce::int64 tell (std::FILE* file) noexcept;

    JUCE_DECLARE_NON_COPYABLE (SafeOutputFile)
};
