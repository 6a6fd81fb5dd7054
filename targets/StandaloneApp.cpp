// The standalone program's application object. It is JUCE's own standalone window,
// except that the window keeps its settings in the same settings object as the lamp
// settings, so neither side's saves can undo the other's.

#include <juce_audio_plugin_client/juce_audio_plugin_client.h>
#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>

#if JucePlugin_Build_Standalone

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include "engine/SettingsStore.h"

namespace
{
// Application object that owns the plug-in's standalone window: JUCE calls initialise at start,
// systemRequestedQuit whenever a quit is asked for, and shutdown at the end.
class KorvalinStandaloneApp  : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override              { return JucePlugin_Name; }
    const juce::String getApplicationVersion() override           { return JucePlugin_VersionString; }
    // Several copies may run at once, and a second launch leaves this one untouched.
    bool moreThanOneInstanceAllowed() override                    { return true; }
    void anotherInstanceStarted (const juce::String&) override    {}

    void initialise (const juce::String&) override
    {
        mainWindow = std::make_unique<juce::StandaloneFilterWindow> (getApplicationName(),
                                                                     juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
                                                                     getSettingsFile(),
                                                                     false);
        mainWindow->setVisible (true);
    }

    void shutdown() override
    {
        // The window is released before the final save through SettingsStore, so that save comes
        // after anything the window writes while it is being destroyed.
        mainWindow = nullptr;
        SettingsStore::getInstance()->saveMerging ({});
    }

    void systemRequestedQuit() override
    {
        // The plug-in's state is saved first, so it is already written even if open dialogs delay
        // the quit.
        if (mainWindow != nullptr)
            mainWindow->pluginHolder->savePluginState();

        // While modal components were still open, they are cancelled and the same request is asked
        // again 100 ms later through the running application, and that repeats until none are
        // left; only then does quit() run.
        if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
        {
            juce::Timer::callAfterDelay (100, []
            {
                if (auto* app = juce::JUCEApplicationBase::getInstance())
                    app->systemRequestedQuit();
            });
        }
        else
        {
            quit();
        }
    }

private:
    // Null before initialise and after shutdown; systemRequestedQuit checks for that.
    std::unique_ptr<juce::StandaloneFilterWindow> mainWindow;
};
}

// The factory JUCE's startup code calls to create the application object.
juce::JUCEApplicationBase* juce_CreateApplication();
juce::JUCEApplicationBase* juce_CreateApplication()    { return new KorvalinStandaloneApp(); }

#endif
