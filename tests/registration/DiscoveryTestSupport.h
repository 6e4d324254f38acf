#pragma once
// What the discovery tests share: the listener aimed at an in-test device on
// 127.0.0.1, devices for it, a fixture with the scripted prompt service, and
// the dialogs' controls.

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>
#include <QWidget>
#include <memory>
#include <string>

#include "platform/Prompt.h"
#include "registration/DiscoveryProtocol.h"
#include "registration/IpDiscovery.h"
#include "tools/DiscoveryResponder.h"

class QTreeWidget;

namespace discoverytest {

// A device for the responder: MAC ending in `n`, address 10.0.0.n.
tools::DiscoveryDevice Device(int n, const std::string& model, const std::string& version = "3.1.0");

// Binds the listener to 127.0.0.1 at a free port and sends its requests to
// that port of 127.0.0.1.
void AimListenerAt(int port);

// English texts and a scripted prompt service for every test.
class PromptedTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    platform::ScriptedPromptService& Prompts() { return *prompts_; }

private:
    platform::ScriptedPromptService* prompts_ = nullptr;
    std::unique_ptr<platform::PromptService> previous_;
};

// The listener aimed at an in-test device on 127.0.0.1.
class LoopbackDiscoveryTest : public PromptedTest {
protected:
    void SetUp() override;
    void TearDown() override;

    tools::DiscoveryResponder responder;
};

// A dialog's control by id.
template <class W>
W* Item(QWidget* dialog, int id)
{
    W* w = dialog->findChild<W*>(QString::number(id));
    EXPECT_NE(w, nullptr) << "control " << id;
    return w;
}

// The list (control 1051) of a discovery dialog, its rows and a column's texts.
QTreeWidget* List(QWidget* dialog);
int Rows(QWidget* dialog);
QStringList Column(QWidget* dialog, int column);

}  // namespace discoverytest
