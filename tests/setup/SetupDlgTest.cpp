// The setup dialog under the offscreen platform with fake pages that
// implement the page interfaces, and a recording stand-in for the view's
// servers configuration: the groups of the remote and manager setups, the
// apply order and change mask, one rebuild after the last page, Apply's
// state, Cancel, kept values, a refusing page, re-entrancy, rights, busy
// pages, the setters and the account commands.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QToolBar>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/Prompt.h"
#include "setup/AudioSetup.h"
#include "setup/SetupDlg.h"
#include "view/ViewState.h"

using setupdlg::Slot;

namespace {

using SetupDlgLog = std::vector<std::string>;

// What every fake page does: logs what happens to it, holds one line edit
// whose edits mark a change, may refuse its apply or run something in it.
template <class Interface>
class FakePage : public PropertyPage, public Interface {
public:
    FakePage(int id, SetupDlgLog& log, std::string name) : PropertyPage(id), log_(log), name_(std::move(name)) {}
    // The window goes while the fields of this class still exist, because the line edit's
    // connection holds a bare pointer to the page.
    ~FakePage() override { DestroyWindow(); }

    PropertyPage& Page() override { return *this; }

    bool markWhileCreating = false;
    // A refusal returns before the modified flag is cleared, so the page still counts as changed
    // afterwards.
    bool refuseApply = false;
    // Runs in the middle of OnApply, after the call is logged and counted and before its result is
    // known, so a test can look at or call the dialog while it is applying.
    std::function<void()> duringApply;
    // Counts calls of OnApply, refused ones included.
    int applied = 0;
    int enable = -1;  // the enable value of the last context
    QWidget* viewWindow = nullptr;

    void Change() { SetModified(true); }
    void Busy(bool busy) { SetBusy(busy); }
    // Null as long as the page has no window, which Type checks before it sends keys.
    QLineEdit* Edit() const { return Window() ? Window()->template findChild<QLineEdit*>(QStringLiteral("edit")) : nullptr; }

protected:
    // The logged init entry lets a test count how often the page's window was made. Marking a
    // change from here imitates a page whose own filling of controls reports an edit.
    void OnInitDialog(QWidget& window) override
    {
        log_.push_back(name_ + ".init");
        auto* edit = new QLineEdit(&window);
        edit->setObjectName(QStringLiteral("edit"));
        // textEdited fires for typed input and not for setText, so only simulated keys mark a
        // change. The connection has no context object and lasts as long as the edit does.
        QObject::connect(edit, &QLineEdit::textEdited, [this] { Change(); });
        if (markWhileCreating)
            Change();
    }
    bool OnApply() override
    {
        log_.push_back(name_ + ".apply");
        ++applied;
        if (duringApply)
            duringApply();
        if (refuseApply)
            return false;
        SetModified(false);
        return true;
    }

    // All fakes of a test write to one shared log, which is what makes the order between pages
    // visible. The log must outlive the pages.
    SetupDlgLog& log_;
    std::string name_;
};

class FakeCameras : public FakePage<ICameraRegistration> {
public:
    using FakePage::FakePage;
    void SetContext(QWidget* w, CNvrAppView*, int rights) override { viewWindow = w, enable = rights; }
    void SetGroups(const std::vector<std::unique_ptr<CGroupInfo>>& g) override { groups = g.size(); }
    void SetRelays(const std::vector<std::unique_ptr<CRelayInfo>>& r) override { relays = r.size(); }
    void SetRegistrationContext(CameraList* c, IUserAssignmentPage* u, std::set<DWORD>* d, const QString& login,
                                const QString&, int) override
    {
        cameras = c, users = u, deleted = d, defaultLogin = login;
    }
    void GetGroups(std::vector<std::unique_ptr<CGroupInfo>>*) const override {}
    void GetRelays(std::vector<std::unique_ptr<CRelayInfo>>*) const override {}
    void GetOnvifDefaults(QString*, QString*, int*) const override {}
    void SetRemoveCamerasFromGroups(std::function<void(const std::set<DWORD>&)> f) override
    {
        removeFromGroups = std::move(f);
    }
    void SetRekeyWindow(std::function<void(int, DWORD, DWORD)>) override {}
    std::function<void(const std::set<DWORD>&)> removeFromGroups;
    // 99 is a value no test passes, so a size of 0 shows that the setter was called with an empty
    // list.
    std::size_t groups = 99, relays = 99;
    CameraList* cameras = nullptr;
    IUserAssignmentPage* users = nullptr;
    std::set<DWORD>* deleted = nullptr;
    QString defaultLogin;
};

class FakeVideo : public FakePage<IVideoEncodingPage> {
public:
    using FakePage::FakePage;
    void SetContext(QWidget* w, CNvrAppView*, int rights) override { viewWindow = w, enable = rights; }
    void SetEtcContext(int a, int o, CameraList* c) override { autoGet = a, onlyModified = o, cameras = c; }
    int GetAutoGet() const override { return autoGet; }
    int GetOnlyModified() const override { return onlyModified; }
    std::vector<int> GetCameraChangedFlags() const override { return {}; }
    // -1 means that no context has arrived yet; the tests pass 0 or 1.
    int autoGet = -1, onlyModified = -1;
    CameraList* cameras = nullptr;
};

class FakeRecord : public FakePage<IRecorgSetup> {
public:
    using FakePage::FakePage;
    void SetContext(QWidget* w, CNvrAppView*, CNetworkMngr*, int rights) override { viewWindow = w, enable = rights; }
    void SetRecordContext(int v1, int v2, CameraList* c) override { value1 = v1, value2 = v2, cameras = c; }
    int value1 = -1, value2 = -1;
    CameraList* cameras = nullptr;
};

class FakeStorage : public FakePage<IStorageSetup> {
public:
    using FakePage::FakePage;
    void SetContext(QWidget* w, int e, CNetworkMngr*) override { viewWindow = w, enable = e; }
    void SetDisks(const std::vector<StorageDiskInfo>& d) override
    {
        disks = d.size();
        lockedDuringDisks = lock && !lock->try_lock();
        if (lock && !lockedDuringDisks)
            lock->unlock();
    }
    void SetDeleteOldFiles(int f, int d) override
    {
        flag = f, days = d;
        lockedDuringDeleteOld = lock && !lock->try_lock();
        if (lock && !lockedDuringDeleteOld)
            lock->unlock();
    }
    void RefreshDrives(int request) override { refreshes.push_back(request); }
    void SetCameraList(CameraList* c) override { cameras = c; }
    void GetDeleteOldFiles(int* f, int* d) const override { *f = flag, *d = days; }
    int GetDrives(std::vector<StorageDiskInfo>*) const override { return 0; }
    int GetForceCreate() const override { return 0; }
    CameraList* cameras = nullptr;
    std::mutex* lock = nullptr;
    std::size_t disks = 99;
    // Each flag starts as the opposite of what the setters test expects, so a setter that is not
    // called fails the test instead of passing by default.
    bool lockedDuringDisks = false, lockedDuringDeleteOld = true;
    int flag = -1, days = -1;
    std::vector<int> refreshes;
};

class FakeSearch : public FakePage<ISearchPlaybackPage> {
public:
    using FakePage::FakePage;
    void SetContext(QWidget* w, CNvrAppView*, int on) override { viewWindow = w, enable = on; }
    int GetShowPlaybackTime() const override { return 1; }
    int GetDecodeOnlyKeyframes() const override { return 0; }
    int GetBufferingTime() const override { return 0; }
    int GetShowUnregistered() const override { return 0; }
};

class FakeAutomatic : public FakePage<IAutomaticControlPage> {
public:
    using FakePage::FakePage;
    void SetContext(QWidget* w, int rights) override { viewWindow = w, enable = rights; }
    void SetModes(const ModeList& m) override { modes.CopyFromList(m, 1); }
    // Returns the page's own holder by reference, so a test can compare its address with what the
    // dialog's ScreenModes returns.
    const CCameraListHolder<CModeInfo>& GetModes() const override { return modes; }
    CCameraListHolder<CModeInfo> modes;
};

class FakeUsers : public FakePage<IUserAssignmentPage> {
public:
    using FakePage::FakePage;
    void SetContext(QWidget* w, int rights) override { viewWindow = w, enable = rights; }
    void SetCameraList(CameraList* c) override { cameras = c; }
    void ApplyChanges() override {}
    void AllowAllUsers(CCameraInfo&) const override {}
    CameraList* cameras = nullptr;
};

// Knows a single account, id 7 with the login ops. Other ids and logins return 0 and leave the
// output untouched, which the account reads of the dialog must pass on as a failure.
class FakePrivileges : public FakePage<IFunctionalAssignmentPage> {
public:
    using FakePage::FakePage;
    void SetContext(QWidget* w, int edit) override { viewWindow = w, enable = edit; }
    int GetAccountId(const QString& login, AccountId* id) const override
    {
        if (login != QStringLiteral("ops"))
            return 0;
        *id = 7;
        return 1;
    }
    int GetPtzSchedule(AccountId id, PtzScheduleMap* map) const override
    {
        if (id != 7)
            return 0;
        (*map)[1] = 0xFF;
        return 1;
    }
    int GetFunctionalPrivileges(AccountId id, FunctionalPrivilegeMap* map) const override
    {
        // The comma expression fills the map and then yields 1, so the output is written only for
        // the known id.
        return id == 7 ? ((*map)[1] = 1, 1) : 0;
    }
    int GetLogin(AccountId id, QString* login) const override
    {
        return id == 7 ? (*login = QStringLiteral("ops"), 1) : 0;
    }
    int GetPassword(AccountId id, QString* password) const override
    {
        return id == 7 ? (*password = QStringLiteral("pw"), 1) : 0;
    }
};

// Groups 0, 1, 4 and 8. The fixture has no network or system page, so just cameras and record
// show; tests that also want the display group add 0x4.
constexpr int kRemote = 0x113;
// Groups 2 to 6 and 9, of which the fixture's pages fill the display group alone.
constexpr int kManager = 0x27C;

std::unique_ptr<CCameraInfo> SetupDlgCamera(const QString& name)
{
    auto camera = std::make_unique<CCameraInfo>();
    camera->SetName(name);
    return camera;
}

// Builds a dialog from fake pages and keeps bare pointers to them. Run plays the view: it calls
// the setters, then hands a script to the prompt service, which drives the open dialog. What
// happened is read afterwards from the shared log, the fakes' fields and the recorded rebuilds.
class SetupDlgTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto prompts = std::make_unique<platform::ScriptedPromptService>();
        // The prompt service takes ownership in the next line, so this pointer is valid only until
        // TearDown puts the previous service back.
        prompts_ = prompts.get();
        previous_ = platform::SetPromptService(std::move(prompts));

        SetupPageSet set;
        // Takes the fake's type from the pointer it is given, so one lambda makes each kind of
        // page. The pointer stays with the test while ownership goes into the page set.
        auto make = [this](auto& out, int id, const char* name) {
            using T = std::remove_pointer_t<std::remove_reference_t<decltype(out)>>;
            auto page = std::make_unique<T>(id, log, name);
            out = page.get();
            return page;
        };
        set.cameras = make(cameras, 201, "cameras");
        set.videoEncoding = make(video, 208, "video");
        set.recordSetup = make(record, 206, "record");
        set.storage = make(storage, 107, "storage");
        set.automaticControl = make(automatic, 209, "automatic");
        set.userAssignment = make(users, 485, "users");
        set.functionalAssignment = make(privileges, 253, "privileges");
        // From here the dialog owns the pages, and the fixture's page pointers are valid as long
        // as this dialog lives.
        dialog = std::make_unique<CSetupDlg>(std::move(set));
        dialog->SetServersConfigRebuild([this] {
            // Recorded before ClearChanged, so the entry holds the mask and the flag as the view
            // would find them when it is called.
            rebuilds.push_back({dialog->ChangeMask(), dialog->IsChanged()});
            dialog->ClearChanged();  // as the view does once it queued the configuration
            return true;
        });
        // A fixed screen keeps the placement the same on every machine. The work area is 40 pixels
        // shorter than the desktop, as with a taskbar at the bottom.
        dialog->SetScreenSource([] { return CSetupDlg::ScreenArea{QRect(0, 0, 1920, 1080), QRect(0, 0, 1920, 1040)}; });
        dialog->SetLoginInfo(1, 1, QStringLiteral("admin"));
    }
    void TearDown() override
    {
        // The dialog goes first, while the scripted prompt service is still installed and the log,
        // the view window and the view's cameras still exist for its pages.
        dialog.reset();
        platform::SetPromptService(std::move(previous_));
    }

    // The view's setters, then a run with a script that drives the dialog.
    int Run(int mask, std::function<void()> script)
    {
        // The setters run before each opening, as they would from the view. The rights given to
        // SetLoginInfo must be set earlier, because SetContext passes them on to the pages.
        dialog->SetCameraList(viewCameras);
        dialog->SetPageMask(mask);
        dialog->SetContext(&viewWindow, nullptr, nullptr);
        dialog->SetRegistrationContext({}, {}, CClientSettings());
        dialog->SetEtcContext(1, 0, CClientSettings(), ModeList(), false);
        dialog->SetRecordContext(SetupRecordContext());
        dialog->SetGeneralSettings(CClientSettings());
        // Must be queued before RunModal, which runs this function in place of a modal loop and
        // returns its result.
        prompts_->QueueDialog([this, script](QDialog& d) {
            EXPECT_EQ(&d, dialog.get());
            d.show();
            script();
            // A script that leaves the dialog open ends as a cancel, so a test that does not press
            // OK gets the cancel result and no further apply.
            if (d.isVisible())
                d.reject();
            return d.result();
        });
        return dialog->RunModal(nullptr);
    }

    // Controls carry their id as object name, so they are found without access to the dialog's
    // members. Null if there is no such control.
    QAbstractButton* Button(int id) const { return dialog->findChild<QAbstractButton*>(QString::number(id)); }
    bool ButtonShown(int id) const
    {
        QAbstractButton* b = Button(id);
        // isVisibleTo asks whether the button would show if the dialog did, so the answer is about
        // the button's own hiding and not about the state of the dialog's window.
        return b && b->isVisibleTo(dialog.get());
    }
    QTabBar* Tabs() const { return dialog->findChild<QTabBar*>(QString::number(CSetupDlg::IDC_TABS)); }
    QStringList TabTitles() const
    {
        QStringList titles;
        for (int i = 0; i < Tabs()->count(); ++i)
            titles << Tabs()->tabText(i);
        return titles;
    }
    bool ApplyEnabled() const { return Button(CSetupDlg::IDC_APPLY)->isEnabled(); }
    template <class P>
    void Type(P* page, const QString& text)
    {
        // A fatal assertion leaves only this helper; the calling test goes on. The page's group
        // must have been opened first, or there is no edit to type into.
        ASSERT_NE(page->Edit(), nullptr);
        QTest::keyClicks(page->Edit(), text);
    }

    SetupDlgLog log;
    FakeCameras* cameras = nullptr;
    FakeVideo* video = nullptr;
    FakeRecord* record = nullptr;
    FakeStorage* storage = nullptr;
    FakeAutomatic* automatic = nullptr;
    FakeUsers* users = nullptr;
    FakePrivileges* privileges = nullptr;
    // Members declared later are destroyed earlier, so without the reset in TearDown the dialog
    // would outlive viewWindow and viewCameras.
    std::unique_ptr<CSetupDlg> dialog;
    QWidget viewWindow;
    CameraList viewCameras;
    // The dialog's state at the moment it asked for a rebuild; one entry for each request.
    struct Rebuild {
        int mask;
        bool changed;
    };
    std::vector<Rebuild> rebuilds;
    platform::ScriptedPromptService* prompts_ = nullptr;
    std::unique_ptr<platform::PromptService> previous_;
};

}  // namespace

TEST_F(SetupDlgTest, RemoteSetupShowsTheRecordersGroupsThatHavePagesAndOpensOnCameras)
{
    Run(kRemote, [&] {
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("NVR remote setup"));
        // Opened at the desktop's bottom right corner, inside the work area.
        EXPECT_EQ(dialog->frameGeometry().right(), 1919);
        // QRect's bottom is top + height - 1, so a work area 1040 high ends at 1039; the right
        // edge is 1919 for the same reason.
        EXPECT_EQ(dialog->frameGeometry().bottom(), 1039) << dialog->size().height();
        EXPECT_TRUE(ButtonShown(setupdlg::IDC_BTN_CAMERAS));
        EXPECT_TRUE(ButtonShown(setupdlg::IDC_BTN_RECORD));
        // Network and system are in the mask but have no page here; the other three are not in the
        // mask.
        for (int id : {setupdlg::IDC_BTN_DISPLAY, setupdlg::IDC_BTN_NETWORK, setupdlg::IDC_BTN_SYSTEM,
                       setupdlg::IDC_BTN_AUDIO, setupdlg::IDC_BTN_SEARCH})
            EXPECT_FALSE(ButtonShown(id)) << id;
        EXPECT_EQ(dialog->CurrentGroup(), 0);
        EXPECT_TRUE(Button(setupdlg::IDC_BTN_CAMERAS)->isChecked());
        EXPECT_EQ(TabTitles(), QStringList{QStringLiteral("Cameras")});
        EXPECT_TRUE(cameras->IsWindowShown());
        // The display group is not in the mask, so its page gets no window at all.
        EXPECT_FALSE(video->HasWindow());
        EXPECT_FALSE(ApplyEnabled());

        Button(setupdlg::IDC_BTN_RECORD)->click();
        EXPECT_EQ(dialog->CurrentGroup(), 1);
        // Tabs follow the page table, storage first, and not the apply order, where record comes
        // before storage.
        EXPECT_EQ(TabTitles(), (QStringList{QStringLiteral("Storage"), QStringLiteral("Record")}));
        EXPECT_TRUE(storage->IsWindowShown());
        EXPECT_FALSE(record->IsWindowShown());
        EXPECT_FALSE(cameras->IsWindowShown());
    });
    // Every page window went with the dialog; the page objects stay.
    EXPECT_FALSE(cameras->HasWindow());
    EXPECT_FALSE(storage->HasWindow());
    EXPECT_FALSE(record->HasWindow());
}

TEST_F(SetupDlgTest, ManagerSetupOpensOnTheDisplayGroup)
{
    Run(kManager, [&] {
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Manager setup"));
        EXPECT_TRUE(ButtonShown(setupdlg::IDC_BTN_DISPLAY));
        EXPECT_FALSE(ButtonShown(setupdlg::IDC_BTN_CAMERAS));
        EXPECT_FALSE(ButtonShown(setupdlg::IDC_BTN_RECORD));
        EXPECT_EQ(dialog->CurrentGroup(), 2);
        // The group's third tab, the display options, is left out because the fixture supplies no
        // such page.
        EXPECT_EQ(TabTitles(), (QStringList{QStringLiteral("Video encoding"), QStringLiteral("Automatic control")}));
        EXPECT_TRUE(video->IsWindowShown());
        Tabs()->setCurrentIndex(1);
        EXPECT_TRUE(automatic->IsWindowShown());
        EXPECT_FALSE(video->IsWindowShown());
    });
}

// Fitted to a screen narrower than the dialog, and widened again by the
// operator, the toolbar's buttons still share its width: none is pushed past
// its end, where the bar would keep it out of sight.
TEST_F(SetupDlgTest, EveryGroupButtonStaysOnTheToolbarWhateverTheDialogsWidth)
{
    // Replaces the fixture's large screen before the dialog opens, so that its first size has to
    // be cut down to 800.
    dialog->SetScreenSource([] { return CSetupDlg::ScreenArea{QRect(0, 0, 800, 600), QRect(0, 0, 800, 560)}; });
    // 0x4 adds the display group, which makes three visible buttons to share the bar.
    Run(kRemote | 0x4, [&] {
        // Lets pending resize and layout events run; without this the geometry read below could be
        // from before the change.
        QCoreApplication::processEvents();
        auto* bar = dialog->findChild<QToolBar*>();
        ASSERT_NE(bar, nullptr);
        // 0 stands for the size the dialog opened with; the others widen it and then shrink it
        // again, so the shares must be worked out anew in both directions.
        for (int width : {0, 1000, 700}) {
            if (width > 0) {
                // Wider than the small screen: on a larger one (the dialog
                // keeps its frame on the work area whenever it is resized).
                if (width > 800)
                    dialog->SetScreenSource(
                        [] { return CSetupDlg::ScreenArea{QRect(0, 0, 1920, 1080), QRect(0, 0, 1920, 1040)}; });
                dialog->resize(width, dialog->height());
                QCoreApplication::processEvents();
            }
            if (width == 0) {
                EXPECT_LE(dialog->frameGeometry().width(), 800) << "fitted to the screen";
            }
            for (int id : {setupdlg::IDC_BTN_CAMERAS, setupdlg::IDC_BTN_DISPLAY, setupdlg::IDC_BTN_RECORD}) {
                QAbstractButton* button = Button(id);
                ASSERT_NE(button, nullptr);
                EXPECT_TRUE(button->isVisibleTo(dialog.get())) << id << " at a dialog width of " << dialog->width();
                // Being visible is not enough: a button beyond the bar's end would still count as
                // visible to the dialog, so its rectangle is checked against the bar's.
                EXPECT_TRUE(bar->rect().contains(button->geometry()))
                    << id << " at " << button->x() << " + " << button->width() << " on a bar of " << bar->width();
            }
            // The last button ends near the bar's end: the width is shared.
            EXPECT_GT(Button(setupdlg::IDC_BTN_RECORD)->geometry().right(), bar->width() - 20);
        }
    });
}

TEST_F(SetupDlgTest, NoPageMaskShowsNothingAndOkAppliesNothing)
{
    // Mask 0 leaves no group, no tab and no page to change, yet OK must still close the dialog
    // with its normal result.
    const int result = Run(0, [&] {
        for (const setupdlg::ToolbarButton& b : setupdlg::ToolbarButtons())
            EXPECT_FALSE(ButtonShown(b.id)) << b.id;
        EXPECT_EQ(Tabs()->count(), 0);
        Button(platform::IDOK)->click();
        EXPECT_FALSE(dialog->isVisible());
    });
    EXPECT_EQ(result, CSetupDlg::kResultOk);
    EXPECT_TRUE(rebuilds.empty());
}

TEST_F(SetupDlgTest, OkAppliesTheChangedPagesInSlotOrderThenRebuildsOnceAndCloses)
{
    struct Seen {
        std::string page;
        int mask;
        bool changed;
    };
    std::vector<Seen> seen;
    // Makes a callback that notes, from inside a page's apply, what the dialog reports at that
    // moment. The name is captured by value because the callback outlives this call.
    auto note = [&](const char* name) { return [&, name] { seen.push_back({name, dialog->ChangeMask(), dialog->IsChanged()}); }; };
    cameras->duringApply = note("cameras");
    video->duringApply = note("video");
    record->duringApply = note("record");
    storage->duringApply = note("storage");
    automatic->duringApply = note("automatic");

    // The pages are edited in the order automatic, video, record, storage, cameras, so the order
    // found in the log can come only from the slots and not from the typing.
    const int result = Run(kRemote | 0x4, [&] {
        Button(setupdlg::IDC_BTN_DISPLAY)->click();
        Tabs()->setCurrentIndex(1);
        Type(automatic, QStringLiteral("a"));
        Tabs()->setCurrentIndex(0);
        Type(video, QStringLiteral("v"));
        Button(setupdlg::IDC_BTN_RECORD)->click();
        Tabs()->setCurrentIndex(1);
        Type(record, QStringLiteral("r"));
        Tabs()->setCurrentIndex(0);
        Type(storage, QStringLiteral("s"));
        Button(setupdlg::IDC_BTN_CAMERAS)->click();
        Type(cameras, QStringLiteral("c"));
        EXPECT_TRUE(ApplyEnabled());
        // Drops the init entries, leaving just the applies to compare.
        log.clear();
        Button(platform::IDOK)->click();
        EXPECT_FALSE(dialog->isVisible());
    });
    EXPECT_EQ(result, CSetupDlg::kResultOk);
    const SetupDlgLog applies = {"cameras.apply", "video.apply", "record.apply", "storage.apply", "automatic.apply"};
    EXPECT_EQ(log, applies);
    // While the pages apply the mask is readable, the changed flag is not set.
    ASSERT_EQ(seen.size(), 5u);
    for (const Seen& s : seen) {
        // 0x1 for cameras, 0x9 for video, 0x2 for record, 0x10 for storage and 0x20 for automatic
        // combine to 0x3B. The first page already sees the whole mask, so it must be worked out
        // before any page applies and clears its own flag.
        EXPECT_EQ(s.mask, 0x3B) << s.page;
        EXPECT_FALSE(s.changed) << s.page;
    }
    ASSERT_EQ(rebuilds.size(), 1u);
    EXPECT_EQ(rebuilds[0].mask, 0x3B);
    // The flag is off while pages apply and on by the time of the rebuild, so it tells the view
    // that the whole set has been applied.
    EXPECT_TRUE(rebuilds[0].changed);
}

TEST_F(SetupDlgTest, ApplyTurnsItselfOffAndTheDialogStays)
{
    Run(kManager, [&] {
        EXPECT_FALSE(ApplyEnabled());
        Type(video, QStringLiteral("x"));
        EXPECT_TRUE(ApplyEnabled());
        EXPECT_TRUE(dialog->IsSlotMarked(Slot::VideoEncoding));
        Button(CSetupDlg::IDC_APPLY)->click();
        EXPECT_FALSE(ApplyEnabled());
        EXPECT_FALSE(dialog->IsSlotMarked(Slot::VideoEncoding));
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_EQ(video->applied, 1);
        ASSERT_EQ(rebuilds.size(), 1u);
        // One edited page sets two bits: video encoding has 0x8 and shares 0x1 with cameras.
        EXPECT_EQ(rebuilds[0].mask, 0x9);
        // A second Apply with nothing changed applies nothing more.
        Button(CSetupDlg::IDC_APPLY)->click();
        EXPECT_EQ(video->applied, 1);
        EXPECT_EQ(rebuilds.size(), 1u);
    });
}

TEST_F(SetupDlgTest, CancelAppliesNothingAndAsksNothing)
{
    const int result = Run(kManager, [&] {
        Type(video, QStringLiteral("x"));
        Button(platform::IDCANCEL)->click();
        EXPECT_FALSE(dialog->isVisible());
    });
    EXPECT_EQ(result, CSetupDlg::kResultCancel);
    EXPECT_EQ(video->applied, 0);
    EXPECT_TRUE(rebuilds.empty());
    EXPECT_TRUE(prompts_->Messages().empty());
    EXPECT_FALSE(dialog->IsChanged());
    // The next run starts with nothing of the cancelled one.
    Run(kManager, [&] {
        EXPECT_FALSE(video->IsModified());
        EXPECT_FALSE(ApplyEnabled());
        EXPECT_TRUE(video->Edit()->text().isEmpty());
    });
}

TEST_F(SetupDlgTest, AGroupShownTwiceKeepsTypedValues)
{
    Run(kRemote, [&] {
        Button(setupdlg::IDC_BTN_RECORD)->click();
        Type(storage, QStringLiteral("typed"));
        // Kept to show that the window is hidden and shown again, not made anew; a new window
        // would lose the typed text.
        QWidget* window = storage->Window();
        Button(setupdlg::IDC_BTN_CAMERAS)->click();
        EXPECT_FALSE(storage->IsWindowShown());
        Button(setupdlg::IDC_BTN_RECORD)->click();
        EXPECT_EQ(storage->Window(), window);
        EXPECT_EQ(storage->Edit()->text(), QStringLiteral("typed"));
        EXPECT_TRUE(ApplyEnabled());
    });
    // The log is not cleared in this test, so one init entry covers both times the group was
    // shown.
    EXPECT_EQ(std::count(log.begin(), log.end(), std::string("storage.init")), 1);
}

TEST_F(SetupDlgTest, ARefusingPageKeepsTheDialogOpenOnItAndOnlyAppliedBitsAreSent)
{
    record->refuseApply = true;
    Run(kRemote, [&] {
        Type(cameras, QStringLiteral("c"));
        Button(setupdlg::IDC_BTN_RECORD)->click();
        Type(storage, QStringLiteral("s"));
        Tabs()->setCurrentIndex(1);
        Type(record, QStringLiteral("r"));
        // Goes back to the cameras group, so that ending on the record group below must be the
        // dialog's own doing.
        Button(setupdlg::IDC_BTN_CAMERAS)->click();
        log.clear();
        Button(platform::IDOK)->click();
        EXPECT_TRUE(dialog->isVisible());
        // The refusing page is shown; it and the pages after it stay marked.
        EXPECT_EQ(dialog->CurrentGroup(), 1);
        EXPECT_TRUE(record->IsWindowShown());
        EXPECT_EQ(Tabs()->currentIndex(), 1);
        EXPECT_TRUE(dialog->IsSlotMarked(Slot::RecordSetup));
        EXPECT_TRUE(dialog->IsSlotMarked(Slot::Storage));
        EXPECT_FALSE(dialog->IsSlotMarked(Slot::Cameras));
        EXPECT_TRUE(ApplyEnabled());
    });
    // Slot order is cameras, record, storage. Record refuses, so storage is not reached, and the
    // cancel that ends the script applies nothing more.
    EXPECT_EQ(log, (SetupDlgLog{"cameras.apply", "record.apply"}));
    ASSERT_EQ(rebuilds.size(), 1u);
    // The three edits would give 0x1 + 0x2 + 0x10 = 0x13. Only cameras was applied, so only its
    // bit goes out, and the rebuild still happens for it.
    EXPECT_EQ(rebuilds[0].mask, 0x1);
}

TEST_F(SetupDlgTest, ButtonsEscapeAndTabsAreRefusedWhileApplying)
{
    // All start as true, so a false afterwards must have been read during the apply.
    bool okEnabled = true, applyEnabled = true, tabsEnabled = true, toolbarEnabled = true;
    // Called from within the page's OnApply, while the dialog is in the middle of its own. Each
    // attempt to close, switch or apply again must be turned away, or the page would apply twice
    // or lose its window under the running call.
    video->duringApply = [&] {
        okEnabled = Button(platform::IDOK)->isEnabled();
        applyEnabled = ApplyEnabled();
        tabsEnabled = Tabs()->isEnabled();
        toolbarEnabled = dialog->findChild<QToolBar*>()->isEnabled();
        dialog->accept();  // OK again
        dialog->reject();  // Escape, close box
        dialog->close();
        EXPECT_FALSE(dialog->ShowGroup(1));
        EXPECT_FALSE(dialog->ApplyChanges());
    };
    const int result = Run(kRemote | 0x4, [&] {
        Button(setupdlg::IDC_BTN_DISPLAY)->click();
        Type(video, QStringLiteral("v"));
        Button(platform::IDOK)->click();
        EXPECT_FALSE(dialog->isVisible());
    });
    // The reject and close made during the apply leave no trace: the run still ends with the
    // result of the OK that started it.
    EXPECT_EQ(result, CSetupDlg::kResultOk);
    EXPECT_EQ(video->applied, 1);
    EXPECT_FALSE(okEnabled);
    EXPECT_FALSE(applyEnabled);
    EXPECT_FALSE(tabsEnabled);
    EXPECT_FALSE(toolbarEnabled);
    EXPECT_EQ(rebuilds.size(), 1u);
}

TEST_F(SetupDlgTest, WithoutTheSetupRightEveryPageIsDisabledAndNothingApplies)
{
    // SetUp logged in with full rights; this replaces them before Run calls SetContext, which
    // hands them to the pages.
    dialog->SetLoginInfo(0, 0, QStringLiteral("guest"));
    Run(kRemote | 0x4, [&] {
        // The fake stores its enable value without acting on it, so the edit is still attempted
        // and it is the dialog that has to keep it from being applied.
        Type(cameras, QStringLiteral("c"));
        Button(platform::IDOK)->click();
    });
    for (int enable : {cameras->enable, video->enable, record->enable, storage->enable, automatic->enable,
                       users->enable, privileges->enable})
        EXPECT_EQ(enable, 0);
    EXPECT_EQ(cameras->applied, 0);
    EXPECT_TRUE(rebuilds.empty());
    EXPECT_EQ(dialog->ChangeMask(), 0);
}

// The search and playback options are every user's: without the setup
// right they stay enabled and apply, and nothing else does.
TEST_F(SetupDlgTest, WithoutTheSetupRightThePlaybackOptionsStillApply)
{
    SetupPageSet set;
    auto automaticPage = std::make_unique<FakeAutomatic>(209, log, "automatic");
    auto searchPage = std::make_unique<FakeSearch>(252, log, "search");
    FakeAutomatic* guestAutomatic = automaticPage.get();
    FakeSearch* search = searchPage.get();
    set.automaticControl = std::move(automaticPage);
    set.searchPlayback = std::move(searchPage);
    // Destroys the fixture's dialog and its pages, so the fixture's page pointers must not be used
    // after this; the test works with its own two.
    dialog = std::make_unique<CSetupDlg>(std::move(set));
    // The rebuild callback, the screen and the login belong to the dialog and have to be given
    // again to the new one.
    dialog->SetServersConfigRebuild([this] {
        rebuilds.push_back({dialog->ChangeMask(), dialog->IsChanged()});
        return true;
    });
    dialog->SetScreenSource([] { return CSetupDlg::ScreenArea{QRect(0, 0, 1366, 768), QRect(0, 0, 1366, 728)}; });
    dialog->SetLoginInfo(0, 0, QStringLiteral("guest"));
    Run(kManager, [&] {
        Type(guestAutomatic, QStringLiteral("a"));
        Button(setupdlg::IDC_BTN_SEARCH)->click();
        Type(search, QStringLiteral("s"));
        Button(platform::IDOK)->click();
    });
    EXPECT_EQ(guestAutomatic->enable, 0);
    EXPECT_EQ(search->enable, 1);
    EXPECT_EQ(guestAutomatic->applied, 0);
    EXPECT_EQ(search->applied, 1);
    // The search slot has no change bit, so its apply leaves the mask at 0 and nothing is sent to
    // the servers configuration.
    EXPECT_TRUE(rebuilds.empty());
    EXPECT_EQ(dialog->ChangeMask(), 0);
}

TEST_F(SetupDlgTest, RightsUntilLoginAndThePrivilegesPagesEditFlag)
{
    SetupPageSet none;
    CSetupDlg fresh(std::move(none));
    // Before any login both values are 0, so a dialog nobody has logged in to grants nothing.
    EXPECT_EQ(fresh.AdminFlag(), 0);
    EXPECT_EQ(fresh.SetupRights(), 0);

    struct Case {
        int admin, right, pages, privileges;
    };
    // The ordinary pages follow the setup right alone. The privileges page needs the administrator
    // flag as well: without it the second case enables the pages but not the privileges.
    for (const Case c : {Case{1, 1, 1, 1}, Case{0, 1, 1, 0}, Case{1, 0, 0, 0}}) {
        // The order matters: SetContext hands out the values that SetLoginInfo stored, so a login
        // set afterwards would not reach the pages here.
        dialog->SetLoginInfo(c.admin, c.right, QStringLiteral("x"));
        dialog->SetContext(&viewWindow, nullptr, nullptr);
        EXPECT_EQ(cameras->enable, c.pages);
        EXPECT_EQ(storage->enable, c.pages);
        EXPECT_EQ(users->enable, c.pages);
        EXPECT_EQ(privileges->enable, c.privileges);
        EXPECT_EQ(cameras->viewWindow, &viewWindow);
    }
    // A null name must stay null and not turn into an empty string, which isNull tells apart.
    dialog->SetLoginInfo(1, 1, QString());
    EXPECT_TRUE(dialog->UserName().isNull());
}

TEST_F(SetupDlgTest, AChangeWhilePagesAreMadeMarksNothing)
{
    // The page reports a change from its OnInitDialog. The dialog must ignore it, or Apply would
    // be on before the operator touched anything and OK would send a configuration.
    video->markWhileCreating = true;
    Run(kManager, [&] {
        EXPECT_TRUE(video->HasWindow());
        EXPECT_FALSE(dialog->IsSlotMarked(Slot::VideoEncoding));
        EXPECT_FALSE(ApplyEnabled());
        Button(platform::IDOK)->click();
    });
    EXPECT_EQ(video->applied, 0);
    EXPECT_TRUE(rebuilds.empty());
}

TEST_F(SetupDlgTest, SetContextClearsThePagesOwnFlags)
{
    // A page's own flag of an earlier run (or set while only looked at) adds no bit.
    Run(kManager, [&] { Type(video, QStringLiteral("x")); });
    // The cancelled run leaves the page's own flag set; it is the SetContext call in the next Run
    // that clears it.
    EXPECT_TRUE(video->IsModified());
    Run(kManager, [&] {
        EXPECT_FALSE(video->IsModified());
        // Automatic control is the second tab and has not been chosen, yet Type needs its edit: a
        // page's window must exist before its tab is first shown.
        Type(automatic, QStringLiteral("y"));
        Button(platform::IDOK)->click();
    });
    ASSERT_EQ(rebuilds.size(), 1u);
    // A flag left over from video would have made this 0x29.
    EXPECT_EQ(rebuilds[0].mask, 0x20);
}

TEST_F(SetupDlgTest, ABusyPageLocksClosingAndUnlockingRecomputesApply)
{
    Run(kManager, [&] {
        // The edit comes before the lock, so that Apply has a reason to come back on when the page
        // is no longer busy.
        Type(video, QStringLiteral("x"));
        video->Busy(true);
        EXPECT_FALSE(Button(platform::IDOK)->isEnabled());
        EXPECT_FALSE(Button(platform::IDCANCEL)->isEnabled());
        EXPECT_FALSE(ApplyEnabled());
        // Escape and the close box end in reject, so disabling the buttons alone would not keep
        // the dialog open.
        dialog->reject();
        EXPECT_TRUE(dialog->isVisible());
        video->Busy(false);
        EXPECT_TRUE(Button(platform::IDOK)->isEnabled());
        EXPECT_TRUE(ApplyEnabled());
        Button(platform::IDCANCEL)->click();
        EXPECT_FALSE(dialog->isVisible());
    });
}

// Calls the setters directly, without running the dialog: the pages must receive their data before
// they have any window.
TEST_F(SetupDlgTest, SettersHandThePagesTheDialogsListsAndTheStorageLockOnlyAroundTheDisks)
{
    viewCameras.push_back(SetupDlgCamera(QStringLiteral("one")));
    std::mutex storageLock;
    storage->lock = &storageLock;
    std::vector<StorageDiskInfo> disks(3);
    ModeList modes = DefaultModeList();
    std::vector<std::unique_ptr<CGroupInfo>> groups;
    groups.push_back(std::make_unique<CGroupInfo>(u"g"));
    CClientSettings settings;
    settings.m_bstrOnvifId = QStringLiteral("cam-admin");

    dialog->SetCameraList(viewCameras);
    dialog->SetRegistrationContext(groups, {}, settings);
    // Both numbers are 1 here while the record context below has 1 and 0, so the record page's
    // second value shows which of the two contexts it came from.
    dialog->SetEtcContext(1, 1, settings, modes, true);
    SetupRecordContext context;
    context.getVideoSettings = 1;
    context.sendOnlyModified = 0;
    context.storageLock = &storageLock;
    context.storage = &disks;
    context.deleteOldData = 1;
    context.deleteOldDays = 30;
    dialog->SetRecordContext(context);
    dialog->SetGeneralSettings(settings);

    // The pages get a pointer to the dialog's single working list, so what one page changes the
    // others see, and the view's own cameras stay as they were.
    CameraList* list = &dialog->Cameras().GetList();
    ASSERT_EQ(list->size(), 1u);
    EXPECT_NE(list->front().get(), viewCameras.front().get());  // a copy
    EXPECT_EQ(cameras->cameras, list);
    EXPECT_EQ(cameras->users, users);
    // A pointer to the dialog's own set, so ids the camera page adds are seen by the dialog
    // without being handed back.
    EXPECT_EQ(cameras->deleted, &dialog->DeletedCameraIds());
    EXPECT_EQ(cameras->groups, 1u);
    EXPECT_EQ(cameras->relays, 0u);
    EXPECT_EQ(cameras->defaultLogin, QStringLiteral("cam-admin"));
    EXPECT_EQ(video->cameras, list);
    EXPECT_EQ(video->autoGet, 1);
    EXPECT_EQ(record->cameras, list);
    EXPECT_EQ(record->value1, 1);
    EXPECT_EQ(record->value2, 0);
    EXPECT_EQ(users->cameras, list);
    EXPECT_EQ(storage->disks, 3u);
    EXPECT_TRUE(storage->lockedDuringDisks);
    EXPECT_FALSE(storage->lockedDuringDeleteOld);
    EXPECT_EQ(storage->flag, 1);
    EXPECT_EQ(storage->cameras, list);
    EXPECT_EQ(storage->days, 30);
    EXPECT_EQ(automatic->modes.GetList().size(), modes.size());
    ASSERT_NE(dialog->ScreenModes(), nullptr);
    // The dialog keeps no copy of the modes but returns the page's own holder.
    EXPECT_EQ(dialog->ScreenModes(), &automatic->GetModes());

    // Reading the list back gives the caller separate records of its own, checked here by name.
    CameraList back;
    EXPECT_TRUE(dialog->GetCameraList(&back));
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back.front()->GetName(), QStringLiteral("one"));
}

TEST_F(SetupDlgTest, TheStorageTabRefreshesItsDrivesWhenClicked)
{
    Run(kRemote, [&] {
        Button(setupdlg::IDC_BTN_RECORD)->click();
        EXPECT_TRUE(dialog->IsStoragePageVisible());
        const QRect recordTab = Tabs()->tabRect(1);
        QTest::mouseClick(Tabs(), Qt::LeftButton, {}, recordTab.center());
        // Opening the group showed the storage page without a refresh, and a click on the record
        // tab asks for none either; just the click on the storage tab does.
        EXPECT_TRUE(storage->refreshes.empty());
        EXPECT_FALSE(dialog->IsStoragePageVisible());
        QTest::mouseClick(Tabs(), Qt::LeftButton, {}, Tabs()->tabRect(0).center());
        EXPECT_EQ(storage->refreshes, std::vector<int>{1});
        EXPECT_TRUE(dialog->IsStoragePageVisible());
    });
    // The question must also be answered after the dialog has closed and the page's window is
    // gone.
    EXPECT_FALSE(dialog->IsStoragePageVisible());
}

TEST_F(SetupDlgTest, AccountCommandsChangeTheWorkingCamerasAccess)
{
    viewCameras.push_back(SetupDlgCamera(QStringLiteral("one")));
    viewCameras.push_back(SetupDlgCamera(QStringLiteral("two")));
    // The second camera already has an entry for bob, with access denied, which adding the account
    // must not overwrite.
    viewCameras[1]->SetUserAccess(QStringLiteral("bob"), 0);
    dialog->SetCameraList(viewCameras);
    const auto& list = dialog->Cameras().GetList();

    dialog->OnUserAdded(QStringLiteral("bob"));
    EXPECT_EQ(list[0]->GetUserAccess(QStringLiteral("bob")), 1);
    EXPECT_EQ(list[1]->GetUserAccess().at(QStringLiteral("bob")), 0);  // an entry it had is kept
    dialog->OnUserAdded(QString());
    // An empty login is ignored; otherwise each camera would gain an entry under an empty name.
    EXPECT_EQ(list[0]->GetUserAccess().count(QString()), 0u);

    // Removal takes the entry away whatever its value, so a later account of the same name starts
    // without it.
    dialog->OnUserRemoved(QStringLiteral("bob"));
    EXPECT_EQ(list[0]->GetUserAccess().count(QStringLiteral("bob")), 0u);
    EXPECT_EQ(list[1]->GetUserAccess().count(QStringLiteral("bob")), 0u);
    // The view's own records are untouched.
    EXPECT_EQ(viewCameras[1]->GetUserAccess().at(QStringLiteral("bob")), 0);
}

// The dialog stores no account data: each read is passed to the privileges page and needs neither
// a run nor a window.
TEST_F(SetupDlgTest, AccountReadsGoThroughThePrivilegesPage)
{
    PtzScheduleMap schedule;
    EXPECT_TRUE(dialog->GetPtzSchedule(QStringLiteral("ops"), &schedule));
    EXPECT_EQ(schedule[1], 0xFF);
    EXPECT_FALSE(dialog->GetPtzSchedule(QStringLiteral("nobody"), &schedule));

    QString login, password;
    FunctionalPrivilegeMap rights;
    EXPECT_TRUE(dialog->GetAccount(7, &login, &password, &rights));
    EXPECT_EQ(login, QStringLiteral("ops"));
    EXPECT_EQ(password, QStringLiteral("pw"));
    EXPECT_EQ(rights[1], 1);
    EXPECT_FALSE(dialog->GetAccount(8, &login, &password, &rights));

    // With no pages at all the reads report failure and the modes are null, so callers have to
    // check for both.
    SetupPageSet none;
    CSetupDlg bare(std::move(none));
    EXPECT_FALSE(bare.GetPtzSchedule(QStringLiteral("ops"), &schedule));
    EXPECT_EQ(bare.ScreenModes(), nullptr);
}

// The camera page tells the audio page which cameras remain after it removed
// some: their keys leave the audio page's camera groups.
TEST_F(SetupDlgTest, RemovedCamerasLeaveTheAudioPagesGroups)
{
    // The dialog connects the two pages when it is built, and only if it has both; the fixture has
    // no audio page, so the callback stays empty.
    ASSERT_FALSE(cameras->removeFromGroups) << "no audio page: nothing to tell";
    SetupPageSet set;
    auto camerasPage = std::make_unique<FakeCameras>(201, log, "cameras");
    FakeCameras* fake = camerasPage.get();
    set.cameras = std::move(camerasPage);
    set.audio = std::make_unique<CAudioSetup>();
    // Taken before the page set is moved away; the object itself stays in place and is then owned
    // by withAudio.
    auto* audio = static_cast<CAudioSetup*>(set.audio.get());
    CSetupDlg withAudio(std::move(set));
    EXPECT_EQ(withAudio.SlotPage(setupdlg::Slot::Audio), audio);
    // One group holding cameras 5, 6 and 7, so there is something to remove from it.
    audio->InitAudio(QStringLiteral("<audio_setup><camera_groups><camera_group id=\"1\"><name>G</name><cameras>"
                                    "<camera id=\"5\"/><camera id=\"6\"/><camera id=\"7\"/></cameras>"
                                    "</camera_group></camera_groups></audio_setup>"));
    ASSERT_TRUE(fake->removeFromGroups);
    // Despite the callback's name the set lists the cameras that remain, not the removed ones:
    // passing 5 and 7 drops 6 from the group. Passing the removed ids instead would keep exactly
    // the wrong cameras.
    fake->removeFromGroups({5, 7});
    ASSERT_EQ(audio->Settings().groups.size(), 1u);
    EXPECT_EQ(audio->Settings().groups[0].cameras, (std::vector<DWORD>{5, 7}));

    // Without a live control the page keeps what it holds; the view reads its document.
    withAudio.LoadAudioPage();
    EXPECT_EQ(audio->Settings().groups.size(), 1u);
    QString text;
    EXPECT_EQ(withAudio.BuildAudioConfigXML(&text), S_OK);
    EXPECT_TRUE(text.contains(QStringLiteral("<camera id=\"7\""))) << text.toStdString();
    // The fixture's dialog has no audio page, and the caller gets an error code that differs from
    // an empty document.
    EXPECT_EQ(dialog->BuildAudioConfigXML(&text), E_NOTIMPL) << "no audio page";
}
