#pragma once

#include <juce_core/juce_core.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

/** Writes a file so that the target is never left half-written.

    Everything goes to a hidden temporary file in the target's folder, which
    replaces the target in one rename once it is complete and on disk. Until then
    an existing target stays exactly as it was; on any failure, or when the
    process is interrupted (SIGINT, SIGTERM, SIGHUP; on Windows Ctrl+C, Ctrl+Break
    or a closed console), the temporary file is removed. A target that is a
    symbolic link has the file it points to replaced.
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

    /** Whether the target is the file at path, under another name, through a link or as a
        hard link of it.
    */
    bool wouldReplace (const std::string& path) const;

private:
    class Stream;

    std::string target, resolvedTarget, temporaryPath, error;
    std::FILE* file = nullptr;
    bool failed = false;

    void fail (const std::string& what, int errorNumber);

    /** The folder that holds path; "." for a bare name. */
    static std::string folderOf (const std::string& path);

    // What each system does its own way, in SafeOutputFilePosix.cpp and
    // SafeOutputFileWindows.cpp.

    /** The path that a narrow string names, and back: on POSIX systems its bytes, on Windows
        text in the process's code page, as the system's narrow calls read it.
    */
    static std::filesystem::path pathOf (const std::string& text);
    static std::string textOf (const std::filesystem::path& path);

    /** A new file named prefix and six more characters, created for this process alone and
        opened for writing; its name goes to path. nullptr, with errno, when none can be made.
    */
    static std::FILE* createUniqueFile (const std::string& prefix, std::string& path);

    /** The one file that an interrupted process removes on its way out, until
        stopRemovingOnInterrupt().
    */
    static void removeOnInterrupt (const std::string& path);
    static void stopRemovingOnInterrupt() noexcept;

    /** Puts the file's bytes on the disk, with the permissions the file at target has, or a
        new file's. False with errno.
    */
    static bool makeDurable (std::FILE* file, const std::string& target);

    /** Puts the complete file temporary in target's place in one step that a crash cannot
        undo. False with the system's reason.
    */
    static bool replace (const std::string& temporary, const std::string& target, std::string& reason);

    // The system's calls for 64-bit positions in a stdio file.
    static bool seek (std::FILE* file, juce::int64 position) noexcept;
    static juce::int64 tell (std::FILE* file) noexcept;

    JUCE_DECLARE_NON_COPYABLE (SafeOutputFile)
};
