#include "LampStateFile.h"

namespace
{
    const juce::Identifier tag ("KorvalinLampSimulator");

    /** Digits only, no sign: anything else in the file is not what this program wrote. */
    bool readInt (const juce::XmlElement& xml, const char* name, int low, int high, int& value)
    {
        const auto text = xml.getStringAttribute (name);

        if (text.isEmpty() || text.length() > 6 || ! text.containsOnly ("0123456789"))
            return false;

        const auto number = text.getIntValue();

        if (number < low || number > high)
            return false;

        value = number;
        return true;
    }
}

bool LampStateFile::load (const juce::File& file, LampSimulator::Settings& settings)
{
    if (! file.existsAsFile())
        return false;

    // JUCE's parser takes an element that was cut short; this file is one empty element,
    // so one that does not end as such is broken.
    const auto text = file.loadFileAsString();
    juce::XmlDocument document (text);
    const auto xml = document.getDocumentElement();

    if (xml == nullptr || document.getLastParseError().isNotEmpty()
        || ! xml->hasTagName (tag.toString()) || ! text.trimEnd().endsWith ("/>"))
        return false;

    readInt (*xml, "brightness", 5, 100, settings.brightness);
    readInt (*xml, "mode", 0, 1, settings.mode);
    readInt (*xml, "studio", 0, 5, settings.studio);

    if (xml->hasAttribute ("wifiName"))
        settings.wifiName = xml->getStringAttribute ("wifiName");

    if (xml->hasAttribute ("wifiPassword"))
        settings.wifiPassword = xml->getStringAttribute ("wifiPassword");

    int setupMode = 0;

    if (readInt (*xml, "setupMode", 0, 1, setupMode))
        settings.setupMode = setupMode == 1;

    return true;
}

bool LampStateFile::save (const juce::File& file, const LampSimulator::Settings& settings)
{
    juce::XmlElement xml (tag);
    xml.setAttribute ("brightness", settings.brightness);
    xml.setAttribute ("mode", settings.mode);
    xml.setAttribute ("studio", settings.studio);
    xml.setAttribute ("wifiName", settings.wifiName);
    xml.setAttribute ("wifiPassword", settings.wifiPassword);
    xml.setAttribute ("setupMode", settings.setupMode ? 1 : 0);

    if (! file.getParentDirectory().createDirectory())
        return false;

    // replaceFileIn renames over the old file in one step; TemporaryFile's own overwrite
    // deletes the old file first, which would leave a moment with no file at all.
    juce::TemporaryFile temporary (file);

    return xml.writeTo (temporary.getFile())
        && temporary.getFile().replaceFileIn (file);
}
