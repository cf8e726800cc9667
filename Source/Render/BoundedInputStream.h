#pragma once

#include <juce_core/juce_core.h>

#include <memory>

/** A file's stream as an audio reader sees it, which can be held to the bytes that are
    known to be audio.

    JUCE's WAV and AIFF readers give silence for whatever they cannot read and still
    report success. Once bounded, every read must lie inside the range and come back
    whole; one that does not returns nothing and is remembered, so that the render
    can stop with an error instead of writing that silence.
*/
class BoundedInputStream final : public juce::InputStream
{
public:
    enum class Fault
    {
        none,
        outsideRange, // the reader looked for audio where the header check found none
        cameShort     // the file ended before the range did: it shrank since it was checked
    };

    explicit BoundedInputStream (std::unique_ptr<juce::InputStream> source);

    /** From now on, reads may touch only bytes from start up to, not including, end. */
    void limitReadsTo (juce::int64 start, juce::int64 end) noexcept;

    /** The first fault since limitReadsTo, if any. */
    Fault getFault() const noexcept { return fault; }

    juce::int64 getTotalLength() override;
    bool isExhausted() override;
    int read (void* destBuffer, int maxBytesToRead) override;
    juce::int64 getPosition() override;
    bool setPosition (juce::int64 newPosition) override;

private:
    std::unique_ptr<juce::InputStream> source;
    bool limited = false;
    juce::int64 rangeStart = 0, rangeEnd = 0;
    Fault fault = Fault::none;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BoundedInputStream)
};
