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
        setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);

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
    ::testing::InitGoogleTest (&argc, argv);
    ::testing::AddGlobalTestEnvironment (new JuceEnvironment());
    return RUN_ALL_TESTS();
}
