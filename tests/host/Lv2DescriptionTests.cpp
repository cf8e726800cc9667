// The bundle's description as LV2 hosts and lilv-utils' tools read it: valid Turtle, both
// plug-ins with their ports, the settings ports (the factors and the filters) as menus,
// version, class and in-place processing.

#include "Formats/LV2/Lv2Ports.h"
#include "Lv2Bundle.h"
#include "Settings/SettingsTable.h"

#include <lilv/lilv.h>
#include <lv2/core/lv2.h>

#include <algorithm>
#include <cstdio>
#include <sstream>

TEST_F (Lv2Bundle, ValidatorAcceptsTheDescription)
{
    std::string files;

    for (const auto& entry : std::filesystem::directory_iterator (bundle()))
        if (entry.path().extension() == ".ttl")
            files += " " + quoted (entry.path().string());

    ASSERT_NE (files.find ("manifest.ttl"), std::string::npos);
    ASSERT_NE (files.find ("torva.ttl"), std::string::npos);

    const auto result = run ("lv2_validate" + files);
    EXPECT_EQ (result.exitStatus, 0) << result.output;
    EXPECT_NE (result.output.find ("Found 0 errors"), std::string::npos) << result.output;
}

namespace
{
/** A port as lv2info lists it: its symbol, type and direction, and lines of its own. */
struct ListedPort
{
    std::string symbol, type, direction;
    std::vector<std::string> lines;
};

std::string listedNumber (const char* label, float value)
{
    char text[64];
    std::snprintf (text, sizeof text, "%-13s%f\n", label, static_cast<double> (value));
    return text;
}

/** A plug-in's ports in the order of their indices, as the table of settings and the port
    layout describe them: the audio ports, then each control port with its name and, for a
    setting's, the range of its values or choices.
*/
std::vector<ListedPort> portsOf (const torva::lv2::PortLayout& layout)
{
    std::vector<ListedPort> ports;

    for (const bool isOutput : { false, true })
        for (std::uint32_t channel = 1; channel <= layout.numChannels; ++channel)
            ports.push_back (
                { std::string ("audio_") + (isOutput ? "out_" : "in_") + std::to_string (channel),
                  "AudioPort",
                  isOutput ? "Output" : "Input",
                  {} });

    const auto& [controls, count] = torva::lv2::controlPorts;
    std::vector<const torva::settings::Lv2Port*> byOffset (controls.begin(),
                                                           controls.begin()
                                                               + static_cast<std::ptrdiff_t> (count));
    std::sort (byOffset.begin(), byOffset.end(), [] (auto* a, auto* b) { return a->offset < b->offset; });

    for (const auto* control : byOffset)
    {
        ListedPort port{ control->symbol,
                         "ControlPort",
                         control == &torva::lv2::latencyPort ? "Output" : "Input",
                         { std::string ("Name:        ") + control->name + "\n" } };

        for (const auto* setting : torva::settings::all)
        {
            if (&setting->lv2 != control)
                continue;

            auto range = setting->range;

            if (setting->hasChoices())
            {
                range = { setting->choices[0].portValue,
                          setting->choices[0].portValue,
                          setting->choices[0].portValue };

                for (const auto& choice : setting->choices)
                {
                    range.minimum = std::min (range.minimum, choice.portValue);
                    range.maximum = std::max (range.maximum, choice.portValue);
                }
            }

            port.lines.push_back (listedNumber ("Minimum:", range.minimum));
            port.lines.push_back (listedNumber ("Maximum:", range.maximum));
            port.lines.push_back (listedNumber ("Default:", range.defaultValue));
        }

        ports.push_back (port);
    }

    return ports;
}
} // namespace

TEST_F (Lv2Bundle, InfoFindsBothPluginsWithTheirPortsAndNoRequiredFeature)
{
    // Every port at the index the layout and the table of settings give it, with its symbol,
    // name and range (the committed description keeps them as they were:
    // DescriptionShowsTheSamePortsAsTheCommittedOne).
    const struct
    {
        const char* uri;
        const char* name;
        std::vector<ListedPort> ports;
    } expectations[] = {
        { stereoUri, "Torva", portsOf (torva::lv2::stereo) },
        { monoUri, "Torva Mono", portsOf (torva::lv2::mono) },
    };

    for (const auto& expected : expectations)
    {
        const auto result = run ("lv2info " + quoted (expected.uri));
        ASSERT_EQ (result.exitStatus, 0) << result.output;
        const auto& text = result.output;

        for (size_t index = 0; index <= expected.ports.size(); ++index)
        {
            const auto start = text.find ("\tPort " + std::to_string (index) + ":\n");

            if (index == expected.ports.size())
            {
                EXPECT_EQ (start, std::string::npos) << expected.uri << ": more ports than expected\n"
                                                     << text;
                break;
            }

            ASSERT_NE (start, std::string::npos) << expected.uri << ": no port " << index << "\n" << text;
            const auto section = text.substr (start, text.find ("\tPort ", start + 1) - start);
            const auto& port = expected.ports[index];

            // lv2info lists a port's types in no fixed order: each is looked for on its own.
            auto lines = port.lines;
            lines.push_back ("http://lv2plug.in/ns/lv2core#" + port.type + "\n");
            lines.push_back ("http://lv2plug.in/ns/lv2core#" + port.direction + "Port\n");
            lines.push_back ("Symbol:      " + port.symbol + "\n");

            for (const auto& line : lines)
                EXPECT_NE (section.find (line), std::string::npos)
                    << expected.uri << ", port " << index << ": " << line << "\n"
                    << section;
        }

        for (const std::string& line :
             { "Name:              " + std::string (expected.name) + "\n",
               std::string ("Author:            Veskaudio"),
               std::string ("Optional Features: "),
               std::string ("http://lv2plug.in/ns/lv2core#hardRTCapable\n"),
               std::string ("http://lv2plug.in/ns/ext/urid#map\n"),
               std::string ("Extension Data:    http://lv2plug.in/ns/ext/state#interface"),
               std::string ("https://veskaudio.com/plugins/torva:UI\n\t\t\tClass:  "
                            "http://lv2plug.in/ns/extensions/ui#X11UI") })
            EXPECT_NE (text.find (line), std::string::npos) << expected.uri << ": " << line;

        EXPECT_EQ (text.find ("Required Features"), std::string::npos) << text;
    }
}

TEST_F (Lv2Bundle, DescriptionShowsTheSamePortsAsTheCommittedOne)
{
    // The description is written from the table of settings at build time; hosts must read
    // from it what they read from the committed one (tests/host/fixtures/lv2-description):
    // each port's index, types, symbol, name, designation, range, properties and scale points.
    // lv2info lists a port's types, properties and scale points in no fixed order, the first
    // of each after its label and the others on lines of their own, so each port's lines are
    // compared as a sorted list without those labels.
    const auto portsShownBy = [] (const std::string& lv2Path, const char* uri)
    {
        const auto result = run ("LV2_PATH=" + quoted (lv2Path) + " lv2info " + quoted (uri));
        EXPECT_EQ (result.exitStatus, 0) << result.output;

        std::vector<std::vector<std::string>> ports;
        std::istringstream lines (result.output);

        for (std::string line; std::getline (lines, line);)
        {
            if (line.rfind ("\tPort ", 0) == 0)
                ports.emplace_back();
            else if (!ports.empty() && line.rfind ("\t\t", 0) == 0)
            {
                for (const std::string label : { "Type:", "Properties:" })
                    if (line.rfind ("\t\t" + label, 0) == 0)
                        line.replace (2, label.size(), std::string (label.size(), ' '));

                ports.back().push_back (line);
            }
            else if (!ports.empty() && !line.empty())
                break; // past the ports
        }

        for (auto& port : ports)
            std::sort (port.begin(), port.end());

        return ports;
    };

    const auto committed = (std::filesystem::path (TORVA_HOST_FIXTURES) / "lv2-description").string();

    for (const auto& described : plugins)
    {
        const auto expected = portsShownBy (committed, described.uri);
        ASSERT_EQ (expected.size(), 2 * described.channels + torva::lv2::controlPorts.second)
            << described.uri;
        EXPECT_EQ (portsShownBy (environment ("LV2_PATH"), described.uri), expected) << described.uri;
    }
}

TEST_F (Lv2Bundle, SettingsPortsAreIntegerChoicesThatHostsDoNotAutomate)
{
    // Hosts show the settings of the menu as menus of the choices the plug-in offers (a
    // toggle as a switch) and leave them out of automation; the latency port is the one
    // they read the plug-in's latency from.
    for (const auto& described : plugins)
    {
        OfflineLv2Host host (described.uri);
        ASSERT_NE (host.plugin, nullptr);
        const auto portBySymbol = [&] (const char* symbol)
        {
            const Node node{ lilv_new_string (host.world.get(), symbol) };
            return lilv_plugin_get_port_by_symbol (host.plugin, node.get());
        };
        const auto has = [&] (const LilvPort* port, const char* property)
        { return lilv_port_has_property (host.plugin, port, host.uri (property).get()); };

        for (const auto* setting : torva::settings::all)
        {
            if (!setting->inMenu)
                continue;

            const auto* port = portBySymbol (setting->lv2.symbol);
            ASSERT_NE (port, nullptr) << setting->lv2.symbol;
            EXPECT_TRUE (has (port, LV2_CORE__integer)) << setting->lv2.symbol;
            EXPECT_TRUE (has (port, "http://lv2plug.in/ns/ext/port-props#notAutomatic"))
                << setting->lv2.symbol;
            EXPECT_EQ (has (port, LV2_CORE__toggled), setting->kind == torva::settings::Kind::toggle)
                << setting->lv2.symbol;
            EXPECT_EQ (has (port, LV2_CORE__enumeration), setting->kind == torva::settings::Kind::list)
                << setting->lv2.symbol;

            std::vector<float> values, expected;
            LilvScalePoints* points = lilv_port_get_scale_points (host.plugin, port);

            LILV_FOREACH (scale_points, i, points)
            values.push_back (
                lilv_node_as_float (lilv_scale_point_get_value (lilv_scale_points_get (points, i))));

            lilv_scale_points_free (points);

            if (setting->kind == torva::settings::Kind::list)
                for (const auto& choice : setting->choices)
                    expected.push_back (choice.portValue);

            std::sort (values.begin(), values.end());
            std::sort (expected.begin(), expected.end());
            EXPECT_EQ (values, expected) << setting->lv2.symbol;
        }

        const auto* latency = portBySymbol ("latency");
        ASSERT_NE (latency, nullptr);
        EXPECT_TRUE (has (latency, LV2_CORE__reportsLatency));
        EXPECT_EQ (lilv_plugin_get_latency_port_index (host.plugin),
                   lilv_port_get_index (host.plugin, latency));
    }
}

TEST_F (Lv2Bundle, DescriptionGivesVersionAndAllowsInPlaceProcessing)
{
    for (const auto& described : plugins)
    {
        OfflineLv2Host host (described.uri);
        ASSERT_NE (host.plugin, nullptr) << described.uri;

        // Asking for the name also loads the plug-in's description into the world.
        const Node name{ lilv_plugin_get_name (host.plugin) };
        EXPECT_STREQ (lilv_node_as_string (name.get()), described.channels == 2 ? "Torva" : "Torva Mono");

        const auto* pluginNode = lilv_plugin_get_uri (host.plugin);
        EXPECT_EQ (host.valueOf (pluginNode, LV2_CORE__minorVersion), TORVA_VERSION_MINOR);
        EXPECT_EQ (host.valueOf (pluginNode, LV2_CORE__microVersion), TORVA_VERSION_PATCH);

        const Node release{ lilv_world_get (host.world.get(),
                                            pluginNode,
                                            host.uri ("http://usefulinc.com/ns/doap#release").get(),
                                            nullptr) };
        ASSERT_NE (release, nullptr);
        EXPECT_EQ (host.valueOf (release.get(), "http://usefulinc.com/ns/doap#revision"), TORVA_VERSION);

        const Node inPlaceBroken = host.uri (LV2_CORE__inPlaceBroken);
        EXPECT_FALSE (lilv_plugin_has_feature (host.plugin, inPlaceBroken.get())) << described.uri;

        // Hosts file it under distortion effects.
        const Node type = host.uri ("http://www.w3.org/1999/02/22-rdf-syntax-ns#type"),
                   distortion = host.uri (LV2_CORE__DistortionPlugin);
        EXPECT_TRUE (lilv_world_ask (host.world.get(), pluginNode, type.get(), distortion.get()))
            << described.uri;
    }
}
