// What Torva.clap tells a CLAP host about itself: both plug-ins in the factory with their IDs,
// names and features, their ports, their Drive and bypass parameters, every setting's parameter
// as its row says, and Drive's text.

#include "ClapPlugin.h"

#include <cmath>
#include <iterator>
#include <utility>
#include <vector>

TEST (ClapFile, OffersAStereoAndAMonoTorva)
{
    // The file is loaded once and shared by every test; a null factory means it did not load, and
    // the test stops there with the reason it gives.
    const auto& file = torva::test::ClapFile::get();
    ASSERT_NE (file.factory, nullptr) << file.error;

    EXPECT_EQ (file.entry->clapVersion.major, 1u);
    // Only the plug-in factory is offered: any other factory ID must give null.
    EXPECT_EQ (file.entry->getFactory ("clap.something-else"), nullptr);

    ASSERT_EQ (file.factory->getPluginCount (file.factory), 2u);
    // Index 2 is one past the two plug-ins, so the factory must refuse it rather than hand out a
    // descriptor.
    EXPECT_EQ (file.factory->getPluginDescriptor (file.factory, 2), nullptr);

    for (std::uint32_t index = 0; index < 2; ++index)
    {
        // Index 0 is the stereo plug-in and index 1 the mono one; each kind supplies the ID and
        // the channel feature its descriptor must carry.
        const auto& kind = index == 0 ? stereo : mono;
        const auto* descriptor = file.factory->getPluginDescriptor (file.factory, index);
        ASSERT_NE (descriptor, nullptr);

        // Hosts store the ID in projects.
        EXPECT_STREQ (descriptor->id, kind.id);
        // Told apart by name in hosts' lists and window titles.
        EXPECT_STREQ (descriptor->name, index == 0 ? "Torva" : "Torva Mono");
        EXPECT_STREQ (descriptor->vendor, "Veskaudio");
        // Hosts link these from their plug-in browsers: the product's page, which the LV2
        // plug-ins' URIs are built on.
        EXPECT_STREQ (descriptor->url, "https://veskaudio.com");
        EXPECT_STREQ (descriptor->manualUrl, "https://veskaudio.com/plugins/torva");
        EXPECT_STREQ (descriptor->supportUrl, "https://veskaudio.com/plugins/torva");
        EXPECT_STREQ (descriptor->version, TORVA_VERSION);
        EXPECT_TRUE (clap::isCompatible (descriptor->clapVersion));
        // Compared as a vector, so the order counts too: audio effect, distortion, then the kind's
        // channel feature.
        EXPECT_EQ (featuresOf (*descriptor),
                   (std::vector<std::string>{ clap::feature::audioEffect,
                                              clap::feature::distortion,
                                              kind.channelFeature }));
    }

    // An ID that the factory does not list creates no plug-in.
    ClapHost unknown ("com.veskaudio.torva.surround");
    EXPECT_EQ (unknown.plugin, nullptr);
}

TEST_P (ClapPlugin, HasOneMainPortEachWayThatMayBeProcessedInPlace)
{
    const auto* ports = host->extension<clap::PluginAudioPorts> (clap::extension::audioPorts);
    ASSERT_NE (ports, nullptr);

    // The same checks hold for the input port and then the output port.
    for (const bool isInput : { true, false })
    {
        EXPECT_EQ (ports->count (host->plugin, isInput), 1u);

        clap::AudioPortInfo info{};
        ASSERT_TRUE (ports->get (host->plugin, 0, isInput, &info));
        EXPECT_EQ (info.id, 0u);
        EXPECT_STREQ (info.name, isInput ? "Input" : "Output");
        // The port is exactly main, with no other flag set.
        EXPECT_EQ (info.flags, clap::audioPortFlag::isMain);
        EXPECT_EQ (info.channelCount, GetParam().numChannels);
        EXPECT_STREQ (info.portType, GetParam().portType);
        // The in-place pair names the port with ID 0 on the other side, so input and output, both
        // ID 0, pair with each other.
        EXPECT_EQ (info.inPlacePair, 0u);

        // Index 1 is past the single port, so it must be refused.
        EXPECT_FALSE (ports->get (host->plugin, 1, isInput, &info));
    }
}

TEST_P (ClapPlugin, OffersDriveAndABypass)
{
    // As hosts have stored them since the first CLAP version: Drive first, then the bypass.
    const struct
    {
        clap::Id id;
        const char* name;
        std::uint32_t flags;
        double defaultValue;
    } expected[] = {
        // Hosts that modulate parameters may modulate Drive (docs/clap.md).
        { clapid::drive,
          "Drive",
          clap::paramFlag::isAutomatable | clap::paramFlag::isModulatable,
          static_cast<double> (torva::defaultDrive) },
        { clapid::bypass,
          "Bypass",
          clap::paramFlag::isBypass | clap::paramFlag::isStepped | clap::paramFlag::isAutomatable,
          0.0 },
    };

    // Index i must give expected[i], which checks the order as well as the contents.
    for (std::uint32_t index = 0; index < std::size (expected); ++index)
    {
        clap::ParamInfo info{};
        ASSERT_TRUE (params().getInfo (host->plugin, index, &info));
        EXPECT_EQ (info.id, expected[index].id);
        EXPECT_STREQ (info.name, expected[index].name);
        EXPECT_STREQ (info.module, "");
        EXPECT_EQ (info.flags, expected[index].flags) << info.name;
        EXPECT_EQ (info.minValue, 0.0);
        EXPECT_EQ (info.maxValue, 1.0);
        EXPECT_EQ (info.defaultValue, expected[index].defaultValue) << info.name;
        // Nothing has set a value yet, so each parameter must read at its default.
        EXPECT_EQ (host->value (info.id), info.defaultValue) << info.name;
    }

    double value = 0.0;
    // The invalid ID names no parameter, so the plug-in reports no value for it.
    EXPECT_FALSE (params().getValue (host->plugin, clap::invalidId, &value));
}

TEST_P (ClapPlugin, ListsEverySettingThatHasAParameterAsItsRowSays)
{
    std::vector<const torva::settings::Setting*> rows;

    // Rows keep the order of settings::all, skipping those without a CLAP parameter, and the
    // plug-in's parameter indices must follow that order.
    for (const auto* setting : torva::settings::all)
        if (setting->clap.exists)
            rows.push_back (setting);

    ASSERT_EQ (params().count (host->plugin), rows.size());

    for (std::uint32_t index = 0; index < rows.size(); ++index)
    {
        const auto& setting = *rows[index];
        // A setting with choices is stepped and spans its choices' values; any other setting spans
        // its range.
        const bool stepped = setting.hasChoices();
        // Every parameter is automatable; the stepped, bypass and modulatable flags are added only
        // where the row asks for them.
        std::uint32_t flags = clap::paramFlag::isAutomatable;
        flags |= stepped ? clap::paramFlag::isStepped : 0u;
        flags |= setting.clap.isBypass ? clap::paramFlag::isBypass : 0u;
        flags |= setting.clap.isModulatable ? clap::paramFlag::isModulatable : 0u;

        clap::ParamInfo info{};
        ASSERT_TRUE (params().getInfo (host->plugin, index, &info));
        EXPECT_EQ (info.id, setting.clap.id) << setting.name;
        EXPECT_STREQ (info.name, setting.name);
        EXPECT_EQ (info.flags, flags) << setting.name;
        EXPECT_EQ (info.minValue,
                   stepped ? setting.choices[0].value : static_cast<double> (setting.range.minimum))
            << setting.name;
        EXPECT_EQ (info.maxValue,
                   stepped ? setting.choices[setting.choices.count - 1].value
                           : static_cast<double> (setting.range.maximum))
            << setting.name;
        EXPECT_EQ (info.defaultValue,
                   stepped ? setting.choices.byDefault().value
                           : static_cast<double> (setting.range.defaultValue))
            << setting.name;
        EXPECT_EQ (host->value (info.id), info.defaultValue) << setting.name;
    }

    clap::ParamInfo info{};
    // The index one past the last row must be refused.
    EXPECT_FALSE (params().getInfo (host->plugin, static_cast<std::uint32_t> (rows.size()), &info));
}

TEST_P (ClapPlugin, DriveTextIsTheOtherFormats)
{
    const struct
    {
        double value;
        const char* text;
    } values[] = { { 0.0, "0 %" },          { 0.2, "20 %" },   { 1.0, "100 %" },
                   { 0.53, "52 %" },        { 0.999, "99 %" }, { 1.0e12, "2147483647 %" },
                   { std::nan (""), "0 %" } };

    for (const auto& value : values)
        EXPECT_EQ (host->text (clapid::drive, value.value), value.text) << value.value;

    EXPECT_EQ (host->text (clapid::bypass, 0.0), "Off");
    EXPECT_EQ (host->text (clapid::bypass, 1.0), "On");
    // ID 7 names no parameter, so no text comes back.
    EXPECT_EQ (host->text (7, 0.0), "(refused)");

    // A short buffer gets the text cut short, still terminated.
    char shortBuffer[3] = { 'x', 'x', 'x' };
    // The full text "100 %" is cut to the two characters that fit before the terminator.
    ASSERT_TRUE (params().valueToText (host->plugin, clapid::drive, 1.0, shortBuffer, sizeof (shortBuffer)));
    EXPECT_STREQ (shortBuffer, "10");

    const struct
    {
        clap::Id id;
        const char* text;
        double value;
    } typed[] = { { clapid::drive, "35 %", static_cast<double> (0.35f) },
                  { clapid::drive, "53 %", static_cast<double> (0.530000031f) },
                  { clapid::drive, "52.5", static_cast<double> (0.525f) },
                  { clapid::bypass, "On", 1.0 },
                  { clapid::bypass, "off", 0.0 } };

    for (const auto& entry : typed)
    {
        // Starting at -1 shows whether the call wrote a value at all.
        double value = -1.0;
        EXPECT_TRUE (params().textToValue (host->plugin, entry.id, entry.text, &value)) << entry.text;
        EXPECT_EQ (value, entry.value) << entry.text;
    }

    // Text without a number names no value.
    for (const auto& [id, text] : { std::pair (clapid::drive, "loud"),
                                    std::pair (clapid::drive, "5 dB"),
                                    std::pair (clapid::bypass, "maybe") })
    {
        // The start value of -1 shows whether a refused call still wrote something; "5 dB" has a
        // number but a unit other than percent, and is refused as well.
        double value = -1.0;
        EXPECT_FALSE (params().textToValue (host->plugin, id, text, &value)) << text;
    }
}
