#include "LampStateFile.h"

#include "engine/BoundedFileRead.h"
#include "engine/StoredTextCheck.h"

namespace
{
    const juce::Identifier tag ("KorvalinLampSimulator");

    // One element of six attributes. The WiFi details arrive in one datagram of at most
    // 2 KB, so even escaped the file stays far below this.
    constexpr size_t maxFileBytes = 64 * 1024;
    constexpr StoredTextCheck::Limits fileLimits { maxFileBytes, 1, 1, 16, 24 * 1024 };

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
    juce::MemoryBlock bytes;

    if (BoundedFileRead::read (file, maxFileBytes, bytes) != BoundedFileRead::Outcome::read)
        return false;

    // JUCE's parser hangs or crashes on some text, so it only sees text that passed the
    // check; the check also refuses an element that was cut short, which JUCE would take.
    const auto* text = static_cast<const char*> (bytes.getData());

    if (! StoredTextCheck::isSafeXml (text, bytes.getSize(), fileLimits))
        return false;

    const auto xml = juce::parseXML (juce::String::fromUTF8 (text, (int) bytes.getSize()));

    if (xml == nullptr || ! xml->hasTagName (tag.toString()))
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

    // Renames the temporary over the old file (File::replaceFileIn): there is no moment
    // without a file.
    juce::TemporaryFile temporary (file);

    return xml.writeTo (temporary.getFile())
        && temporary.overwriteTargetFileWithTemporary();
}
