// The parts of SafeOutputFile that every system shares: the stream and the error it keeps.
// Creating, committing and discarding the temporary file are in SafeOutputFilePosix.cpp and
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

    ~Stream() override { flush(); }

    void flush() override
    {
        if (owner.file != nullptr && !owner.failed && std::fflush (owner.file) != 0)
            owner.fail ("cannot write", errno);
    }

    bool setPosition (juce::int64 newPosition) override
    {
        if (owner.file == nullptr || owner.failed)
            return false;

        if (std::fflush (owner.file) != 0 || !seek (owner.file, newPosition))
        {
            owner.fail ("cannot write", errno);
            return false;
        }

        return true;
    }

    juce::int64 getPosition() override
    {
        return owner.file == nullptr || owner.failed ? -1 : tell (owner.file);
    }

    bool write (const void* data, size_t numBytes) override
    {
        if (owner.file == nullptr || owner.failed)
            return false;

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
    return std::make_unique<Stream> (*this);
}
