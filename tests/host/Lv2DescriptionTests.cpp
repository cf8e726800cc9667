// The bundle's description as LV2 hosts and lilv-utils' tools read it: valid Turtle, both
// plug-ins with their ports, the settings ports (the factors and the filters) as menus,
// version, class and in-place processing.

#include "Formats/LV2/Lv2Ports.h"
#include "Lv2Bundle.h"
#include "Oversampling/OversamplingSettings.h"

#include <lilv/lilv.h>
#include <lv2/core/lv2.h>

#include <algorithm>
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

TEST_F (Lv2Bundle, InfoFindsBothPluginsWithTheirPortsAndNoRequiredFeature)
{
    // Audio ports keep the symbols and indices of Torva 1.1.0's LV2, whose sessions
    // connect them, and so do the latency and free-wheeling ports of the stereo plug-in.
    struct Port
    {
        const char* symbol;
        const char* type;
        const char* direction;
        const char* details;
    };

    const Port drive{ "drive",
                      "ControlPort",
                      "Input",
                      "Name:        Drive\n\t\tMinimum:     0.000000\n\t\tMaximum:     "
                      "1.000000\n\t\tDefault:     0.200000\n" },
        latency{ "latency", "ControlPort", "Output", "Designation: http://lv2plug.in/ns/lv2core#latency\n" },
        freeWheeling{ "freeWheeling",
                      "ControlPort",
                      "Input",
                      "Designation: http://lv2plug.in/ns/lv2core#freeWheeling\n" },
        oversampling{ "oversampling",
                      "ControlPort",
                      "Input",
                      "Name:        Oversampling\n\t\tMinimum:     1.000000\n\t\tMaximum:     "
                      "16.000000\n\t\tDefault:     1.000000\n" },
        renderOversampling{ "render_oversampling",
                            "ControlPort",
                            "Input",
                            "Name:        When rendering\n\t\tMinimum:     1.000000\n\t\tMaximum:     "
                            "32.000000\n\t\tDefault:     1.000000\n" },
        enabled{ "enabled", "ControlPort", "Input", "Designation: http://lv2plug.in/ns/lv2core#enabled\n" },
        filters{ "filters",
                 "ControlPort",
                 "Input",
                 "Name:        Filters\n\t\tMinimum:     0.000000\n\t\tMaximum:     "
                 "1.000000\n\t\tDefault:     0.000000\n" };

    const struct
    {
        const char* uri;
        const char* name;
        std::vector<Port> ports;
    } expectations[] = {
        { stereoUri,
          "Torva",
          { { "audio_in_1", "AudioPort", "Input", "" },
            { "audio_in_2", "AudioPort", "Input", "" },
            { "audio_out_1", "AudioPort", "Output", "" },
            { "audio_out_2", "AudioPort", "Output", "" },
            drive,
            oversampling,
            latency,
            freeWheeling,
            renderOversampling,
            enabled,
            filters } },
        { monoUri,
          "Torva Mono",
          { { "audio_in_1", "AudioPort", "Input", "" },
            { "audio_out_1", "AudioPort", "Output", "" },
            drive,
            oversampling,
            latency,
            freeWheeling,
            renderOversampling,
            enabled,
            filters } },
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
            for (const std::string& line :
                 { "http://lv2plug.in/ns/lv2core#" + std::string (port.type) + "\n",
                   "http://lv2plug.in/ns/lv2core#" + std::string (port.direction) + "Port\n",
                   "Symbol:      " + std::string (port.symbol) + "\n",
                   std::string (port.details) })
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
        ASSERT_EQ (expected.size(), described.channels == 2 ? 11u : 9u) << described.uri;
        EXPECT_EQ (portsShownBy (environment ("LV2_PATH"), described.uri), expected) << described.uri;
    }
}

TEST_F (Lv2Bundle, SettingsPortsAreIntegerChoicesThatHostsDoNotAutomate)
{
    // Hosts show the oversampling settings as menus of the choices the plug-in offers and
    // leave them out of automation; the latency port is the one they read the plug-in's
    // latency from.
    std::vector<float> playbackChoices{ 1 }, renderingChoices{ 1 };

    for (const int factor : OversamplingSettings::factors)
    {
        if (OversamplingSettings::isPlaybackFactor (factor))
            playbackChoices.push_back (static_cast<float> (factor));

        renderingChoices.push_back (static_cast<float> (factor));
    }

    const struct
    {
        const char* symbol;
        std::vector<float> values;
    } settings[] = { { "oversampling", playbackChoices },
                     { "render_oversampling", renderingChoices },
                     { "filters", { 0.0f, 1.0f } } };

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

        for (const auto& setting : settings)
        {
            const auto* port = portBySymbol (setting.symbol);
            ASSERT_NE (port, nullptr) << setting.symbol;
            EXPECT_TRUE (has (port, LV2_CORE__integer)) << setting.symbol;
            EXPECT_TRUE (has (port, LV2_CORE__enumeration)) << setting.symbol;
            EXPECT_TRUE (has (port, "http://lv2plug.in/ns/ext/port-props#notAutomatic")) << setting.symbol;

            std::vector<float> values;
            LilvScalePoints* points = lilv_port_get_scale_points (host.plugin, port);

            LILV_FOREACH (scale_points, i, points)
            values.push_back (
                lilv_node_as_float (lilv_scale_point_get_value (lilv_scale_points_get (points, i))));

            lilv_scale_points_free (points);
            std::sort (values.begin(), values.end());
            EXPECT_EQ (values, setting.values) << setting.symbol;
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
