// The view's storage apply against the recorder simulator on 127.0.0.1: what
// the page holds goes out as one storage configuration, and only a recorder
// that took it changes the view's disks.

#include <gtest/gtest.h>

#include <QCoreApplication>

#include "ViewTestSupport.h"
#include "platform/Prompt.h"
#include "support/TestEnv.h"
#include "tools/RecorderSim.h"
#include "view/SetupPages.h"
#include "view/StorageXml.h"
#include "view/ViewMessages.h"
#include "widgets/PropertyPage.h"

namespace viewtest {
namespace {

using namespace std::chrono_literals;
using testsupport::WaitUntil;

constexpr UINT kApplyStorage = 32901;

// What the storage page hands the view.
class FakeStoragePage : public PropertyPage, public IStorageSetup {
public:
    FakeStoragePage() : PropertyPage(107) {}
    PropertyPage& Page() override { return *this; }
    void SetContext(QWidget*, int, CNetworkMngr*) override {}
    void SetDisks(const std::vector<StorageDiskInfo>& d) override { disks = d; }
    void SetDeleteOldFiles(int f, int d) override { flag = f, days = d; }
    void RefreshDrives(int) override {}
    void SetCameraList(CameraList*) override {}
    void GetDeleteOldFiles(int* f, int* d) const override { *f = flag, *d = days; }
    int GetDrives(std::vector<StorageDiskInfo>* out) const override
    {
        *out = disks;
        return static_cast<int>(disks.size());
    }
    int GetForceCreate() const override { return forceCreate; }

    std::vector<StorageDiskInfo> disks;
    int flag = 0;
    int days = 1;
    int forceCreate = 0;

protected:
    void OnInitDialog(QWidget&) override {}
};

StorageDiskInfo ViewStorageApplyDisk(const char* name, int reserved)
{
    StorageDiskInfo d;
    d.name = QString::fromUtf8(name);
    d.enable = 1;
    d.totalSize = 100000;
    d.usedSize = 30000;
    d.freeSize = 50000;
    d.reservedSize = reserved;
    d.fileSize = 1024;
    d.generationInterval = 600;
    d.recycle = 1;
    return d;
}

// The recorder's storage status with these disks and delete-old days.
QString StatusOf(const std::vector<StorageDiskInfo>& disks, int days)
{
    QString text = QStringLiteral("<storage_status><delete_old_files days=\"%1\"/><disks>").arg(days);
    for (const StorageDiskInfo& d : disks)
        text += QStringLiteral("<disk><name>%1</name><enable>%2</enable><total_size>%3</total_size>"
                               "<free_size>%4</free_size><used_size>%5</used_size><reserved>%6</reserved>"
                               "<hash_size>%7</hash_size><force_change>%8</force_change><duration>%9</duration>"
                               "<is_recycle>%10</is_recycle><last_error>0</last_error></disk>")
                    .arg(d.name.toHtmlEscaped())
                    .arg(d.enable)
                    .arg(d.totalSize)
                    .arg(d.freeSize)
                    .arg(d.usedSize)
                    .arg(d.reservedSize)
                    .arg(d.fileSize)
                    .arg(d.generationInterval)
                    .arg(QStringLiteral("2014/06/05 ~ 2014/07/20"))
                    .arg(d.recycle);
    return text + QStringLiteral("</disks></storage_status>");
}

class StorageApplyTest : public RecorderViewTest {
protected:
    void SetUp() override
    {
        RecorderViewTest::SetUp();
        previousPrompt = platform::SetPromptService(std::make_unique<platform::ScriptedPromptService>());
        prompt = static_cast<platform::ScriptedPromptService*>(&platform::Prompt());
    }
    void TearDown() override
    {
        RecorderViewTest::TearDown();
        platform::SetPromptService(std::move(previousPrompt));
    }
    // Connected; the recorder holds C:\ (and the view read it).
    void Ready()
    {
        Connect();
        ASSERT_TRUE(WaitUntil([&] { return view->IsRecorderConnected(0); }, 20s));
        view->ApplySeams().setupStoragePage = [this]() -> IStorageSetup* { return &page; };
        RecorderHolds({ViewStorageApplyDisk("C:\\", 1000)}, 0);
        ReadByTheView();
        page.disks = ViewDisks();
    }
    void RecorderHolds(const std::vector<StorageDiskInfo>& disks, int days) { WriteReply(2642, StatusOf(disks, days)); }
    // The view reads the storage status, as the frame's worker does.
    void ReadByTheView()
    {
        QString reply;
        ASSERT_EQ(view->GetStorageStatus(&reply), S_OK);
        view->RefreshStorageList(&reply);
    }
    LRESULT Apply() { return view->ProcessWindowMessage(WM_COMMAND, kApplyStorage, 0); }
    std::vector<StorageDiskInfo> ViewDisks()
    {
        std::lock_guard lock(view->State().storageLock);
        return view->State().storage;
    }

    FakeStoragePage page;
    std::unique_ptr<platform::PromptService> previousPrompt;
    platform::ScriptedPromptService* prompt = nullptr;
};

// What the page changed goes onto the recorder's storage values as it holds
// them at the apply (read on the second session then): a disk another client
// added goes back as the recorder holds it. The view takes what was sent.
TEST_F(StorageApplyTest, WhatThePageChangedGoesOntoTheRecordersDisksAndTheViewTakesIt)
{
    Ready();
    // Another client added D:\ meanwhile.
    RecorderHolds({ViewStorageApplyDisk("C:\\", 1000), ViewStorageApplyDisk("D:\\", 3000)}, 0);
    page.disks = {ViewStorageApplyDisk("C:\\", 2048)};
    page.flag = 1;
    page.days = 14;
    page.forceCreate = 1;
    const qsizetype reads = Logged(2642).size();
    EXPECT_EQ(Apply(), 0);
    ASSERT_TRUE(WaitUntil([&] { return Logged(2643).size() == 1; }, 20s));
    EXPECT_EQ(Logged(2642).size(), reads + 1) << "read as it was built";
    const QString sent = Logged(2643).front();
    for (const char* part : {"<force_create>1</force_create>", "<delete_old_files days=\"14\"/>",
                             "<name>D:\\\\</name>", "<reserved>3000</reserved>", "<reserved>2048</reserved>"})
        EXPECT_TRUE(sent.contains(QString::fromUtf8(part))) << part << "\n" << sent.toStdString();
    ASSERT_EQ(ViewDisks().size(), 2u);
    EXPECT_EQ(ViewDisks()[0].reservedSize, 2048);
    EXPECT_EQ(ViewDisks()[1].name, QStringLiteral("D:\\"));
    EXPECT_EQ(view->State().storageValues.skipReplies, 5);
    EXPECT_EQ(view->State().storageValues.deleteOldDays, 14);
    EXPECT_EQ(view->State().storageValues.deleteOldFiles, 1);
    EXPECT_TRUE(prompt->Messages().empty());

    // Nothing changed since: nothing goes.
    page.disks = ViewDisks();
    EXPECT_EQ(Apply(), 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(Logged(2643).size(), 1);

    // A disk the operator changed is gone from the recorder: refused and told.
    RecorderHolds({ViewStorageApplyDisk("D:\\", 3000)}, 14);
    page.disks = ViewDisks();
    page.disks[0].enable = 0;
    EXPECT_NE(Apply(), 0);
    ASSERT_EQ(prompt->Messages().size(), 1u);
    EXPECT_TRUE(prompt->Messages()[0].text.contains(QStringLiteral("C:\\"))) << prompt->Messages()[0].text.toStdString();
    EXPECT_EQ(Logged(2643).size(), 1);
    EXPECT_EQ(ViewDisks()[0].enable, 1);
}

TEST_F(StorageApplyTest, ARefusalAFailedReadOrNoDisksKeepTheViewsDisks)
{
    Ready();
    const std::vector<StorageDiskInfo> before = ViewDisks();

    // Refused by the recorder: the failure box, the answer says so.
    sim->SetReplyStatus(2643, 1);
    page.disks = {ViewStorageApplyDisk("C:\\", 4096)};
    EXPECT_NE(Apply(), 0);
    ASSERT_TRUE(WaitUntil([&] { return Logged(2643).size() == 1; }, 20s));
    ASSERT_EQ(prompt->Messages().size(), 1u);
    EXPECT_TRUE(prompt->Messages()[0].text.startsWith(QStringLiteral("Failed settings.\n\nThe NVR did not confirm")))
        << prompt->Messages()[0].text.toStdString();
    EXPECT_EQ(ViewDisks(), before);
    EXPECT_EQ(view->State().storageValues.skipReplies, 0);
    sim->SetReplyStatus(2643, 0);

    // The recorder's storage values cannot be read as it is built: nothing goes.
    prompt->Clear();
    sim->SetReplyStatus(2642, 1);
    EXPECT_NE(Apply(), 0);
    ASSERT_EQ(prompt->Messages().size(), 1u);
    EXPECT_TRUE(prompt->Messages()[0].text.startsWith(QStringLiteral("Failed settings.\n\n")))
        << prompt->Messages()[0].text.toStdString();
    EXPECT_EQ(Logged(2643).size(), 1);
    EXPECT_EQ(ViewDisks(), before);
    sim->SetReplyStatus(2642, 0);

    // No disks: nothing goes out.
    page.disks.clear();
    EXPECT_NE(Apply(), 0);
    EXPECT_EQ(Logged(2643).size(), 1);
    EXPECT_EQ(ViewDisks(), before);

    // No page at all.
    view->ApplySeams().setupStoragePage = nullptr;
    EXPECT_NE(Apply(), 0);
    EXPECT_EQ(Logged(2643).size(), 1);
}

TEST_F(StorageApplyTest, WithoutAConnectionTheApplyFailsAtOnce)
{
    Ready();
    page.disks = {ViewStorageApplyDisk("C:\\", 4096)};
    // Without a connection the apply fails at once.
    view->DisconnectRecorder();
    EXPECT_NE(Apply(), 0);
    EXPECT_EQ(ViewDisks().front().reservedSize, 1000);
}

// What goes back of a disk is what the recorder gave: its name and duration
// whole, the values nobody changed in its own form.
TEST_F(StorageApplyTest, TheRecordersNamesAndValuesGoBackWhole)
{
    Ready();
    WriteReply(2642, QStringLiteral("<storage_status><disks>"
                                    "<disk><name>Storage-Disk-01</name><enable>1</enable><total_size>1000</total_size>"
                                    "<reserved>0010</reserved><duration>no data</duration></disk>"
                                    "<disk><name>Storage-Disk-02</name><enable>1</enable><total_size>1000</total_size>"
                                    "<duration>3 days~5 hours</duration></disk>"
                                    "</disks></storage_status>"));
    ReadByTheView();
    page.disks = ViewDisks();
    ASSERT_EQ(page.disks.size(), 2u);
    page.disks[1].enable = 0;
    EXPECT_EQ(Apply(), 0);
    ASSERT_TRUE(WaitUntil([&] { return Logged(2643).size() == 1; }, 20s));
    const QString sent = Logged(2643).front();
    for (const char* part : {"<name>Storage-Disk-01</name>", "<name>Storage-Disk-02</name>",
                             "<duration>no data</duration>", "<duration>3 days~5 hours</duration>",
                             "<reserved>0010</reserved>", "<enable>0</enable>"})
        EXPECT_TRUE(sent.contains(QString::fromUtf8(part))) << part << "\n" << sent.toStdString();
    EXPECT_FALSE(sent.contains(QStringLiteral("No data"))) << "the shown text went out";
    EXPECT_TRUE(prompt->Messages().empty());
}

// A recorder whose storage status has no delete-old days: the operator sets
// them, and sets them again, and again, each apply taken (the days are no
// field of what the page was shown, nor of the read at the send, so nothing
// changed them "on the NVR").
TEST_F(StorageApplyTest, DaysTheRecorderDoesNotGiveAreSetAgainAndAgain)
{
    Ready();
    WriteReply(2642, StatusOf({ViewStorageApplyDisk("C:\\", 1000)}, 0)
                         .remove(QStringLiteral("<delete_old_files days=\"0\"/>")));
    ReadByTheView();
    ASSERT_FALSE(view->State().storageValues.shown->contains(
        editmerge::Key(QStringLiteral("delete_old_files"), QStringLiteral("days"))));
    for (int days : {10, 20, 30}) {
        SCOPED_TRACE(days);
        page.disks = ViewDisks();
        page.flag = 1;
        page.days = days;
        const qsizetype sends = Logged(2643).size();
        EXPECT_EQ(Apply(), 0);
        ASSERT_TRUE(WaitUntil([&] { return Logged(2643).size() == sends + 1; }, 20s));
        EXPECT_TRUE(Logged(2643).back().contains(QStringLiteral("<delete_old_files days=\"%1\"/>").arg(days)))
            << Logged(2643).back().toStdString();
        EXPECT_EQ(view->State().storageValues.deleteOldDays, days);
    }
    EXPECT_TRUE(prompt->Messages().empty()) << prompt->Messages().front().text.toStdString();
    // The recorder holds the last days, its disk as it was.
    QString held;
    ASSERT_EQ(view->GetStorageStatus(&held), S_OK);
    const std::optional<storagexml::StorageStatus> status =
        storagexml::ParseStorageStatus(held, QStringLiteral("No data"));
    ASSERT_TRUE(status);
    EXPECT_EQ(status->deleteOldDays, 30) << held.toStdString();
    ASSERT_EQ(status->disks.size(), 1u);
    EXPECT_EQ(status->disks[0].reservedSize, 1000) << held.toStdString();
}

// Two disks of one name are two disks: unticking the second leaves the first
// recording (keyed by name and place among the disks of that name).
TEST_F(StorageApplyTest, UntickingTheSecondOfTwoDisksOfOneNameChangesThatDiskOnly)
{
    Ready();
    RecorderHolds({ViewStorageApplyDisk("Disk 1", 1000), ViewStorageApplyDisk("Disk 1", 2000)}, 30);
    ReadByTheView();
    page.disks = ViewDisks();
    ASSERT_EQ(page.disks.size(), 2u);
    page.flag = 1;
    page.days = 30;
    page.disks[1].enable = 0;
    EXPECT_EQ(Apply(), 0);
    ASSERT_TRUE(WaitUntil([&] { return Logged(2643).size() == 1; }, 20s));
    QString held;
    ASSERT_EQ(view->GetStorageStatus(&held), S_OK);
    const std::optional<storagexml::StorageStatus> status =
        storagexml::ParseStorageStatus(held, QStringLiteral("No data"));
    ASSERT_TRUE(status);
    ASSERT_EQ(status->disks.size(), 2u);
    EXPECT_EQ(status->disks[0].enable, 1) << "the first Disk 1 records on\n" << held.toStdString();
    EXPECT_EQ(status->disks[1].enable, 0);
    EXPECT_EQ(status->disks[1].reservedSize, 2000);
    EXPECT_TRUE(prompt->Messages().empty());
    // And ticked again: taken onto what that apply made.
    page.disks = ViewDisks();
    page.disks[1].enable = 1;
    EXPECT_EQ(Apply(), 0);
    ASSERT_TRUE(WaitUntil([&] { return Logged(2643).size() == 2; }, 20s));
    EXPECT_TRUE(prompt->Messages().empty());
}

}  // namespace
}  // namespace viewtest
