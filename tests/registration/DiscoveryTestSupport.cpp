#include "DiscoveryTestSupport.h"

#include "common/Language.h"

namespace discoverytest {

tools::DiscoveryDevice Device(int n, const std::string& model, const std::string& version)
{
    tools::DiscoveryDevice d;
    d.mac = {0x00, 0x1A, 0x2B, 0x00, 0x00, std::uint8_t(n)};
    d.ip = "10.0.0." + std::to_string(n);
    d.mask = "255.255.255.0";
    d.gateway = "10.0.0.254";
    d.basePort = 2220 + n;
    d.httpPort = 8000 + n;
    d.model = model;
    d.version = version;
    return d;
}

void LoopbackDiscoveryTest::SetUp()
{
    CreateLanguage();
    auto prompts = std::make_unique<platform::ScriptedPromptService>();
    prompts_ = prompts.get();
    previous_ = platform::SetPromptService(std::move(prompts));
    std::string error;
    ASSERT_TRUE(responder.Start("127.0.0.1", 0, &error)) << error;
    IpDiscovery::Options options;
    options.bindAddress = discovery::MakeAddress(127, 0, 0, 1);
    options.port = 0;
    options.destination = discovery::MakeAddress(127, 0, 0, 1);
    options.destinationPort = std::uint16_t(responder.Port());
    IpDiscovery::SetOptions(options);
}

void LoopbackDiscoveryTest::TearDown()
{
    IpDiscovery::Stop();
    IpDiscovery::SetOptions(IpDiscovery::Options{});
    responder.Stop();
    platform::SetPromptService(std::move(previous_));
    DestroyLanguage();
}

}  // namespace discoverytest
