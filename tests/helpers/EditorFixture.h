#pragma once

#include "helpers/EditorHarness.h"
#include "helpers/EngineFixture.h"

#include <string>
#include <vector>

/** What a host sees of the processor's parameters: gestures and values, in order. */
class EditorHostRecorder  : public juce::AudioProcessorListener
{
public:
    std::vector<std::string> events;

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        events.push_back ("value " + std::to_string (index) + " " + juce::String (value, 1).toStdString());
    }

    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
    {
        events.push_back ("begin " + std::to_string (index));
    }

    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override
    {
        events.push_back ("end " + std::to_string (index));
    }

    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
};

/** A processor with its lamp on 127.0.0.1 and, once opened, its editor in a stand-in
    window (see EditorWindow), with a host listening to the processor. */
class EditorFixture  : public EngineFixture
{
protected:
    EditorFixture()
    {
        processor->addListener (&host);
    }

    ~EditorFixture() override
    {
        closeEditor();
        processor->removeListener (&host);
    }

    /** Opens the editor the way a host does. Set the processor up before calling this. */
    void openEditor()
    {
        editor = dynamic_cast<VantuAudioProcessorEditor*> (processor->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr) << "createEditor must return the plug-in's own editor";
        window = std::make_unique<EditorWindow> (*editor);
        controls = std::make_unique<EditorControls> (*editor);
    }

    void closeEditor()
    {
        controls.reset();
        window.reset();

        // As the plug-in client does before it deletes an editor.
        if (editor != nullptr)
            processor->editorBeingDeleted (editor);

        delete editor;
        editor = nullptr;
    }

    /** Every value of the processor that the editor could change, in one text. */
    juce::String processorState() const
    {
        auto& p = *processor;
        return juce::StringArray {
            "brightness " + juce::String (p.brightness.load()) + " dirty " + juce::String ((int) p.brightnessDirty.load())
                + " user " + juce::String ((int) p.brightnessUserSet.load()),
            "lampMode " + juce::String (p.lampMode.load()) + " dirty " + juce::String ((int) p.lampModeDirty.load())
                + " user " + juce::String ((int) p.lampModeUserSet.load()),
            "studio " + juce::String (p.studio.load()) + " dirty " + juce::String ((int) p.studioDirty.load())
                + " user " + juce::String ((int) p.studioUserSet.load()) + " port " + juce::String (p.devicePort),
            "manualOn " + juce::String (p.manualOnParam->get() ? 1 : 0) + "/" + juce::String ((int) p.manualOn.load()),
            "connected " + juce::String ((int) p.connected.load()),
            "deviceIp " + p.deviceIp, "ssid " + p.wifiSsid, "pass " + p.wifiPass, "status " + p.statusText
        }.joinIntoString ("\n");
    }

    std::unique_ptr<VantuAudioProcessor> processor = makeProcessor();
    EditorHostRecorder host;
    VantuAudioProcessorEditor* editor = nullptr;
    std::unique_ptr<EditorWindow> window;
    std::unique_ptr<EditorControls> controls;
};
