#pragma once
// What the application tests share: a data folder of its own for every test,
// a scripted prompt service, and file helpers.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>

#include "platform/Prompt.h"

class QDialog;
class QWidget;

namespace apptest {

// Every test gets a fresh ALLUSERSPROFILE (and so a fresh data folder), a
// scripted prompt service and the language service in English; the skin
// folder is an empty folder of its own, so that only our own pictures are found.
class AppTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    QString Profile() const { return profile_; }
    QString DataFolder() const { return profile_ + QStringLiteral("/Corvane/"); }
    QString AccountPath() const { return DataFolder() + QStringLiteral("accbook.ssu"); }
    QString SettingsPath() const { return DataFolder() + QStringLiteral("ravelmclient.ncf"); }
    QString SkinDir() const { return profile_ + QStringLiteral("/skin"); }
    platform::ScriptedPromptService& Prompts() { return *prompts_; }

    // Writes the administrator store plus "operator"/"secret" (privileges 1
    // and 3) to the account file.
    void WriteAccounts();
    // Writes the administrator store, "admin" logging in on their own.
    void WriteAutoLoginAdmin();

private:
    QString profile_;
    platform::ScriptedPromptService* prompts_ = nullptr;
    std::unique_ptr<platform::PromptService> previous_;
    QByteArray oldProfile_;
};

// While it lives, the recorder registration page listens for discovery
// replies on loopback only.
class LoopbackDiscovery {
public:
    LoopbackDiscovery();
    ~LoopbackDiscovery();
    LoopbackDiscovery(const LoopbackDiscovery&) = delete;
    LoopbackDiscovery& operator=(const LoopbackDiscovery&) = delete;

private:
    struct Saved;
    std::unique_ptr<Saved> saved_;
};

// The operator's answers to the recorder registration: the sheet's Add opens
// the recorder dialog, which takes the name, address and port and is
// confirmed, then the sheet is confirmed.
void QueueRecorderAdd(platform::ScriptedPromptService& prompts, const QString& name, const QString& address,
                      const QString& port);

QByteArray ReadBytes(const QString& path);
// The account file at path loads and holds a valid "admin" account.
bool HoldsAdministrator(const QString& path);
void WriteBytes(const QString& path, const QByteArray& bytes);
int FileMode(const QString& path);

// The child widget of that control id.
template <class W>
W* Item(QWidget* dialog, int id);

}  // namespace apptest

#include <QWidget>

template <class W>
W* apptest::Item(QWidget* dialog, int id)
{
    return dialog->findChild<W*>(QString::number(id));
}
