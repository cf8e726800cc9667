/*
 * Tests Drive as a host and its user see it: the text shown for a value, the value read from typed
 * text, and values stored as the host gives them. DriveText runs one check per TextCase, each
 * pairing a value with the exact text getText must give. Every test builds a fresh processor and
 * touches only its Drive parameter.
 */
#include "Parameters/SettingParameter.h"
#include "PluginProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

// A Drive value and the exact text expected for it.
struct TextCase
{
    float value;
    const char* text;
};

class DriveText : public ::testing::TestWithParam<TextCase>
{
};

TEST_P (DriveText, IsTheTruncatedPercentage)
{
    TorvaAudioProcessor processor;
    // A maximum length of 1024 leaves the text untruncated.
    EXPECT_EQ (processor.getDriveParameter().getText (GetParam().value, 1024),
               juce::String (GetParam().text));
}

// The text truncates toward zero. For example, -0.005f * 100 is -0.5, which truncates to 0 and
// shows as "0 %", not "-0 %".
INSTANTIATE_TEST_SUITE_P (
    Parameter,
    DriveText,
    ::testing::Values (TextCase{ 0.2f, "20 %" },
                       TextCase{ 1.0f, "100 %" },
                       TextCase{ 0.999f, "99 %" },
                       TextCase{ 0.005f, "0 %" },
                       TextCase{ -0.005f, "0 %" },
                       // 0.53f * 100 is 52.999996f in float: truncation drops the fraction.
                       TextCase{ 0.53f, "52 %" },
                       TextCase{ 0.59f, "58 %" },
                       TextCase{ 0.0f, "0 %" },
                       TextCase{ -0.5f, "-50 %" },
                       TextCase{ 1.5f, "150 %" },
                       // Values no int can hold still get a defined text.
                       TextCase{ 1.0e30f, "2147483647 %" },
                       TextCase{ -1.0e30f, "-2147483648 %" },
                       TextCase{ std::numeric_limits<float>::quiet_NaN(), "0 %" }));

TEST (Parameter, IsTheOneDriveParameterWithItsDefault)
{
    TorvaAudioProcessor processor;
    const auto& parameters = processor.getParameters();

    // The table's VST parameters, which the table holds to Drive alone.
    ASSERT_EQ (static_cast<size_t> (parameters.size()), torva::settings::vstParameters.size());
    auto* parameter = parameters[0];
    EXPECT_EQ (parameter, &processor.getDriveParameter());
    EXPECT_EQ (parameter->getName (1024), "Drive");
    // The name is cut to the maximum length asked for: "Drive" at 3 becomes "Dri".
    EXPECT_EQ (parameter->getName (3), "Dri");
    EXPECT_EQ (parameter->getLabel(), "");
    // A new processor holds its default value 0.2.
    EXPECT_EQ (parameter->getValue(), 0.2f);
    EXPECT_EQ (parameter->getDefaultValue(), 0.2f);
    EXPECT_EQ (parameter->getCurrentValueAsText(), "20 %");
    EXPECT_TRUE (parameter->isAutomatable());
    EXPECT_FALSE (parameter->isMetaParameter());
    EXPECT_EQ (processor.getDriveParameter().getParameterID(), "drive");
}

TEST (Parameter, StoresHostValuesWithoutClamping)
{
    TorvaAudioProcessor processor;
    auto& drive = processor.getDriveParameter();

    for (const float value : { -0.5f, 0.0f, 0.73f, 1.0f, 7.25f, -0.0f })
    {
        // No listener is attached. Values below 0, above 1 and a negative zero all read back as
        // given.
        drive.setValueNotifyingHost (value);
        EXPECT_EQ (drive.getValue(), value);
    }
}

TEST (Parameter, ReadsTypedTextBack)
{
    TorvaAudioProcessor processor;
    auto& drive = processor.getDriveParameter();
    // The value 0.3 is set first, so texts that fail to parse can be seen to leave it alone.
    drive.setValue (0.3f);

    // The space and the percent sign are both optional, and the result equals the float quotient
    // 52.0f / 100.0f.
    EXPECT_EQ (drive.getValueForText ("52 %"), 52.0f / 100.0f);
    EXPECT_EQ (drive.getValueForText ("52%"), 52.0f / 100.0f);
    EXPECT_EQ (drive.getValueForText (" 75 "), 0.75f);
    EXPECT_EQ (drive.getValueForText ("12.5 %"), 0.125f);
    EXPECT_EQ (drive.getValueForText ("-10 %"), -0.1f);
    EXPECT_EQ (drive.getValueForText ("+40 %"), 0.4f);

    // Text that is not a percentage leaves the value where it is.
    for (const char* text : { "", "%", "loud", "50 dB", "nan", "inf %", "1e3", "12 % %" })
        EXPECT_EQ (drive.getValueForText (text), 0.3f) << text;
}

TEST (Parameter, TypedPercentageShowsAsTyped)
{
    // 53 / 100 in float shows as "52 %"; typing "53 %" must show "53 %" again, and the
    // text shown for any value must read back to a value shown the same.
    TorvaAudioProcessor processor;
    auto& drive = processor.getDriveParameter();

    // ASSERT stops at the first typed percentage that does not show as typed, rather than failing
    // up to 2001 times. Each value must also stay within 1e-6 of percent / 100.
    for (int percent = -1000; percent <= 1000; ++percent)
    {
        const auto typed = juce::String (percent) + " %";
        const float value = drive.getValueForText (typed);
        ASSERT_EQ (drive.getText (value, 1024), typed);
        EXPECT_LE (std::abs (value - static_cast<float> (percent) / 100.0f), 1.0e-6f) << typed;
    }

    // 0.53f * 100 gives 52.999996f, which truncates to 52. Reading "53 %" therefore gives the next
    // float above 0.53f, which shows as 53; the negative case mirrors it.
    EXPECT_EQ (drive.getValueForText ("53 %"), std::nextafter (0.53f, 1.0f));
    EXPECT_EQ (drive.getValueForText ("-53 %"), -std::nextafter (0.53f, 1.0f));
    // Fractional text gets no such nudge: "52.5 %" reads as 0.525f.
    EXPECT_EQ (drive.getValueForText ("52.5 %"), 0.525f); // a fraction is taken as it stands

    // Shown text read back must show the same again, across zeros of both signs, very large values
    // and very small ones.
    for (const float value :
         { 0.5300001f, 0.99999994f, 0.0f, -0.0f, 3.0e38f, -1.0e30f, 1.0e-30f, 1234.5678f })
    {
        const auto shown = drive.getText (value, 1024);
        EXPECT_EQ (drive.getText (drive.getValueForText (shown), 1024), shown) << value;
    }
}
