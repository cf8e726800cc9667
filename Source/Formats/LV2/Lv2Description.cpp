/*
 * Writes the plug-ins' LV2 Turtle description from a template. The section between @BEGIN_PLUGIN@
 * and @END_PLUGIN@ is filled in once for the stereo layout and once for the mono one, then the
 * placeholders outside it. Each plug-in's @PORTS@ becomes its audio ports followed by its control
 * ports: every setting with an LV2 symbol, plus the latency and free-wheeling ports. A malformed
 * version or a leftover placeholder throws std::runtime_error instead of giving text.
 */
#include "Formats/LV2/Lv2Description.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <optional>
#include <stdexcept>
#include <vector>

namespace torva::lv2
{
namespace
{
/** A control port as the description writes it. */
struct ControlPort
{
    // Not owned: it points at a setting's LV2 entry or at latencyPort or freeWheelingPort.
    const settings::Lv2Port* port = nullptr;
    bool isOutput = false;

    /** Integer ports write their numbers as integers, the others with a decimal point. */
    bool isInteger = false;

    /** lv2:default, lv2:minimum, lv2:maximum; none for an output. */
    std::optional<settings::Range> range;

    /** lv2:scalePoint, for an enumeration. */
    const settings::Choices* scalePoints = nullptr;

    const char* unit = nullptr;
};

// std::to_chars writes the shortest text that reads back as the same float, so 1.0f gives "1" and
// 0.5f gives "0.5". A non-integer port then gets ".0" appended ("1.0") unless a point or an
// exponent is already there.
std::string numberText (float value, bool isInteger)
{
    std::array<char, 32> text{};
    const auto end = std::to_chars (text.data(), text.data() + text.size(), value).ptr;
    std::string number (text.data(), end);

    if (!isInteger && number.find_first_of (".e") == std::string::npos)
        number += ".0";

    return number;
}

bool contains (const char* text, const char* part)
{
    return std::string (text).find (part) != std::string::npos;
}

/** The port's units:unit, or nullptr: Drive's fraction, shown as a percentage by the plug-in's
    own texts, has none.
*/
const char* unitOf (settings::Unit unit)
{
    switch (unit)
    {
        case settings::Unit::decibels:
            return "units:db";
        case settings::Unit::percentage:
            break;
    }

    return nullptr;
}

// A setting without choices keeps its own range and unit; one with choices gets a range worked out
// from them and no unit.
ControlPort describeSetting (const settings::Setting& setting)
{
    ControlPort control;
    control.port = &setting.lv2;
    control.isInteger = contains (setting.lv2.properties, "lv2:integer");

    if (!setting.hasChoices())
    {
        control.range = setting.range;
        control.unit = unitOf (setting.range.unit);
        return control;
    }

    // The port's range spans its choices' values; its default is the default choice's.
    const auto& choices = setting.choices;
    // Starting all three at the default's value keeps the default inside the range. Example:
    // choices worth 0, 1 and 2 with 1 as default give minimum 0, maximum 2 and default 1.
    settings::Range range{ choices.byDefault().portValue,
                           choices.byDefault().portValue,
                           choices.byDefault().portValue };

    for (const auto& choice : choices)
    {
        range.minimum = std::min (range.minimum, choice.portValue);
        range.maximum = std::max (range.maximum, choice.portValue);
    }

    control.range = range;

    // Only list settings get scale points; other settings with choices keep just the range.
    if (setting.kind == settings::Kind::list)
        control.scalePoints = &setting.choices;

    return control;
}

/** Every control port, in the order of their indices. */
std::vector<ControlPort> describedControlPorts()
{
    std::vector<ControlPort> ports;

    for (const auto* setting : settings::all)
        if (setting->lv2.symbol != nullptr)
            ports.push_back (describeSetting (*setting));

    // An output with no range, so only its type, index, symbol, name and unit are written.
    ControlPort latency;
    latency.port = &latencyPort;
    latency.isOutput = true;
    latency.isInteger = true;
    latency.unit = "units:frame";
    ports.push_back (latency);

    ControlPort freeWheeling;
    freeWheeling.port = &freeWheelingPort;
    freeWheeling.isInteger = true;
    freeWheeling.range = settings::Range{ 0.0f, 1.0f, freeWheelingDefault };
    ports.push_back (freeWheeling);

    // Sorting by offset orders the ports by their offsets, whatever the order of settings::all and
    // of the two fixed ports added last.
    std::sort (ports.begin(),
               ports.end(),
               [] (const auto& a, const auto& b) { return a.port->offset < b.port->offset; });
    return ports;
}

void replaceAll (std::string& text, const std::string& placeholder, const std::string& value)
{
    // Searching on from past the inserted value stops a value that contains the placeholder from
    // being replaced again, which would otherwise repeat without end.
    for (auto at = text.find (placeholder); at != std::string::npos;
         at = text.find (placeholder, at + value.size()))
        text.replace (at, placeholder.size(), value);
}

/** The version's three numbers, or an exception. */
std::array<std::string, 3> versionNumbers (const std::string& version)
{
    std::array<std::string, 3> numbers;
    std::size_t start = 0;

    for (std::size_t i = 0; i < numbers.size(); ++i)
    {
        const auto end = i + 1 < numbers.size() ? version.find ('.', start) : version.size();

        // end == start catches an empty number, as in "1..3".
        if (end == std::string::npos || end == start || version.find_first_not_of ("0123456789", start) < end)
            throw std::runtime_error ("the version is not of three numbers: \"" + version + "\"");

        numbers[i] = version.substr (start, end - start);
        start = end + 1;
    }

    return numbers;
}

void checkAllFilledIn (const std::string& text)
{
    // Each '@' that does not start "@prefix " throws, naming the text from it up to the next space
    // or newline.
    const auto at = text.find ('@');

    // Turtle's own '@' starts "@prefix"; any other is a placeholder left over.
    for (auto position = at; position != std::string::npos; position = text.find ('@', position + 1))
        if (text.compare (position, 8, "@prefix ") != 0)
            throw std::runtime_error (
                "a placeholder the template does not know: "
                + text.substr (position, text.find_first_of ("\n ", position) - position));
}
} // namespace

std::string describePorts (const PortLayout& layout)
{
    std::vector<std::string> objects;

    // All inputs come before all outputs. Mono names its ports "Audio In" and "Audio Out" with
    // pg:center; stereo numbers them ("Audio In 1", "Audio In 2") with pg:left and pg:right.
    for (const bool isOutput : { false, true })
        for (std::uint32_t channel = 0; channel < layout.numChannels; ++channel)
        {
            const auto number = std::to_string (channel + 1);
            const char* designation = layout.numChannels == 1 ? "pg:center"
                                      : channel == 0          ? "pg:left"
                                                              : "pg:right";
            std::string port =
                std::string ("        a lv2:AudioPort , ") + (isOutput ? "lv2:OutputPort" : "lv2:InputPort")
                + " ;\n        lv2:index "
                + std::to_string (isOutput ? layout.audioOutput (channel) : layout.audioInput (channel))
                + " ;\n        lv2:symbol \"audio_" + (isOutput ? "out_" : "in_") + number
                + "\" ;\n        lv2:name \"Audio " + (isOutput ? "Out" : "In")
                + (layout.numChannels == 1 ? "" : " " + number) + "\" ;\n        pg:group <"
                + (isOutput ? layout.output.uri : layout.input.uri) + "> ;\n        lv2:designation "
                + designation + "\n";
            objects.push_back (port);
        }

    for (const auto& control : describedControlPorts())
    {
        std::vector<std::string> statements{
            std::string ("a lv2:ControlPort , ") + (control.isOutput ? "lv2:OutputPort" : "lv2:InputPort"),
            "lv2:index " + std::to_string (layout.port (*control.port)),
            std::string ("lv2:symbol \"") + control.port->symbol + "\"",
            std::string ("lv2:name \"") + control.port->name + "\"",
        };

        // An empty designation or properties string writes no statement.
        if (*control.port->designation != '\0')
            statements.push_back (std::string ("lv2:designation ") + control.port->designation);

        // Outputs have no range, so only inputs get default, minimum and maximum.
        if (control.range.has_value())
        {
            statements.push_back ("lv2:default "
                                  + numberText (control.range->defaultValue, control.isInteger));
            statements.push_back ("lv2:minimum " + numberText (control.range->minimum, control.isInteger));
            statements.push_back ("lv2:maximum " + numberText (control.range->maximum, control.isInteger));
        }

        if (*control.port->properties != '\0')
            statements.push_back (std::string ("lv2:portProperty ") + control.port->properties);

        if (control.scalePoints != nullptr)
        {
            std::string points;

            // Scale points join as "[ rdfs:label ... ; rdf:value ... ] , [ ... ]", each value
            // written the way the port writes its numbers.
            for (const auto& choice : *control.scalePoints)
                points += std::string (points.empty() ? "" : " , ") + "[ rdfs:label \"" + choice.label.c_str()
                          + "\" ; rdf:value " + numberText (choice.portValue, control.isInteger) + " ]";

            statements.push_back ("lv2:scalePoint " + points);
        }

        if (control.unit != nullptr)
            statements.push_back (std::string ("units:unit ") + control.unit);

        std::string port;

        // Each statement goes on its own indented line; all but the last end in " ;", as Turtle
        // separates the predicates of one subject.
        for (std::size_t i = 0; i < statements.size(); ++i)
            port += "        " + statements[i] + (i + 1 < statements.size() ? " ;\n" : "\n");

        objects.push_back (port);
    }

    std::string text;

    // Ports become bracketed blank nodes separated by " , ", so the whole text stands as one
    // Turtle object list.
    for (const auto& object : objects)
        text += (text.empty() ? "[\n" : " , [\n") + object + "    ]";

    return text;
}

std::string writeDescription (const std::string& templateText, const DescriptionDetails& details)
{
    const std::string begin = "@BEGIN_PLUGIN@\n", end = "@END_PLUGIN@\n";
    const auto sectionStart = templateText.find (begin);
    const auto sectionEnd = templateText.find (end);

    // Both markers must be present with the end after the begin; only the first of each counts.
    if (sectionStart == std::string::npos || sectionEnd == std::string::npos || sectionEnd < sectionStart)
        throw std::runtime_error ("the template has no section between @BEGIN_PLUGIN@ and @END_PLUGIN@");

    const auto section =
        templateText.substr (sectionStart + begin.size(), sectionEnd - sectionStart - begin.size());
    // Parsed before any filling in, so a malformed version throws early; only the minor and patch
    // numbers are substituted on their own.
    const auto version = versionNumbers (details.version);
    std::string plugins;

    // The section is filled in once per layout, stereo first, and the copies are joined in that
    // order.
    for (const auto* layout : { &stereo, &mono })
    {
        auto text = section;
        replaceAll (text, "@URI@", layout->uri);
        replaceAll (text, "@NAME@", layout->variant.name);
        replaceAll (text, "@DESCRIPTION@", layout->variant.description);
        replaceAll (text, "@INPUT_GROUP@", layout->input.uri);
        replaceAll (text, "@INPUT_GROUP_SYMBOL@", layout->input.symbol);
        replaceAll (text, "@OUTPUT_GROUP@", layout->output.uri);
        replaceAll (text, "@OUTPUT_GROUP_SYMBOL@", layout->output.symbol);
        replaceAll (text, "@GROUP_CLASS@", layout->numChannels == 1 ? "MonoGroup" : "StereoGroup");
        replaceAll (text, "@PORTS@", describePorts (*layout));
        plugins += text;
    }

    // Text before the begin marker and after the end marker's line is kept, and the placeholders
    // there are shared by both plug-ins, so they are filled in once.
    auto text =
        templateText.substr (0, sectionStart) + plugins + templateText.substr (sectionEnd + end.size());
    replaceAll (text, "@UI_URI@", uiUri);
    replaceAll (text, "@VERSION@", details.version);
    replaceAll (text, "@VERSION_MINOR@", version[1]);
    replaceAll (text, "@VERSION_PATCH@", version[2]);
    replaceAll (text, "@BINARY@", details.binary);
    replaceAll (text, "@UI_BINARY@", details.uiBinary);
    // Checked last, so any placeholder neither pass filled in makes this throw instead of
    // returning the text.
    checkAllFilledIn (text);
    return text;
}
} // namespace torva::lv2
