#include "helpers/EngineFixture.h"
#include "helpers/HostedPlugin.h"

using PluginHosting = EngineFixture;

TEST_F (PluginHosting, FactoryDescribesTheEffect)
{
    const auto description = HostedPlugin::describe();

    EXPECT_EQ (description.name, "Korvalin");
    EXPECT_EQ (description.manufacturerName, "Marwendel Audio");
    EXPECT_EQ (description.category, "Fx|Tools");
    EXPECT_EQ (description.version, "1.0.0");
    EXPECT_FALSE (description.isInstrument);
}
