// Paints the editor's four bitmaps and writes them as PNG files into the folder given
// on the command line (the source folder of the components that embed them).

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

        writePng (PanelBackground::paint(), folder.getChildFile ("torva.png"));
        writePng (PanelGlow::paint(), folder.getChildFile ("torva_light.png"));
        writePng (KnobBody::paint(), folder.getChildFile ("fond.png"));
        writePng (KnobPointer::paint(), folder.getChildFile ("marque.png"));
    }
    catch (const std::exception& e)
    {
        std::cerr << "torva-artwork: " << e.what() << "\n";
        return 1;
    }

    return 0;
}
