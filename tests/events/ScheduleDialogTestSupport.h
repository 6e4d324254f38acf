#pragma once
// What the schedule and time event dialog tests share: an owner window whose
// message target records what the dialogs send it, and a scripted prompt
// service for the test's length.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "platform/Com.h"
#include "platform/Messages.h"
#include "platform/Prompt.h"

namespace scheduletest {

// The view window as the dialogs see it: a widget with a message target.
class OwnerWindow {
public:
    struct Message {
        UINT msg = 0;
        WPARAM wParam = 0;
        QString text;  // the text lParam points to, on arrival
    };

    OwnerWindow() : target_(new Target(*this, &window_)) {}
    QWidget* Window() { return &window_; }

    std::vector<Message> messages;
    LRESULT result = S_OK;
    // Runs for a message before it is answered; may change the text.
    std::function<void(UINT msg, WPARAM wParam, QString* text)> onMessage;

    std::vector<Message> Of(UINT msg) const
    {
        std::vector<Message> out;
        for (const Message& m : messages)
            if (m.msg == msg)
                out.push_back(m);
        return out;
    }

private:
    class Target : public platform::MessageTarget {
    public:
        Target(OwnerWindow& owner, QObject* parent) : platform::MessageTarget(parent), owner_(owner) {}
        LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override
        {
            auto* text = reinterpret_cast<QString*>(lParam);
            owner_.messages.push_back({msg, wParam, text ? *text : QString()});
            if (owner_.onMessage)
                owner_.onMessage(msg, wParam, text);
            return owner_.result;
        }

    private:
        OwnerWindow& owner_;
    };

    QWidget window_;
    Target* target_;
};

class DialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto scripted = std::make_unique<platform::ScriptedPromptService>();
        prompts = scripted.get();
        previous_ = platform::SetPromptService(std::move(scripted));
    }
    void TearDown() override { platform::SetPromptService(std::move(previous_)); }

    static void Click(QWidget* dialog, int id)
    {
        QPushButton* button = dialog->findChild<QPushButton*>(QString::number(id));
        ASSERT_NE(button, nullptr) << id;
        button->click();
    }
    QStringList MessageTexts() const
    {
        QStringList texts;
        for (const auto& shown : prompts->Messages())
            texts << shown.text;
        return texts;
    }

    platform::ScriptedPromptService* prompts = nullptr;
    OwnerWindow owner;

private:
    std::unique_ptr<platform::PromptService> previous_;
};

}  // namespace scheduletest
