/*
 * Makes numbered fake devices, aims the discovery listener at a loopback port and reads the rows
 * of a dialog's list. The prompted fixture swaps in a scripted prompt service and keeps the former
 * one to put back. The loopback fixture adds a started responder and aims the listener at the port
 * it got. Listener options outlive a single test, so the teardown stops the listener and then
 * resets them.
 */
#include "DiscoveryTestSupport.h"

#include <QTreeWidget>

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

void AimListenerAt(int port)
{
    IpDiscovery::Options options;
    options.bindAddress = discovery::MakeAddress(127, 0, 0, 1);
    options.port = 0;
    options.destination = discovery::MakeAddress(127, 0, 0, 1);
    options.destinationPort = std::uint16_t(port);
    IpDiscovery::SetOptions(options);
}

void PromptedTest::SetUp()
{
    CreateLanguage();
    auto prompts = std::make_unique<platform::ScriptedPromptService>();
    // The raw pointer is taken before the move gives the service away, so Prompts() can still
    // reach it.
    prompts_ = prompts.get();
    previous_ = platform::SetPromptService(std::move(prompts));
}

void PromptedTest::TearDown()
{
    // Null when a derived SetUp skipped before calling this class's SetUp; GoogleTest runs
    // TearDown all the same.
    if (!prompts_)
        return;
    platform::SetPromptService(std::move(previous_));
    prompts_ = nullptr;
    DestroyLanguage();
}

void LoopbackDiscoveryTest::SetUp()
{
    PromptedTest::SetUp();
    std::string error;
    ASSERT_TRUE(responder.Start("127.0.0.1", 0, &error)) << error;
    AimListenerAt(responder.Port());
}

void LoopbackDiscoveryTest::TearDown()
{
    IpDiscovery::Stop();
    IpDiscovery::SetOptions(IpDiscovery::Options{});
    responder.Stop();
    PromptedTest::TearDown();
}

QTreeWidget* List(QWidget* dialog) { return Item<QTreeWidget>(dialog, 1051); }

int Rows(QWidget* dialog) { return List(dialog)->topLevelItemCount(); }

QStringList Column(QWidget* dialog, int column)
{
    QStringList out;
    for (int i = 0; i < Rows(dialog); ++i)
        out << List(dialog)->topLevelItem(i)->text(column);
    return out;
}

}  // namespace discoverytest
