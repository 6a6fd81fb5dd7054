// Renders both pages of the real editor to PNG files at twice the size (as on a
// high-density screen), for the documentation:
//     render-editor-pictures OUTPUT_FOLDER
// It builds a processor, which talks to the lamp: run it only inside
// tools/in-private-network.sh. The shown lamp address is display text only.

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "engine/VantuAudioProcessor.h"
#include "ui/VantuAudioProcessorEditor.h"

#include <cstdlib>
#include <iostream>

namespace
{
    bool onlyLoopback()
    {
        for (auto& address : juce::IPAddress::getAllAddresses (true))
            if (address != juce::IPAddress::local (address.isIPv6))
                return false;

        return true;
    }

    bool writePng (juce::Component& c, const juce::File& file)
    {
        const auto image = c.createComponentSnapshot (c.getLocalBounds(), true, 2.0f);
        file.deleteFile();
        juce::FileOutputStream out (file);
        juce::PNGImageFormat png;
        return out.openedOk() && png.writeImageToStream (image, out);
    }

    template <typename ComponentType>
    ComponentType* findChild (juce::Component& parent, int index)
    {
        return dynamic_cast<ComponentType*> (parent.getChildComponent (index));
    }

    int render (const juce::File& folder)
    {
        VantuAudioProcessor processor;
        processor.manualOnParam->setValueNotifyingHost (1.0f);
        processor.manualOn.store (true);
        processor.connected.store (true);
        processor.brightness.store (80);
        processor.lampMode.store (1);
        processor.studio.store (2);
        processor.wifiSsid = "Studio Network";
        {
            const juce::ScopedLock lock (processor.ipLock);
            processor.displayIp = "192.168.1.42";
        }

        int result = 0;
        {
            VantuAudioProcessorEditor editor (processor);
            editor.timerCallback();

            if (! writePng (editor, folder.getChildFile ("main-page.png")))
                result = 1;

            editor.setSettingsPage (true);

            if (auto* password = findChild<juce::TextEditor> (editor, 6))
                password->setText ("password");

            processor.setStatus ("WiFi details sent, waiting for ESP confirmation");
            editor.timerCallback();

            if (! writePng (editor, folder.getChildFile ("settings-page.png")))
                result = 1;
        }

        processor.manualOn.store (false);
        processor.manualOnParam->setValueNotifyingHost (0.0f);
        return result;
    }
}

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: render-editor-pictures OUTPUT_FOLDER\n";
        return 2;
    }

    if (! onlyLoopback())
    {
        std::cerr << "refusing to run outside a private network: use tools/in-private-network.sh\n";
        return 2;
    }

    // A settings file of its own, so that no user's lamp settings show up in the pictures
    // and no user's lamp address is known to the processor.
    const auto home = juce::File::createTempFile ("korvalin-pictures");
    home.createDirectory();
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);

    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (juce::CharPointer_UTF8 (argv[1]));
    folder.createDirectory();

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI gui;
        result = render (folder);
    }

    home.deleteRecursively();

    if (result == 0)
        std::cout << "wrote " << folder.getChildFile ("main-page.png").getFullPathName() << " and settings-page.png\n";

    return result;
}
