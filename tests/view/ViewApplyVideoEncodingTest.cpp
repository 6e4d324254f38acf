/*
 * Drives the view with WM_COMMAND 32903 and checks what it takes over from a video encoding page
 * and the dialog's camera list. SetUp puts fakes behind the view's apply seams, so each command
 * reads the fixture's own objects. Results are then read from the view's state, the server file
 * and the journal of calls to the live controls. lParam 0 stops at taking and saving, while lParam
 * 1 also pushes cameras to the live controls.
 */
#include <gtest/gtest.h>

#include <QFile>

#include "ViewTestSupport.h"
#include "view/SetupPages.h"
#include "widgets/PropertyPage.h"

namespace viewtest {
namespace {

// The video encoding page as the view reads it during the apply command.
class FakeEncodingPage : public PropertyPage, public IVideoEncodingPage {
public:
    FakeEncodingPage() : PropertyPage(208) {}
    PropertyPage& Page() override { return *this; }
    void SetContext(QWidget*, CNvrAppView*, int) override {}
    void SetEtcContext(int, int, CameraList*) override {}
    int GetAutoGet() const override { return autoGet; }
    int GetOnlyModified() const override { return onlyModified; }
    std::vector<int> GetCameraChangedFlags() const override { return flags; }

    int autoGet = 1;
    int onlyModified = 1;
    // One flag per camera, matched by position. They select cameras only when onlyModified is set
    // and their number equals the camera count.
    std::vector<int> flags;

protected:
    void OnInitDialog(QWidget&) override {}
};

class ApplyVideoEncodingTest : public ViewTest {
protected:
    void SetUp() override
    {
        ViewTest::SetUp();
        Start();
        CameraList edited;
        for (const char16_t* name : {u"first", u"second", u"third"})
            edited.push_back(std::make_unique<CCameraInfo>(u"g", name, u"10.0.0.1", u"2220", name, 0, u"TCP", u"", u""));
        // Only this camera gets a bitrate, so finding 3000 later shows that camera data came
        // across, not just the count.
        edited[1]->SetBitrate(0, 0, 3000);
        dialogCameras.CopyFromList(edited, 1);
        ViewApplySeams& seams = view->ApplySeams();
        seams.setupCameras = [this] { return &dialogCameras; };
        seams.setupVideoEncoding = [this]() -> const IVideoEncodingPage* { return &page; };
        seams.setupChanged = [] { return false; };
    }

    // The camera names of every camera list the live controls were given.
    QStringList PushedNames()
    {
        // Gives one entry per "live 7 " line. Names are tested in a fixed order, so an entry says
        // which cameras were sent, not their order in the XML.
        QStringList pushed;
        for (const QString& line : journal.Starting(QStringLiteral("live 7 "))) {
            QStringList names;
            for (const char* name : {"first", "second", "third"})
                if (line.contains(QStringLiteral("<name>%1</name>").arg(QString::fromLatin1(name))))
                    names << QString::fromLatin1(name);
            pushed << names.join(u',');
        }
        return pushed;
    }

    CCameraListHolder<CCameraInfo> dialogCameras;
    FakeEncodingPage page;
};

TEST_F(ApplyVideoEncodingTest, CamerasAndOptionsAreTakenAndSaved)
{
    // Differs from the page's 1, so the 1 expected below must come from the command.
    view->State().display.autoGet = 0;
    page.onlyModified = 0;
    EXPECT_EQ(view->ProcessWindowMessage(WM_COMMAND, 32903, 0), 0);
    {
        std::lock_guard lock(view->State().cameraLock);
        ASSERT_EQ(view->State().cameras.size(), 3u);
        EXPECT_EQ(view->State().cameras[1]->GetBitrate(0, 0), 3000);
    }
    EXPECT_EQ(view->State().display.autoGet, 1);
    EXPECT_EQ(view->State().display.onlyModified, 0);
    QFile server(view->State().serverPath);
    ASSERT_TRUE(server.open(QIODevice::ReadOnly));
    EXPECT_TRUE(server.readAll().contains("second"));
    EXPECT_TRUE(PushedNames().isEmpty()) << "nothing to the live controls without lParam";
}

TEST_F(ApplyVideoEncodingTest, LiveControlsGetTheChangedCamerasOrAll)
{
    const struct {
        int onlyModified;
        std::vector<int> flags;
        QString pushed;
    } cases[] = {
        {1, {0, 1, 0}, QStringLiteral("second")},
        {1, {1, 0, 1}, QStringLiteral("first,third")},
        {0, {0, 1, 0}, QStringLiteral("first,second,third")},
        {1, {1}, QStringLiteral("first,second,third")},  // flags of another list: all
    };
    for (const auto& c : cases) {
        page.onlyModified = c.onlyModified;
        page.flags = c.flags;
        // Without this, the second case would also see the first case's push and the one-entry
        // comparison would fail.
        journal.Clear();
        EXPECT_EQ(view->ProcessWindowMessage(WM_COMMAND, 32903, 1), 0);
        EXPECT_EQ(PushedNames(), QStringList{c.pushed}) << c.pushed.toStdString();
    }
}

}  // namespace
}  // namespace viewtest
