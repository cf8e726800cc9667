// Paints the editor's four bitmaps at 1x, 2x and 3x and writes them as PNG files into the
// folder given on the command line (the source folder of the components that embed them).

#include "KnobBody.h"
#include "KnobPointer.h"
#include "PanelBackground.h"
#include "PanelGlow.h"

#include <juce_events/juce_events.h>

#include <iostream>
#include <stdexcept>

namespace
{
void writePng (const juce::Image& image, const juce::File& file)
{
    // JUCE writes an ARGB image as 8-bit RGBA (colour type 6), unpremultiplying each pixel.
    jassert (image.getFormat() == juce::Image::ARGB);

    file.deleteFile();
    juce::FileOutputStream stream (file);

    if (!stream.openedOk() || !juce::PNGImageFormat().writeImageToStream (image, stream))
        throw std::runtime_error ("cannot write " + file.getFullPathName().toStdString());

    stream.flush();
    std::cout << "wrote " << file.getFullPathName() << " (" << stream.getPosition() << " bytes)\n";
}
} // namespace

int main (int argc, char* argv[])
{
    if (argc != 2)
    {
        std::cerr << "usage: torva-artwork <output folder>\n";
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI juceForFonts;
    using namespace torva::artwork;

    try
    {
        const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);

        if (!folder.createDirectory())
            throw std::runtime_error ("cannot create " + folder.getFullPathName().toStdString());

        // Each picture at 1x for ordinary screens and at 2x and 3x for dense ones, painted
        // afresh at each size rather than enlarged: torva.png, torva_2x.png, torva_3x.png.
        for (int scale : { 1, 2, 3 })
        {
            const auto file = [&folder, scale] (const char* name)
            {
                const auto suffix = scale == 1 ? juce::String() : "_" + juce::String (scale) + "x";
                return folder.getChildFile (name + suffix + ".png");
            };

            writePng (PanelBackground::paint (scale), file ("torva"));
            writePng (PanelGlow::paint (scale), file ("torva_light"));
            writePng (KnobBody::paint (scale), file ("fond"));
            writePng (KnobPointer::paint (scale), file ("marque"));
        }
    }
    catch (const std::exception& e)
    {
        std::cerr << "torva-artwork: " << e.what() << "\n";
        return 1;
    }

    return 0;
}
