/*
 * Wraps another stream and passes every call straight through, except that after limitReadsTo each
 * read is checked against the range first. Refused or short reads are recorded, and only the first
 * fault is kept.
 */
#include "Render/BoundedInputStream.h"

BoundedInputStream::BoundedInputStream (std::unique_ptr<juce::InputStream> sourceStream)
    : source (std::move (sourceStream))
{
}

void BoundedInputStream::limitReadsTo (juce::int64 start, juce::int64 end) noexcept
{
    limited = true;
    rangeStart = start;
    rangeEnd = end;
}

juce::int64 BoundedInputStream::getTotalLength()
{
    return source->getTotalLength();
}

bool BoundedInputStream::isExhausted()
{
    return source->isExhausted();
}

int BoundedInputStream::read (void* destBuffer, int maxBytesToRead)
{
    if (!limited)
        return source->read (destBuffer, maxBytesToRead);

    const auto position = source->getPosition();

    // The test is written as position > rangeEnd - maxBytesToRead so that no sum can overflow.
    // With the range 44 to 1044, a 100-byte read at 1000 is refused, since 1000 > 944.
    if (maxBytesToRead < 0 || position < rangeStart || position > rangeEnd - maxBytesToRead)
    {
        if (fault == Fault::none)
            fault = Fault::outsideRange;

        return 0;
    }

    const int bytesRead = source->read (destBuffer, maxBytesToRead);

    if (bytesRead != maxBytesToRead && fault == Fault::none)
        fault = Fault::cameShort;

    return bytesRead;
}

juce::int64 BoundedInputStream::getPosition()
{
    return source->getPosition();
}

bool BoundedInputStream::setPosition (juce::int64 newPosition)
{
    return source->setPosition (newPosition);
}
