#include "helpers/EngineFixture.h"

using ProcessorCore = EngineFixture;

TEST_F (ProcessorCore, StartsWithInitialValuesWithoutSettingsFile)
{
    auto p = makeProcessor (false);

    EXPECT_TRUE (p->deviceIp.isEmpty());
    EXPECT_EQ (p->statusText, "Setup: connect this Mac to the 'Korvalin Setup' WiFi");
    EXPECT_EQ (p->studio.load(), 1);
    EXPECT_EQ (p->devicePort, 4300);
    EXPECT_EQ (p->brightness.load(), 100);
    EXPECT_EQ (p->lampMode.load(), 0);
    EXPECT_TRUE (lamp.take().empty());
}
