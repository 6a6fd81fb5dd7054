// Test runner: a JUCE GUI environment (timers, message thread), a temporary HOME so no
// test touches the real user's settings, and JUCE assertions turned into test failures.

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>

namespace
{
class AssertionsFailTests  : public juce::Logger
{
public:
    void logMessage (const juce::String& message) override
    {
        if (message.startsWith ("JUCE Assertion failure"))
            ADD_FAILURE() << message;
    }
};

class JuceEnvironment  : public ::testing::Environment
{
public:
    void SetUp() override
    {
        home = juce::File::createTempFile ("korvalin-home");
        home.createDirectory();
       #if ! JUCE_WINDOWS
        setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
       #endif

        juce::Logger::setCurrentLogger (&logger);
        juce = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
    }

    void TearDown() override
    {
        juce.reset();
        juce::Logger::setCurrentLogger (nullptr);
        home.deleteRecursively();
    }

private:
    juce::File home;
    AssertionsFailTests logger;
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juce;
};
}

int main (int argc, char** argv)
{
   #if JUCE_WINDOWS
    // Windows takes the roaming folder, and so the settings file, from the user's profile,
    // not from anything a process can point elsewhere: the tests would replace the real
    // user's settings. They run only in a Wine prefix of their own (tools/test-windows.sh).
    if (juce::DynamicLibrary ("ntdll.dll").getFunction ("wine_get_version") == nullptr)
    {
        std::cerr << "These tests replace the user's Korvalin settings: run them under Wine, with tools/test-windows.sh" << std::endl;
        return 2;
    }
   #endif

    ::testing::InitGoogleTest (&argc, argv);
    ::testing::AddGlobalTestEnvironment (new JuceEnvironment());
    return RUN_ALL_TESTS();
}
