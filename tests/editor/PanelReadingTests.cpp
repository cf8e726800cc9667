// The reader that tools/windows-check.sh reads Drive with off screenshots of the Windows
// editors, against the real panel painted at known values.

#include "EditorTestSupport.h"
#include "PanelReading.h"

#include <gtest/gtest.h>

namespace
{
/** Where a screenshot of the Windows standalone shows the panel: under the title bar and
    the bar that says the audio input is muted.
*/
const juce::Point<int> panelInWindow (1, 57);

/** A window's picture around the panel, as a screenshot shows it: a title bar with text
    above, a border around.
*/
juce::Image windowAround (const juce::Image& panel)
{
    juce::Image window (juce::Image::RGB,
                        panel.getWidth() + panelInWindow.x + 1,
                        panel.getHeight() + panelInWindow.y + 1,
                        true,
                        juce::SoftwareImageType());
    juce::Graphics g (window);
    g.fillAll (juce::Colours::darkgrey);
    g.setColour (juce::Colours::white);
    g.drawText ("Torva", 0, 0, window.getWidth(), panelInWindow.y, juce::Justification::centred);
    g.drawImageAt (panel, panelInWindow.x, panelInWindow.y);
    return window;
}
} // namespace

TEST (PanelReading, ReadsDriveOffTheKnobAndTheGlow)
{
    TorvaAudioProcessor processor;
    OpenEditor open (processor);

    for (const float drive : { 0.0f, 0.2f, 0.37f, 0.4f, 0.75f, 1.0f })
    {
        // As automation leaves it, and as the user's change does, with Drive's readout under
        // the knob (which a screenshot taken with the pointer on the knob shows too).
        juce::Image panels[2];
        processor.getDriveParameter().setValue (drive);
        onMessageThread (
            [&]
            {
                open.panel->updateUI();
                panels[0] = snapshot (*open.editor);

                open.knob->setValueByUser (drive > 0.5f ? 0.0 : 1.0);
                open.knob->setValueByUser (drive);
                open.panel->updateUI();
                EXPECT_EQ (open.panel->getShownReadout(),
                           processor.getDriveParameter().getCurrentValueAsText());
                panels[1] = snapshot (*open.editor);
                open.panel->timerCallback (TorvaUI::readoutTimerId);
            });

        for (const auto& panel : panels)
        {
            const auto reading = readPanel (windowAround (panel));
            ASSERT_TRUE (reading.has_value()) << drive;
            EXPECT_EQ (reading->origin, panelInWindow) << drive;
            EXPECT_NEAR (reading->knob, drive, 0.005f) << drive;
            EXPECT_NEAR (reading->glow, drive, PanelReading::tolerance) << drive;
            EXPECT_TRUE (reading->shows (drive)) << drive;

            // A tenth of the range apart is another picture.
            EXPECT_FALSE (reading->shows (drive + 0.1f)) << drive;
            EXPECT_FALSE (reading->shows (drive - 0.1f)) << drive;
        }
    }
}

TEST (PanelReading, TellsAPanelThatDoesNotFollowDrive)
{
    // What the Windows editors showed under Wine before they repainted without a v-blank,
    // whatever Drive was: the knob at 0 and the glow at full strength.
    TorvaAudioProcessor processor;
    OpenEditor open (processor);
    juce::Image frozen;
    onMessageThread (
        [&]
        {
            open.panel->stopTimer (TorvaUI::pollTimerId);
            open.knob->setValue (0.0, juce::dontSendNotification);
            open.glow->setAlpha (1.0f);
            frozen = snapshot (*open.editor);
        });

    const auto reading = readPanel (windowAround (frozen));
    ASSERT_TRUE (reading.has_value());
    EXPECT_NEAR (reading->knob, 0.0f, 0.005f);
    EXPECT_NEAR (reading->glow, 1.0f, PanelReading::tolerance);
    EXPECT_FALSE (reading->shows (processor.getDriveParameter().getValue()));
}

TEST (PanelReading, FindsNoPanelWhereThereIsNone)
{
    juce::Image blank (juce::Image::RGB, 400, 400, true, juce::SoftwareImageType());
    juce::Graphics (blank).fillAll (juce::Colours::darkgrey);
    EXPECT_FALSE (readPanel (blank).has_value());

    // Too small to hold the panel.
    EXPECT_FALSE (readPanel (blank.getClippedImage ({ 0, 0, 299, 400 })).has_value());
}
