#include "helpers/EngineFixture.h"
#include "helpers/StatusTexts.h"

#include <functional>
#include <thread>
#include <optional>

namespace
{
    const juce::String xmlHeader { "<?xml version=\"1.0\" encoding=\"UTF-8\"?> " };

    /** A state blob as the framework lays it out: magic, little-endian length, the text
        and a zero byte. The length field can be given to build damaged blobs. */
    juce::MemoryBlock makeBlob (const juce::String& text, std::optional<juce::int32> lengthField = {})
    {
        const auto utf8 = text.toUTF8();
        const auto n = (juce::int32) utf8.sizeInBytes() - 1;
        const auto length = lengthField.value_or (n);

        juce::MemoryBlock blob;
        blob.append ("VC2!", 4);
        const char lengthBytes[] = { (char) (length & 0xff), (char) ((length >> 8) & 0xff),
                                     (char) ((length >> 16) & 0xff), (char) ((length >> 24) & 0xff) };
        blob.append (lengthBytes, 4);
        blob.append (utf8.getAddress(), (size_t) n);
        blob.append ("", 1);
        return blob;
    }

    juce::MemoryBlock stateOf (VantuAudioProcessor& p)
    {
        juce::MemoryBlock blob;
        p.getStateInformation (blob);
        return blob;
    }

    void restore (VantuAudioProcessor& p, const juce::MemoryBlock& blob)
    {
        p.setStateInformation (blob.getData(), (int) blob.getSize());
    }

    /** The blob's bytes as a string, so a failure shows them readably. */
    std::string bytesOf (const juce::MemoryBlock& blob)
    {
        return { static_cast<const char*> (blob.getData()), blob.getSize() };
    }

    /** Every lamp setting a processor holds, for comparing before and after. */
    struct Settings
    {
        juce::String deviceIp, wifiSsid, wifiPass, setupIp;
        int devicePort, setupPort, brightness, lampMode, studio;

        explicit Settings (const VantuAudioProcessor& p)
            : deviceIp (p.deviceIp), wifiSsid (p.wifiSsid), wifiPass (p.wifiPass), setupIp (p.setupIp),
              devicePort (p.devicePort), setupPort (p.setupPort), brightness (p.brightness.load()),
              lampMode (p.lampMode.load()), studio (p.studio.load())
        {
        }

        bool operator== (const Settings& o) const
        {
            return deviceIp == o.deviceIp && wifiSsid == o.wifiSsid && wifiPass == o.wifiPass && setupIp == o.setupIp
                && devicePort == o.devicePort && setupPort == o.setupPort && brightness == o.brightness
                && lampMode == o.lampMode && studio == o.studio;
        }

        friend std::ostream& operator<< (std::ostream& os, const Settings& s)
        {
            return os << "ip=" << s.deviceIp << " port=" << s.devicePort << " ssid=" << s.wifiSsid << " pass=" << s.wifiPass
                      << " setup=" << s.setupIp << ":" << s.setupPort << " bright=" << s.brightness
                      << " mode=" << s.lampMode << " studio=" << s.studio;
        }
    };
}

class PluginState  : public EngineFixture
{
protected:
    /** A processor whose settings all differ from the initial ones, linked and heard
        from, as if it had worked with a lamp for a while. */
    std::unique_ptr<VantuAudioProcessor> makeUsedProcessor (const juce::String& address = "127.0.0.1")
    {
        auto p = makeProcessor();
        p->deviceIp = address;
        p->wifiSsid = "Studio";
        p->wifiPass = "secret";
        p->setupPort = 4212;
        p->brightness.store (40);
        p->lampMode.store (1);
        p->studio.store (2);
        p->devicePort = 4301;
        p->connected.store (true);
        p->lastContactMs.store (clock.now());
        p->statusText = "ESP found: 127.0.0.1";
        return p;
    }
};

//==============================================================================
TEST_F (PluginState, InitialInstanceWritesTheExactBlob)
{
    auto p = makeProcessor (false);

    const auto blob = stateOf (*p);

    const auto expected = makeBlob (xmlHeader + "<VantuState ip=\"\" port=\"4300\" wifiSsid=\"\" wifiPass=\"\" setupIp=\"192.168.4.1\""
                                                " setupPort=\"4212\" brightness=\"100\" lampMode=\"0\" studio=\"1\"/>");
    EXPECT_EQ (bytesOf (blob), bytesOf (expected));
    ASSERT_GE (blob.getSize(), 9u);
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (blob.begin() + 4), (juce::uint32) blob.getSize() - 9);
    EXPECT_EQ (blob[blob.getSize() - 1], 0);
}

TEST_F (PluginState, EscapedTextIsWrittenAndComesBackUnchanged)
{
    auto p = makeProcessor();
    p->deviceIp = "127.0.0.1";
    p->wifiSsid = juce::String (juce::CharPointer_UTF8 ("A&B \"Caf\xc3\xa9\" <1>"));
    p->wifiPass = juce::String (juce::CharPointer_UTF8 ("p\xe2\x82\xac" "ss\n"));
    p->setStudio (0);

    const auto blob = stateOf (*p);

    const auto expected = makeBlob (xmlHeader + "<VantuState ip=\"127.0.0.1\" port=\"4299\""
                                                " wifiSsid=\"A&amp;B &quot;Caf&#233;&quot; &lt;1&gt;\" wifiPass=\"p&#8364;ss&#10;\""
                                                " setupIp=\"127.0.0.1\" setupPort=\"4212\" brightness=\"100\" lampMode=\"0\" studio=\"0\"/>");
    EXPECT_EQ (bytesOf (blob), bytesOf (expected));

    auto q = makeProcessor (false);
    restore (*q, blob);
    EXPECT_EQ (q->wifiSsid, p->wifiSsid);
    EXPECT_EQ (q->wifiPass, p->wifiPass);
}

TEST_F (PluginState, SavingIsRepeatableAndSurvivesARoundTrip)
{
    auto p = makeUsedProcessor();

    const auto first = stateOf (*p);
    EXPECT_EQ (bytesOf (stateOf (*p)), bytesOf (first));

    // Whatever the destination held before is replaced.
    juce::MemoryBlock reused ("leftovers from before", 21);
    p->getStateInformation (reused);
    EXPECT_EQ (bytesOf (reused), bytesOf (first));

    auto q = makeProcessor (false);
    restore (*q, first);
    EXPECT_EQ (Settings (*q), Settings (*p));
    EXPECT_EQ (bytesOf (stateOf (*q)), bytesOf (first));
}

//==============================================================================
TEST_F (PluginState, UnusableBlobsChangeNoSettingButRestartTheSearch)
{
    const auto valid = bytesOf (makeBlob (xmlHeader + "<VantuState brightness=\"42\"/>"));
    auto withLength = [&valid] (juce::int32 length)
    {
        auto s = valid;
        for (int i = 0; i < 4; ++i)
            s[(size_t) (4 + i)] = (char) ((length >> (8 * i)) & 0xff);
        return s;
    };

    struct Case { const char* name; std::string bytes; };
    const Case cases[] = {
        { "empty",           {} },
        { "header only",     valid.substr (0, 8) },
        { "wrong magic",     "VC3!" + valid.substr (4) },
        { "zero length",     withLength (0) },
        { "negative length", withLength (-5) },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        resetSettings();
        auto p = makeUsedProcessor();
        const Settings before (*p);

        p->setStateInformation (c.bytes.data(), (int) c.bytes.size());

        EXPECT_EQ (Settings (*p), before);
        EXPECT_FALSE (p->connected.load());
        EXPECT_EQ (p->lastContactMs.load(), 0);
        EXPECT_EQ (p->statusText, StatusTexts::searching);
        EXPECT_EQ (settingsOnDisk()["ip"], "127.0.0.1");
        EXPECT_EQ (settingsOnDisk()["bright"], "40");
    }
}

TEST_F (PluginState, EmptyBlobWithoutALampLeavesTheStatus)
{
    auto p = makeProcessor();
    const Settings before (*p);

    p->setStateInformation (nullptr, 0);

    EXPECT_EQ (Settings (*p), before);
    EXPECT_EQ (p->statusText, StatusTexts::setup);
    EXPECT_FALSE (settingsOnDisk().containsKey ("bright"));
}

TEST_F (PluginState, LengthBeyondTheDataIsCutToWhatIsThere)
{
    auto p = makeUsedProcessor();

    restore (*p, makeBlob (xmlHeader + "<VantuState brightness=\"42\"/>", 100000));

    EXPECT_EQ (p->brightness.load(), 42);
}

TEST_F (PluginState, AttributesApplyWhateverTheTagAndOnlyWhenPresent)
{
    struct Case { const char* xml; std::function<void (Settings&)> change; };
    const Case cases[] = {
        { "<VantuState brightness=\"42\"/>",   [] (Settings& s) { s.brightness = 42; } },
        { "<SomethingElse brightness=\"42\" wifiSsid=\"Other\" setupPort=\"5000\"/>",
                                               [] (Settings& s) { s.brightness = 42; s.wifiSsid = "Other"; s.setupPort = 5000; } },
        { "<VantuState wifiPass=\"\" setupIp=\"127.0.0.9\"/>",
                                               [] (Settings& s) { s.wifiPass = {}; s.setupIp = "127.0.0.9"; } },
        { "<VantuState setupPort=\"abc\"/>",   [] (Settings& s) { s.setupPort = 0; } },
        { "<VantuState ip=\"127.0.0.3\" lampMode=\"0\"/>",
                                               [] (Settings& s) { s.deviceIp = "127.0.0.3"; s.lampMode = 0; } },
        { "<VantuState/>",                     [] (Settings&) {} },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.xml);
        auto p = makeUsedProcessor();
        Settings expected (*p);
        c.change (expected);

        restore (*p, makeBlob (xmlHeader + c.xml));

        EXPECT_EQ (Settings (*p), expected);
        EXPECT_FALSE (p->connected.load());
        EXPECT_EQ (p->statusText, StatusTexts::searching);
    }
}

TEST_F (PluginState, RestoredNumbersAreClamped)
{
    struct Case { const char* attribute; const char* text; int brightness, studio, lampMode; };
    const Case cases[] = {
        { "brightness", "3",    5,   2, 1 },
        { "brightness", "250",  100, 2, 1 },
        { "brightness", "abc",  5,   2, 1 },
        { "brightness", " 77x", 77,  2, 1 },
        { "studio",     "0",    40,  1, 1 },
        { "studio",     "-1",   40,  1, 1 },
        { "studio",     "9",    40,  5, 1 },
        { "studio",     "4",    40,  4, 1 },
        { "lampMode",   "2",    40,  2, 0 },
        { "lampMode",   "-1",   40,  2, 0 },
        { "lampMode",   "1",    40,  2, 1 },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.attribute) + "=" + c.text);
        auto p = makeUsedProcessor();

        restore (*p, makeBlob (xmlHeader + "<VantuState " + c.attribute + "=\"" + c.text + "\"/>"));

        EXPECT_EQ (p->brightness.load(), c.brightness);
        EXPECT_EQ (p->studio.load(), c.studio);
        EXPECT_EQ (p->lampMode.load(), c.lampMode);
        EXPECT_EQ (p->devicePort, 4299 + c.studio);
    }
}

//==============================================================================
TEST_F (PluginState, StudioPortAgreesWithTheRestoredStudio)
{
    // Saved while all studios were chosen: port 4299 is still written ...
    auto allStudios = makeUsedProcessor();
    allStudios->setStudio (0);
    const auto blob = stateOf (*allStudios);
    EXPECT_TRUE (juce::String::fromUTF8 (blob.begin() + 8, (int) blob.getSize() - 9).contains ("port=\"4299\""));

    // ... but the state comes back as studio 1, whose lamp listens on 4300.
    auto p = makeProcessor();
    p->setStudio (4);
    restore (*p, blob);
    EXPECT_EQ (p->studio.load(), 1);
    EXPECT_EQ (p->devicePort, 4300);

    // A port that disagrees with the studio is not taken either.
    restore (*p, makeBlob (xmlHeader + "<VantuState ip=\"127.0.0.1\" port=\"4300\" studio=\"3\"/>"));
    EXPECT_EQ (p->studio.load(), 3);
    EXPECT_EQ (p->devicePort, 4302);
}

TEST_F (PluginState, WithoutAnAddressTheSettingsFileDecides)
{
    writeSettingsFile (keyValues ({ { "ip", "127.0.0.2" }, { "ssid", "FileNet" }, { "studio", "3" }, { "bright", "60" } }));
    auto p = makeProcessor();
    p->deviceIp = {};
    p->studio.store (1);
    p->devicePort = 4300;

    restore (*p, makeBlob (xmlHeader + "<VantuState ip=\"\" port=\"4300\" wifiSsid=\"BlobNet\" brightness=\"20\" studio=\"1\"/>"));

    EXPECT_EQ (p->deviceIp, "127.0.0.2");
    EXPECT_EQ (p->wifiSsid, "FileNet");
    EXPECT_EQ (p->brightness.load(), 60);
    EXPECT_EQ (p->studio.load(), 3);
    EXPECT_EQ (p->devicePort, 4302);
    EXPECT_EQ (p->statusText, StatusTexts::searching);
    EXPECT_EQ (p->statusText.getLastCharacter(), (juce::juce_wchar) 0x2026);
    EXPECT_EQ (p->statusText.length(), 23);
}

TEST_F (PluginState, WithAnAddressTheRestoredSettingsGoToTheFile)
{
    writeSettingsFile (keyValues ({ { "ip", "127.0.0.2" }, { "ssid", "FileNet" }, { "studio", "3" }, { "windowX", "7" } }));
    auto p = makeProcessor();

    restore (*p, makeBlob (xmlHeader + "<VantuState ip=\"127.0.0.1\" wifiSsid=\"BlobNet\" wifiPass=\"pw\""
                                       " brightness=\"20\" lampMode=\"1\" studio=\"5\"/>"));

    expectSettingsOnDisk (keyValues ({ { "ip", "127.0.0.1" }, { "ssid", "BlobNet" }, { "pass", "pw" }, { "bright", "20" },
                                       { "lampMode", "1" }, { "studio", "5" }, { "windowX", "7" } }));
    EXPECT_EQ (p->devicePort, 4304);
}

TEST_F (PluginState, RestoreDropsTheLinkAndSearchesAgain)
{
    auto p = makeProcessor();
    lamp.announce (1);
    ASSERT_EQ (p->announceSocket.waitUntilReady (true, 2000), 1);
    p->timerCallback();
    ASSERT_TRUE (p->connected.load());
    p->setBrightness (70);
    p->brightnessDirty.store (false);
    lamp.take();

    const auto blob = stateOf (*p);
    clock.advance (3001);
    restore (*p, blob);

    EXPECT_FALSE (p->connected.load());
    EXPECT_EQ (p->lastContactMs.load(), 0);
    EXPECT_EQ (p->searchStartMs, clock.now());
    EXPECT_EQ (p->statusText, StatusTexts::searching);

    // Choices the user made stay chosen, and nothing is queued to be sent.
    EXPECT_TRUE (p->brightnessUserSet.load());
    EXPECT_FALSE (p->brightnessDirty.load());
    EXPECT_FALSE (p->studioDirty.load());

    p->timerCallback();
    EXPECT_TRUE (lamp.textsOn (4212).contains ("PING"));
    EXPECT_FALSE (lamp.textsOn (4212).contains ("BRIGHT:70"));

    // The lamp answering brings the link back.
    lamp.announce (1);
    ASSERT_EQ (p->announceSocket.waitUntilReady (true, 2000), 1);
    p->timerCallback();
    EXPECT_TRUE (p->connected.load());
}

// A host may save and restore on a worker thread of its own while its message thread
// waits for that worker: neither call may wait for the message thread.
TEST_F (PluginState, SaveAndRestoreOnAWorkerWhileTheMessageThreadWaitsForIt)
{
    auto source = makeUsedProcessor();
    const auto blob = stateOf (*source);
    source.reset();

    auto p = makeProcessor();
    juce::MemoryBlock savedAfterRestore;
    juce::WaitableEvent finished { true };

    std::thread worker ([&]
    {
        restore (*p, blob);
        p->getStateInformation (savedAfterRestore);
        finished.signal();
    });

    // This thread is the message thread, and it is blocked.
    const bool finishedInTime = finished.wait (1000);

    // A worker stuck on the message thread is let go, so that the test can end.
    while (! finished.wait (0))
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

    worker.join();

    EXPECT_TRUE (finishedInTime);
    EXPECT_EQ (bytesOf (savedAfterRestore), bytesOf (blob));
    EXPECT_EQ (p->wifiSsid, "Studio");
    EXPECT_EQ (p->brightness.load(), 40);
}

TEST_F (PluginState, AHostThreadSavesAndRestoresWhileTheLinkRuns)
{
    auto source = makeUsedProcessor();
    const auto first = stateOf (*source);
    source->wifiSsid = "Other Net";
    source->brightness.store (70);
    source->studio.store (4);
    source->devicePort = 4303;
    const auto second = stateOf (*source);
    source.reset();

    auto p = makeProcessor();
    p->wifiSsid = "Studio";
    std::atomic<bool> done { false };
    std::atomic<int> mismatches { 0 };

    std::thread host ([&]
    {
        for (int i = 0; i < 100; ++i)
        {
            const auto& blob = i % 2 == 0 ? first : second;
            restore (*p, blob);

            if (stateOf (*p) != blob)
                ++mismatches;
        }

        done = true;
    });

    // Meanwhile the message thread runs the link and the commands, as it would.
    while (! done)
    {
        p->timerCallback();
        p->sendWifiConfig();
        p->setStatus ("polled");
    }

    host.join();
    EXPECT_EQ (mismatches.load(), 0) << "a save right after a restore gives what was restored";
}

TEST_F (PluginState, AnAddressThatNamesNoLampCountsAsNone)
{
    // "localhost" names this machine, where the simulated lamp listens: looked up, it
    // would reach the lamp.
    for (auto* ip : { "localhost", "127.255.255.255", "239.1.2.3" })
    {
        SCOPED_TRACE (ip);
        resetSettings();
        auto p = makeProcessor();
        p->timerCallback();
        lamp.clear();

        restore (*p, makeBlob (xmlHeader + "<VantuState ip=\"" + ip + "\" setupIp=\"" + ip + "\" wifiSsid=\"Studio\"/>"));

        EXPECT_TRUE (p->deviceIp.isEmpty());
        EXPECT_TRUE (p->setupIp.isEmpty());
        EXPECT_EQ (p->wifiSsid, "Studio") << "the rest of the state still counts";
        EXPECT_NE (p->statusText, StatusTexts::searching);
        EXPECT_EQ (bytesOf (stateOf (*p)).find (ip), std::string::npos) << "not saved again";
        EXPECT_FALSE (settingsOnDisk()["ip"].contains (ip)) << "not written to the settings file";

        clock.advance (3001);
        *p->manualOnParam = true;
        p->setBrightness (40);
        p->timerCallback();
        p->sendWifiConfig();
        p->factoryReset();

        EXPECT_TRUE (lamp.all().empty());
    }
}

//==============================================================================
// A project can hold a state that JUCE's XML parser would hang or crash on, or read past
// the end of. Such a state is refused whole: nothing about the instance changes.

TEST_F (PluginState, AStateThatIsNotSafeToParseChangesNothing)
{
    const auto hostileInputs = juce::File (KORVALIN_SOURCE_DIR).getChildFile ("tests/fixtures/hostile-inputs");

    const auto fixture = [&] (const char* name)
    {
        juce::MemoryBlock blob;
        hostileInputs.getChildFile (name).loadFileAsData (blob);
        return blob;
    };

    // Built from bytes, which need not be UTF-8 nor stop at a NUL.
    const auto rawBlob = [] (const std::string& text, bool withTerminator = true)
    {
        const auto length = (juce::uint32) text.size();
        juce::MemoryBlock blob ("VC2!", 4);
        const char lengthBytes[] = { (char) (length & 0xff), (char) ((length >> 8) & 0xff), (char) ((length >> 16) & 0xff), 0 };
        blob.append (lengthBytes, 4);
        blob.append (text.data(), text.size());

        if (withTerminator)
            blob.append ("", 1);

        return blob;
    };

    const std::string header = xmlHeader.toStdString();
    const auto valid = xmlHeader + "<VantuState brightness=\"42\"/>";

    struct Case { const char* name; juce::MemoryBlock blob; };
    const Case cases[] = {
        { "processing instruction inside an element", fixture ("state-pi-hang.vc2") },
        { "entity that refers to itself",             fixture ("state-recursive-entity.vc2") },
        { "not XML",                                  rawBlob ("brightness=42, not xml at all") },
        { "invalid UTF-8",                            rawBlob (header + "<VantuState brightness=\"42\" wifiSsid=\"\xff\xff\xff\"/>") },
        { "UTF-8 cut off at the end",                 rawBlob (header + "<VantuState brightness=\"42\" wifiSsid=\"\xf0\x9f") },
        { "character reference cut off at the end",   rawBlob (header + "<VantuState brightness=\"42\" wifiSsid=\"&#X") },
        { "same, without the terminating NUL",        rawBlob (header + "<VantuState wifiSsid=\"&#x", false) },
        { "character reference before a NUL",         rawBlob (header + std::string ("<VantuState wifiSsid=\"&#x\0\"/>", 29)) },
        { "NUL inside the text",                      rawBlob (header + std::string ("<VantuState brightness=\"42\" wifiSsid=\"a\0b\"/>", 44)) },
        { "length that cuts the text short",          makeBlob (valid, (juce::int32) valid.getNumBytesAsUTF8() - 3) },
        { "DOCTYPE",                                  rawBlob ("<!DOCTYPE d><VantuState brightness=\"42\"/>") },
        { "undeclared entity",                        rawBlob ("<VantuState brightness=\"42\" wifiSsid=\"&a;\"/>") },
        { "processing instruction in a value",        rawBlob ("<VantuState brightness=\"42\" wifiSsid=\"<?x?>\"/>") },
        { "nesting deeper than anything written",     makeBlob ("<VantuState brightness=\"42\">" + juce::String::repeatedString ("<a>", 40)
                                                                + juce::String::repeatedString ("</a>", 40) + "</VantuState>") },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        resetSettings();
        auto p = makeUsedProcessor();
        p->saveSettings();
        p->notFoundShown = true;
        p->searchStartMs = 12345;
        clock.advance (5000);
        lamp.clear();

        const Settings before (*p);
        const auto contactBefore = p->lastContactMs.load();
        const auto stateBefore = bytesOf (stateOf (*p));
        const auto fileBefore = SettingsStore::getOptions().getDefaultFile().loadFileAsString();
        const auto storeBefore = getSettingsFile()->getAllProperties();

        restore (*p, c.blob);

        EXPECT_EQ (Settings (*p), before);
        EXPECT_EQ (bytesOf (stateOf (*p)), stateBefore);
        EXPECT_TRUE (p->connected.load()) << "the link is not dropped";
        EXPECT_EQ (p->lastContactMs.load(), contactBefore);
        EXPECT_EQ (p->searchStartMs, 12345) << "the search is not restarted";
        EXPECT_TRUE (p->notFoundShown);
        EXPECT_EQ (p->statusText, "ESP found: 127.0.0.1");
        EXPECT_EQ (SettingsStore::getOptions().getDefaultFile().loadFileAsString(), fileBefore);
        EXPECT_EQ (getSettingsFile()->getAllProperties(), storeBefore);
        EXPECT_TRUE (lamp.take().empty());
    }
}

// JUCE's ValueTree::fromXml decodes an attribute named "base64:…" as binary, allocating
// the size its value declares: "-1." threw out of the restore and ended the host, and a
// name the instance reads took its value from the decoded bytes. Only this system's own
// attributes are read, as text.
TEST_F (PluginState, AttributesThisSystemNeverWritesAreNotDecoded)
{
    struct Case { const char* name; juce::String attributes; };
    const Case cases[] = {
        { "declaring -1",                   "base64:studio=\"-1.\"" },
        { "declaring a gigabyte",           "base64:wifiSsid=\"1000000000.AAAA\"" },
        { "declaring two gigabytes",        "base64:x=\"2147483647.\"" },
        { "naming a property it reads",     "base64:setupPort=\"" + juce::MemoryBlock ("\x01\x02\x03\x04", 4).toBase64Encoding() + "\"" },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto p = makeUsedProcessor();
        Settings expected (*p);
        expected.brightness = 42;

        restore (*p, makeBlob (xmlHeader + "<VantuState brightness=\"42\" " + c.attributes + "/>"));

        EXPECT_EQ (Settings (*p), expected);
        EXPECT_EQ (p->statusText, StatusTexts::searching) << "restored, and the search starts again";
    }
}
