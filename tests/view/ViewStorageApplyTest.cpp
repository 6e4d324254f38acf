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
    void Ready()
    {
        Connect();
        ASSERT_TRUE(WaitUntil([&] { return view->IsRecorderConnected(0); }, 20s));
        view->ApplySeams().setupStoragePage = [this]() -> IStorageSetup* { return &page; };
        {
            std::lock_guard lock(view->State().storageLock);
            view->State().storage = {ViewStorageApplyDisk("C:\\", 1000)};
        }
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

TEST_F(StorageApplyTest, TheRecorderGetsThePagesDisksAndTheViewTakesThemOnceAccepted)
{
    Ready();
    {
        std::lock_guard lock(view->State().storageLock);
        view->State().storage = {ViewStorageApplyDisk("C:\\", 1000), ViewStorageApplyDisk("D:\\", 1000)};
    }
    // The recorder gained a disk the page was never handed: nothing goes.
    page.disks = {ViewStorageApplyDisk("C:\\", 2048)};
    EXPECT_NE(Apply(), 0);
    ASSERT_EQ(prompt->Messages().size(), 1u);
    EXPECT_TRUE(prompt->Messages()[0].text.contains(QStringLiteral("D:\\"))) << prompt->Messages()[0].text.toStdString();
    prompt->Clear();

    page.disks = {ViewStorageApplyDisk("C:\\", 2048), ViewStorageApplyDisk("D:\\", 5120)};
    page.flag = 1;
    page.days = 14;
    page.forceCreate = 1;
    EXPECT_EQ(Apply(), 0);
    ASSERT_TRUE(WaitUntil([&] { return Logged(2643).size() == 1; }, 20s));
    const QString sent = Logged(2643).front();
    for (const char* part : {"<force_create>1</force_create>", "<delete_old_files days=\"14\"/>",
                             "<name>D:\\\\</name>", "<reserved>5120</reserved>", "<reserved>2048</reserved>"})
        EXPECT_TRUE(sent.contains(QString::fromUtf8(part))) << part << "\n" << sent.toStdString();
    EXPECT_EQ(ViewDisks(), page.disks);
    EXPECT_EQ(view->State().storageValues.skipReplies, 5);
    EXPECT_EQ(view->State().storageValues.deleteOldDays, 14);
    EXPECT_EQ(view->State().storageValues.deleteOldFiles, 1);
    EXPECT_TRUE(prompt->Messages().empty());
}

TEST_F(StorageApplyTest, ARefusalOrNoDisksKeepTheViewsDisks)
{
    Ready();
    const std::vector<StorageDiskInfo> before = ViewDisks();

    // Refused by the recorder: the failure box, the answer says so.
    sim->SetReplyStatus(2643, 1);
    page.disks = {ViewStorageApplyDisk("C:\\", 4096)};
    EXPECT_NE(Apply(), 0);
    ASSERT_TRUE(WaitUntil([&] { return Logged(2643).size() == 1; }, 20s));
    ASSERT_EQ(prompt->Messages().size(), 1u);
    EXPECT_EQ(prompt->Messages()[0].text, QStringLiteral("Failed settings."));
    EXPECT_EQ(ViewDisks(), before);
    EXPECT_EQ(view->State().storageValues.skipReplies, 0);
    sim->SetReplyStatus(2643, 0);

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

TEST_F(StorageApplyTest, TheRecordersNamesAndValuesGoBackWhole)
{
    Ready();
    WriteReply(2642, QStringLiteral("<storage_status><disks>"
                                    "<disk><name>Storage-Disk-01</name><enable>1</enable><total_size>1000</total_size>"
                                    "<duration>no data</duration></disk>"
                                    "<disk><name>Storage-Disk-02</name><enable>1</enable><total_size>1000</total_size>"
                                    "<duration>3 days~5 hours</duration></disk>"
                                    "</disks></storage_status>"));
    QString reply;
    ASSERT_EQ(view->GetStorageStatus(&reply), S_OK);
    view->RefreshStorageList(&reply);
    page.disks = ViewDisks();
    ASSERT_EQ(page.disks.size(), 2u);
    EXPECT_EQ(Apply(), 0);
    ASSERT_TRUE(WaitUntil([&] { return Logged(2643).size() == 1; }, 20s));
    const QString sent = Logged(2643).front();
    for (const char* part : {"<name>Storage-Disk-01</name>", "<name>Storage-Disk-02</name>",
                             "<duration>no data</duration>", "<duration>3 days~5 hours</duration>"})
        EXPECT_TRUE(sent.contains(QString::fromUtf8(part))) << part << "\n" << sent.toStdString();
    EXPECT_FALSE(sent.contains(QStringLiteral("No data"))) << "the shown text went out";
    EXPECT_TRUE(prompt->Messages().empty());

    // What cannot be sent as the recorder gave it is refused, and said so.
    StorageDiskInfo shownOnly = ViewStorageApplyDisk("E:\\", 1000);
    shownOnly.noData = true;
    shownOnly.duration = QStringLiteral("No data");
    StorageDiskInfo control = ViewStorageApplyDisk("F:\\", 1000);
    control.name = QStringLiteral("F\x01");
    for (const StorageDiskInfo& bad : {shownOnly, control}) {
        prompt->Clear();
        page.disks = {ViewStorageApplyDisk("C:\\", 1000), bad};
        EXPECT_NE(Apply(), 0);
        ASSERT_EQ(prompt->Messages().size(), 1u);
        EXPECT_TRUE(prompt->Messages()[0].text.contains(QStringLiteral("cannot be sent as the recorder gave them")));
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(Logged(2643).size(), 1);
}

}  // namespace
}  // namespace viewtest
