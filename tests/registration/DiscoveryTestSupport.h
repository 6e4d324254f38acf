#pragma once
// What the discovery tests share: the listener aimed at an in-test device on
// 127.0.0.1, device replies, and the scripted prompt service.

#include <gtest/gtest.h>

#include <QString>
#include <memory>
#include <string>
#include <vector>

#include "platform/Prompt.h"
#include "registration/DiscoveryProtocol.h"
#include "registration/IpDiscovery.h"
#include "tools/DiscoveryResponder.h"

namespace discoverytest {

// A device for the responder: MAC ending in `n`, address 10.0.0.n.
tools::DiscoveryDevice Device(int n, const std::string& model, const std::string& version = "3.1.0");

// The listener bound to 127.0.0.1 at a free port, sending to the responder
// (also on 127.0.0.1); every test gets a scripted prompt service and English.
class LoopbackDiscoveryTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    tools::DiscoveryResponder responder;
    platform::ScriptedPromptService& Prompts() { return *prompts_; }

private:
    platform::ScriptedPromptService* prompts_ = nullptr;
    std::unique_ptr<platform::PromptService> previous_;
};

}  // namespace discoverytest
