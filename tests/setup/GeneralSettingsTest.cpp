// The general settings page: its rules without widgets, the page offscreen
// (values into controls, changes, apply, the view's command and what the view
// then reads) and the page inside the setup dialog.
#include <gtest/gtest.h>

#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFileDialog>
#include <QGroupBox>
#include <QTabBar>
#include <algorithm>
#include <thread>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTreeWidget>

#include "PageTestSupport.h"
#include "common/HolidayRows.h"
#include "common/Language.h"
#include "platform/Prompt.h"
#include "platform/Registry.h"
#include "setup/GeneralSettingsDlg.h"
#include "setup/GeneralSettingsRules.h"
#include "setup/SetupDlg.h"
#include "support/HeldSettingsLock.h"
#include "view/ViewMessages.h"

using namespace generalsettings;
using Dlg = CGeneralSettingsDlg;

namespace {

// The expected paths use the platform's own separator, a slash on Linux and a backslash on
// Windows, so the same cases hold on both.
const QString kSep = QDir::separator();

// ---- Rules -------------------------------------------------------------------------------------

TEST(GeneralSettingsRules, FoldersAsStored)
{
    // The snapshot folder gets a separator at its end when it has none, while the AVI folder loses
    // one. The last case shows the limits: of 300 characters the snapshot folder keeps 127 and
    // then gets its separator, 128 in all, and the AVI folder keeps 260. An empty folder stays
    // empty in both.
    const struct {
        QString typed;
        QString snapshot;
        QString avi;
    } cases[] = {
        {"", "", ""},
        {"/data/snap", "/data/snap" + kSep, "/data/snap"},
        {"/data/snap/", "/data/snap/", "/data/snap"},
        {"C:\\snap\\", "C:\\snap\\", "C:\\snap"},
        {"/data//", "/data//", "/data/"},  // one separator goes
        {"/", "/", "/"},                   // the root stays the root
        {QString(300, u'a'), QString(127, u'a') + kSep, QString(260, u'a')},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(StoredSnapshotFolder(c.typed), c.snapshot) << c.typed.toStdString();
        EXPECT_EQ(StoredAviFolder(c.typed), c.avi) << c.typed.toStdString();
    }
}

TEST(GeneralSettingsRules, AviFolderCheckPath)
{
    // The path that is checked for existence: an absolute folder is taken as it is, a relative one
    // is put under the documents folder, and an empty one means the documents folder itself. A
    // separator at the end is dropped.
    const struct {
        QString folder;
        QString path;
    } cases[] = {
        {"", "/home/u/Documents"},
        {"/var/avi/", "/var/avi"},
        {"avi", "/home/u/Documents/avi"},
        {"avi/", "/home/u/Documents/avi"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AviCheckPath(c.folder, QStringLiteral("/home/u/Documents")), c.path) << c.folder.toStdString();
}

TEST(GeneralSettingsRules, TimelineAndSyncValues)
{
    // The type is a sum of two flags: the first argument counts 1 and the second 2, so both
    // together give 3.
    EXPECT_EQ(TimelineType(false, false), 0);
    EXPECT_EQ(TimelineType(true, false), 1);
    EXPECT_EQ(TimelineType(false, true), 2);
    EXPECT_EQ(TimelineType(true, true), 3);
    // Periods are in milliseconds: an hour is 60 * 60 * 1000 = 3600000 and a day is 24 times that,
    // 86400000. Switched off gives 0 whatever entry is selected, and index -1, no selection,
    // counts as the hour.
    const struct {
        bool enabled;
        int index;
        int period;
    } sync[] = {{false, kSyncListDay, 0}, {true, kSyncListHour, 3600000}, {true, kSyncListDay, 86400000},
                {true, -1, 3600000}};
    for (const auto& c : sync)
        EXPECT_EQ(SyncPeriod(c.enabled, c.index), c.period) << c.enabled << " " << c.index;
    // The way back from a stored period. 0 means off, yet it still maps to the hour entry, so the
    // disabled list has something to show.
    EXPECT_EQ(SyncListIndex(0), kSyncListHour);
    EXPECT_EQ(SyncListIndex(3600000), kSyncListHour);
    EXPECT_EQ(SyncListIndex(86400000), kSyncListDay);
}

TEST(GeneralSettingsRules, LanguageChoice)
{
    // The German name is there twice on purpose. A match with the page's language takes the last
    // of equal entries, index 2, while a match with the current language takes the first, index 1.
    const QStringList names{"English (English)", "Deutsch (German)", "Deutsch (German)"};
    // Each case gives the installed names, the language stored for the page and the one now in
    // use. In the expected result the page's own language survives a fallback: Klingon selects
    // entry 0 but remains as pageLanguage, so the difference can still be noticed at the apply. A
    // list with fewer than two installed names is disabled because there is nothing to choose.
    const struct {
        const char* name;
        QStringList names;
        QString page;
        QString current;
        LanguageChoice expected;
    } cases[] = {
        {"the page's language, the last equal entry", names, "Deutsch (German)", "English (English)",
         {names, 2, false, "Deutsch (German)"}},
        {"not installed: the current language", names, "Klingon", "English (English)",
         {names, 0, false, "Klingon"}},
        {"no page language: the current one becomes it", names, "", "Deutsch (German)",
         {names, 1, false, "Deutsch (German)"}},
        {"no page language, current not listed", names, "", "Other", {names, -1, false, ""}},
        {"no files: the page's text alone, disabled", {}, "Deutsch (German)", "", {{"Deutsch (German)"}, 0, true,
                                                                                   "Deutsch (German)"}},
        {"one file: disabled", {"English (English)"}, "English (English)", "", {{"English (English)"}, 0, true,
                                                                                "English (English)"}},
        {"names compare case-sensitively", names, "deutsch (german)", "English (English)",
         {names, 0, false, "deutsch (german)"}},
    };
    for (const auto& c : cases) {
        const LanguageChoice got = ChooseLanguage(c.names, c.page, c.current);
        EXPECT_EQ(got.entries, c.expected.entries) << c.name;
        EXPECT_EQ(got.selection, c.expected.selection) << c.name;
        EXPECT_EQ(got.disabled, c.expected.disabled) << c.name;
        EXPECT_EQ(got.pageLanguage, c.expected.pageLanguage) << c.name;
    }
}

TEST(GeneralSettingsRules, HolidaysGoToTheRecorderOnlyWhenReadAndEdited)
{
    // An empty string means that nothing is sent. Both conditions are needed: without the read,
    // the page's list would not be the recorder's, and without an edit there is nothing new to
    // send.
    const struct {
        bool given;   // the recorder's holidays were read as the dialog opened
        bool edited;  // the operator changed the list since the last apply
        bool sent;
    } cases[] = {{false, false, false}, {true, false, false}, {false, true, false}, {true, true, true}};
    for (const auto& c : cases)
        EXPECT_EQ(HolidaysToSend(c.given, c.edited, "<holidays />"), c.sent ? QStringLiteral("<holidays />") : QString())
            << c.given << c.edited;
}

TEST(GeneralSettingsRules, SettingsIntoThePage)
{
    // The values differ from the page defaults where those are checked below, so a field that was
    // not copied would show: type 2 against the default 3, and compression 0 against 50. The 0 has
    // to be taken as a value and not as unset.
    CClientSettings s;
    s.m_bstrSnapshotFolder = "/s/";
    s.m_nSnapshotCompression = 0;
    s.m_nTimeFormat = 0;
    s.m_nDateFormat = 3;
    s.m_bstrLanguage = "Deutsch (German)";
    s.m_nTimelinePeriod = 7;
    s.m_nTimelineType = 2;
    s.m_bExclusiveMode = 1;
    s.m_bstrAviBackupFolder = "/avi";
    s.m_bDisableLackMsg = 1;
    s.m_nCameraSyncPeriod = 86400000;
    s.m_bNoDisplayTimeDiff = 1;
    GeneralPageValues v = PageDefaults();
    EXPECT_EQ(v.timelineType, 3);
    EXPECT_EQ(v.snapshotCompression, 50);
    // Holidays come by their own way and not from the settings, so a document already in the page
    // values must survive the copy.
    v.holidaysXml = "<holidays />";
    CopyFromSettings(s, &v);
    EXPECT_EQ(v.snapshotFolder, s.m_bstrSnapshotFolder);
    EXPECT_EQ(v.snapshotCompression, 0);
    EXPECT_EQ(v.timeFormat, 0);
    EXPECT_EQ(v.dateFormat, 3);
    EXPECT_EQ(v.language, s.m_bstrLanguage);
    EXPECT_EQ(v.timelinePeriod, 7);
    EXPECT_EQ(v.timelineType, 2);
    EXPECT_EQ(v.exclusiveMode, 1);
    EXPECT_EQ(v.aviBackupFolder, s.m_bstrAviBackupFolder);
    EXPECT_EQ(v.disableLackMessage, 1);
    EXPECT_EQ(v.cameraSyncPeriod, 86400000);
    EXPECT_EQ(v.noDisplayTimeDiff, 1);
    EXPECT_EQ(v.holidaysXml, QStringLiteral("<holidays />"));  // not a setting
}

// ---- The page ----------------------------------------------------------------------------------

class GeneralSettingsFakeView : public platform::MessageTarget {
public:
    // Stands in for the view. The message is recorded first, then onCommand runs before the call
    // returns, so a test can read the page's values at the moment when the view would read them.
    LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override
    {
        messages.push_back({msg, wParam, lParam});
        if (msg == WM_COMMAND && onCommand)
            onCommand();
        return 0;
    }
    struct Message {
        UINT msg;
        WPARAM wParam;
        LPARAM lParam;
    };
    std::vector<Message> messages;
    std::function<void()> onCommand;
    // Counts just the apply command, with its id in wParam and 0 in lParam. Other messages, such
    // as the one for exclusive mode, are recorded but not counted.
    int Commands() const
    {
        return static_cast<int>(std::count_if(messages.begin(), messages.end(), [](const Message& m) {
            return m.msg == WM_COMMAND && m.wParam == Dlg::ID_APPLY_GENERAL_SETTINGS && m.lParam == 0;
        }));
    }
};

// Writes the smallest language file these tests need; the name given here is the text that the
// page's language list shows. The file is closed as f goes out of scope, so it is complete before
// the folder is read.
void WriteLanguage(const QString& folder, const QString& file, const QString& name)
{
    QFile f(QDir(folder).filePath(file));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QStringLiteral("<localization><LANG_OPTIONS><language_name>%1</language_name></LANG_OPTIONS>"
                           "</localization>")
                .arg(name)
                .toUtf8());
}

// A star in place of the year marks a holiday that returns yearly. The dated row comes first here
// although the page lists the yearly one first, so the tests can see the sorting.
const QString kHolidays = QStringLiteral(
    "<holidays><day><date>2024.12.25</date><description>Christmas</description></day>"
    "<day><date>*.01.01</date><description>New year</description></day></holidays>");

// The rows of a document in the order the page lists and writes them.
std::vector<holidays::HolidayRow> SortedRows(const QString& xml)
{
    std::vector<holidays::HolidayRow> rows = holidays::ReadRows(xml);
    holidays::SortRows(rows);
    return rows;
}

// Fixture for the page. SetUp fills the settings but makes no window, so a test changes the
// settings first and then calls Open. What the view would read at an apply ends up in seen.
class GeneralPageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The raw pointer is taken before the service is moved away, and it stays good until
        // TearDown installs the previous service again.
        auto scripted = std::make_unique<platform::ScriptedPromptService>();
        prompts = scripted.get();
        previous = platform::SetPromptService(std::move(scripted));
        ASSERT_TRUE(languages.isValid());
        WriteLanguage(languages.path(), "a.mnlng", "English (English)");
        WriteLanguage(languages.path(), "b.mnlng", "Deutsch (German)");
        // The language folder has to be set before a page is opened, because the list is filled
        // from it. The tests rely on the English name at index 0 and the German one at index 1.
        CreateLanguage()->SetFolder(languages.path());
        ASSERT_TRUE(documents.isValid());
        settings.m_bstrLanguage = "English (English)";
        settings.m_bstrSnapshotFolder = "/snap/";
        // An existing folder, so that an apply gives no warning about the AVI folder unless a test
        // asks for one.
        settings.m_bstrAviBackupFolder = documents.path();
        settings.m_nTimelineType = 1;
        settings.m_nTimelinePeriod = 5;
        page.SetViewTarget(&view);
        page.SetDocumentsFolder(documents.path());
        page.SetSyncNow([this] { ++syncs; });
        // The values are copied inside the command because some hold only for that one apply, such
        // as the holidays document, which is empty again at the next one.
        view.onCommand = [this] { seen = page.GetValues(); };
    }
    void TearDown() override
    {
        // The page's window was created inside host, so it is taken down through the page before
        // host is deleted. The languages go after the page that lists them.
        page.DestroyWindow();
        host.reset();
        DestroyLanguage();
        platform::SetPromptService(std::move(previous));
    }
    // The setup dialog's setters, then the window.
    void Open(int rights = 1, const QString& holidaysXml = kHolidays)
    {
        // All values are set before Create, since the window fills its controls from them. Rights
        // of 0 give a page with every control disabled.
        page.SetContext(nullptr, nullptr, rights);
        page.SetGeneralSettings(settings);
        EXPECT_EQ(page.SetHolidaysXML(holidaysXml), S_OK);
        // Reset before the window is made, so a change mark found after Open comes from making the
        // window and not from the setters.
        page.ResetModified();
        host = std::make_unique<QWidget>();
        host->resize(1100, 800);
        host->show();
        ASSERT_NE(page.Create(site, host.get()), nullptr);
        page.ShowWindow(true);
        // Drops what was noted while the window was made; a test then finds only the notes that
        // its own steps cause.
        site.log.clear();
    }
    template <class W>
    W* Control(int id) const
    {
        // A control carries its id, written as text, as its object name. With QWidget as the type
        // the lookup finds any kind of control.
        W* w = page.Window()->findChild<W*>(QString::number(id));
        EXPECT_NE(w, nullptr) << id;
        return w;
    }
    bool Apply() { return page.Apply() == PSNRET_NOERROR; }
    QStringList ListedDates()
    {
        QStringList out;
        // Column 0 holds the date. The rows are read in the order shown, so the result also tells
        // whether the list is sorted.
        auto* list = Control<QTreeWidget>(Dlg::IDC_HOLIDAYS);
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            out << list->topLevelItem(i)->text(0);
        return out;
    }

    QTemporaryDir languages;
    QTemporaryDir documents;
    platform::ScriptedPromptService* prompts = nullptr;
    std::unique_ptr<platform::PromptService> previous;
    CClientSettings settings;
    // The view, the site and the host are declared before the page, so they are destroyed after it
    // and the pointers given to the page stay good for its whole life.
    GeneralSettingsFakeView view;
    pagetest::RecordingSite site;
    std::unique_ptr<QWidget> host;
    Dlg page;
    // A copy of the page's values from the last command to the view. It keeps its defaults until
    // an apply gets that far, and a later apply overwrites it.
    GeneralPageValues seen;
    int syncs = 0;
};

TEST_F(GeneralPageTest, ValuesIntoControls)
{
    // A compression other than 0 means JPEG at that quality, so the radio button, the slider and
    // the number beside it all follow from this one value.
    settings.m_nSnapshotCompression = 70;
    settings.m_nTimeFormat = 0;
    settings.m_nDateFormat = 2;
    settings.m_bExclusiveMode = 1;
    settings.m_bDisableLackMsg = 1;
    settings.m_nCameraSyncPeriod = 86400000;
    Open();
    EXPECT_EQ(page.Title(), QStringLiteral("General"));
    EXPECT_TRUE(Control<QRadioButton>(Dlg::IDC_JPEG)->isChecked());
    EXPECT_TRUE(Control<QSlider>(Dlg::IDC_QUALITY)->isEnabled());
    EXPECT_EQ(Control<QSlider>(Dlg::IDC_QUALITY)->value(), 70);
    EXPECT_EQ(Control<QLabel>(Dlg::IDC_QUALITY_VALUE)->text(), QStringLiteral("70"));
    // Asked relative to the page's window, so the answer does not depend on whether the window
    // itself is on screen: the button holds the choice but is hidden.
    EXPECT_FALSE(Control<QRadioButton>(Dlg::IDC_JPEG)->isVisibleTo(page.Window()));
    EXPECT_TRUE(Control<QRadioButton>(Dlg::IDC_12H)->isChecked());
    QComboBox* dates = Control<QComboBox>(Dlg::IDC_DATE_FORMAT);
    ASSERT_EQ(dates->count(), 4);
    EXPECT_EQ(dates->itemText(1), QStringLiteral("Www Mmm DD YYYY"));
    EXPECT_EQ(dates->currentIndex(), 2);
    EXPECT_EQ(Control<QLineEdit>(Dlg::IDC_SNAPSHOT_FOLDER)->text(), QStringLiteral("/snap/"));
    // The fixture's timeline type is 1, which is the periodic flag alone, so the box for channel
    // changes stays clear.
    EXPECT_TRUE(Control<QCheckBox>(Dlg::IDC_PERIODICALLY)->isChecked());
    EXPECT_FALSE(Control<QCheckBox>(Dlg::IDC_ON_CHANNEL_CHANGE)->isChecked());
    EXPECT_EQ(Control<QSpinBox>(Dlg::IDC_PERIOD)->value(), 5);
    EXPECT_EQ(Control<QSpinBox>(Dlg::IDC_PERIOD)->minimum(), 1);
    EXPECT_EQ(Control<QSpinBox>(Dlg::IDC_PERIOD)->maximum(), 30);
    EXPECT_TRUE(Control<QCheckBox>(Dlg::IDC_EXCLUSIVE)->isChecked());
    EXPECT_TRUE(Control<QCheckBox>(Dlg::IDC_LACK_MESSAGE)->isChecked());
    EXPECT_FALSE(Control<QCheckBox>(Dlg::IDC_TIMEDIFF_MESSAGE)->isChecked());
    EXPECT_TRUE(Control<QCheckBox>(Dlg::IDC_SYNC_ENABLE)->isChecked());
    EXPECT_EQ(Control<QComboBox>(Dlg::IDC_SYNC_PERIOD)->currentText(), QStringLiteral("1 day"));
    QComboBox* language = Control<QComboBox>(Dlg::IDC_LANGUAGE);
    EXPECT_EQ(language->count(), 2);
    EXPECT_EQ(language->currentText(), QStringLiteral("English (English)"));
    EXPECT_TRUE(language->isEnabled());
    // The holidays sorted by date: the yearly one first.
    EXPECT_EQ(ListedDates(), (QStringList{"*.01.01", "2024.12.25"}));
    // Marked changed while it was made, without telling the dialog.
    EXPECT_TRUE(page.IsModified());
    EXPECT_TRUE(site.log.empty());
    EXPECT_TRUE(page.ExclusiveRefresh());
}

TEST_F(GeneralPageTest, BitmapSnapshotsAndNoSyncShowDisabledControls)
{
    // Compression 0 stands for bitmap, a sync period of 0 for no synchronization, and type 2 for
    // channel changes without the periodic part. Each one disables the control that depends on it.
    settings.m_nSnapshotCompression = 0;
    settings.m_nCameraSyncPeriod = 0;
    settings.m_nTimelineType = 2;
    Open();
    EXPECT_TRUE(Control<QRadioButton>(Dlg::IDC_BITMAP)->isChecked());
    EXPECT_FALSE(Control<QSlider>(Dlg::IDC_QUALITY)->isEnabled());
    EXPECT_FALSE(Control<QSpinBox>(Dlg::IDC_PERIOD)->isEnabled());
    EXPECT_FALSE(Control<QComboBox>(Dlg::IDC_SYNC_PERIOD)->isEnabled());
    EXPECT_EQ(Control<QComboBox>(Dlg::IDC_SYNC_PERIOD)->currentText(), QStringLiteral("1 hour"));
    ASSERT_TRUE(Apply());
    // The disabled slider still has a position, and the apply must not take that for a quality.
    EXPECT_EQ(seen.snapshotCompression, 0);  // bitmap stays bitmap
    EXPECT_EQ(seen.cameraSyncPeriod, 0);
    EXPECT_EQ(seen.timelineType, 2);
}

TEST_F(GeneralPageTest, WithoutSetupRightsEveryControlIsDisabled)
{
    Open(0);
    // The ids belong to different kinds of control, so they are looked up as plain widgets.
    for (int id : {Dlg::IDC_QUALITY, Dlg::IDC_SNAPSHOT_FOLDER, Dlg::IDC_SNAPSHOT_BROWSE, Dlg::IDC_LANGUAGE,
                   Dlg::IDC_HOLIDAYS, Dlg::IDC_ADD, Dlg::IDC_DELETE, Dlg::IDC_24H, Dlg::IDC_DATE_FORMAT,
                   Dlg::IDC_PERIODICALLY, Dlg::IDC_PERIOD, Dlg::IDC_EXCLUSIVE, Dlg::IDC_LACK_MESSAGE,
                   Dlg::IDC_AVI_FOLDER, Dlg::IDC_SYNC_ENABLE, Dlg::IDC_SYNC_NOW})
        EXPECT_FALSE(Control<QWidget>(id)->isEnabled()) << id;
}

TEST_F(GeneralPageTest, EditsMarkTheChangeAndApplyHandsTheViewTheValues)
{
    Open();
    Control<QSlider>(Dlg::IDC_QUALITY)->setValue(80);
    EXPECT_EQ(Control<QLabel>(Dlg::IDC_QUALITY_VALUE)->text(), QStringLiteral("80"));
    // The log was cleared in Open, so this single entry comes from the slider alone.
    EXPECT_EQ(site.log, std::vector<std::string>{"changed"});
    Control<QRadioButton>(Dlg::IDC_12H)->click();
    Control<QComboBox>(Dlg::IDC_DATE_FORMAT)->setCurrentIndex(3);
    // The fixture starts with type 1, the periodic flag; this click adds 2, which gives the 3
    // expected after the apply.
    Control<QCheckBox>(Dlg::IDC_ON_CHANNEL_CHANGE)->click();
    Control<QSpinBox>(Dlg::IDC_PERIOD)->setValue(12);
    Control<QCheckBox>(Dlg::IDC_TIMEDIFF_MESSAGE)->click();
    // Synchronization is off at first, so the click switches it on and enables the period list.
    // The list has to be enabled before a user could choose the day.
    Control<QCheckBox>(Dlg::IDC_SYNC_ENABLE)->click();
    EXPECT_TRUE(Control<QComboBox>(Dlg::IDC_SYNC_PERIOD)->isEnabled());
    Control<QComboBox>(Dlg::IDC_SYNC_PERIOD)->setCurrentIndex(kSyncListDay);
    // One folder is typed without a separator at its end and the other with one, so the apply has
    // to add it to the first and remove it from the second.
    Control<QLineEdit>(Dlg::IDC_SNAPSHOT_FOLDER)->setText(QStringLiteral("/shots"));
    Control<QLineEdit>(Dlg::IDC_AVI_FOLDER)->setText(documents.path() + "/");
    // Drops the notes made by the edits, so that the one from the apply stands alone.
    site.log.clear();

    ASSERT_TRUE(Apply());
    EXPECT_EQ(view.Commands(), 1);
    EXPECT_EQ(site.log, std::vector<std::string>{"unchanged"});
    EXPECT_FALSE(page.IsModified());
    EXPECT_EQ(seen.snapshotCompression, 80);
    EXPECT_EQ(seen.timeFormat, 0);
    EXPECT_EQ(seen.dateFormat, 3);
    EXPECT_EQ(seen.timelineType, 3);
    EXPECT_EQ(seen.timelinePeriod, 12);
    EXPECT_EQ(seen.noDisplayTimeDiff, 1);
    EXPECT_EQ(seen.cameraSyncPeriod, 86400000);
    EXPECT_EQ(seen.snapshotFolder, "/shots" + kSep);
    EXPECT_EQ(seen.aviBackupFolder, documents.path());
    EXPECT_EQ(seen.language, QStringLiteral("English (English)"));
    EXPECT_TRUE(seen.camerasChanged);  // the exclusive-mode refresh flag
    EXPECT_TRUE(seen.holidaysXml.isEmpty()) << "the holidays were not touched: none go back";
    EXPECT_TRUE(prompts->Messages().empty());  // the folder exists, the language stayed
}

TEST_F(GeneralPageTest, AnotherLanguageIsWrittenAndAnnouncedOnce)
{
    // Any value left from before is removed, so what is read after the apply was written by this
    // test.
    platform::DeleteRegistryValue("Software\\Halden\\localization", "language");
    Open();
    Control<QComboBox>(Dlg::IDC_LANGUAGE)->setCurrentIndex(1);
    ASSERT_TRUE(Apply());
    ASSERT_EQ(prompts->Messages().size(), 1u);
    EXPECT_EQ(prompts->Messages()[0].text, QStringLiteral("Restart apllication to take effect of changing language"));
    EXPECT_EQ(prompts->Messages()[0].caption, QStringLiteral("Language changed"));
    // The whole type is compared, not one flag, so the plain notice is told apart from the warning
    // that comes when the language cannot be stored.
    EXPECT_EQ(prompts->Messages()[0].type, platform::MB_OK | platform::MB_ICONINFORMATION);
    EXPECT_EQ(platform::ReadRegistryValue("Software\\Halden\\localization", "language").toString(),
              QStringLiteral("Deutsch (German)"));
    EXPECT_EQ(seen.language, QStringLiteral("Deutsch (German)"));
    // Applied again without a new choice: nothing more is said.
    ASSERT_TRUE(Apply());
    EXPECT_EQ(prompts->Messages().size(), 1u);
}

// Another program holds the settings as the operator applies another
// language: the window does not wait for it, and the box says that the
// other programs keep their language (the program's own takes it at the
// restart, from its settings file).
TEST_F(GeneralPageTest, ALanguageThatCannotBeStoredForTheOtherProgramsIsToldInTheBox)
{
    // The old value has to go before the lock is taken, because the test later reads a missing
    // value as proof that nothing was written.
    platform::DeleteRegistryValue("Software\\Halden\\localization", "language");
    Open();
    Control<QComboBox>(Dlg::IDC_LANGUAGE)->setCurrentIndex(1);
    // Taken only after Open and the choice, so the apply alone meets the held settings.
    testsupport::HeldSettingsLock lock;
    ASSERT_TRUE(lock.Held());
    // A hold that ends well within what a waiting write waits for.
    std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        lock.Release();
    });
    // If the apply waited for the lock, it would get it after 1.5 s and store the language, and
    // the check for a missing value below would fail.
    ASSERT_TRUE(Apply());
    // Joined before the checks, so the lock is released and the thread no longer uses the local it
    // captured by reference.
    release.join();
    ASSERT_EQ(prompts->Messages().size(), 1u);
    const QString told = prompts->Messages()[0].text;
    // Only the beginning is compared, because the sentence about the other programs is added to
    // the usual text.
    EXPECT_TRUE(told.startsWith(QStringLiteral("Restart apllication to take effect of changing language")))
        << told.toStdString();
    EXPECT_TRUE(told.contains(QStringLiteral("could not be stored for the other programs"))) << told.toStdString();
    EXPECT_EQ(prompts->Messages()[0].type, platform::MB_OK | platform::MB_ICONWARNING);
    EXPECT_FALSE(platform::ReadRegistryValue("Software\\Halden\\localization", "language").isValid())
        << "the window waited for the other program";
    EXPECT_EQ(seen.language, QStringLiteral("Deutsch (German)")) << "the program's own settings take it";
}

TEST_F(GeneralPageTest, ALanguageNotInstalledSelectsTheCurrentOneAndTheFirstApplyAnnouncesIt)
{
    // The stored language matches neither file, so the current language is selected. The selection
    // then differs from the stored Klingon, and the first apply treats that as a change although
    // the user chose nothing.
    settings.m_bstrLanguage = "Klingon";
    Open();
    EXPECT_EQ(Control<QComboBox>(Dlg::IDC_LANGUAGE)->currentText(), QStringLiteral("English (English)"));
    ASSERT_TRUE(Apply());
    EXPECT_EQ(prompts->Messages().size(), 1u);
    EXPECT_EQ(seen.language, QStringLiteral("English (English)"));
}

TEST_F(GeneralPageTest, AnUnavailableAviFolderWarnsAndIsKept)
{
    Open();
    const QString missing = documents.path() + "/missing/";
    Control<QLineEdit>(Dlg::IDC_AVI_FOLDER)->setText(missing);
    ASSERT_TRUE(Apply());
    ASSERT_EQ(prompts->Messages().size(), 1u);
    EXPECT_EQ(prompts->Messages()[0].text, QStringLiteral("Live AVI backup folder not available now"));
    EXPECT_EQ(prompts->Messages()[0].caption, QStringLiteral("Live AVI backup error"));
    // The missing folder is kept, less its last separator. The warning does not stop the apply
    // either, so the view gets its command.
    EXPECT_EQ(seen.aviBackupFolder, documents.path() + "/missing");
    EXPECT_EQ(view.Commands(), 1);
}

// No folder set stands for the user's documents folder; a home without one
// gets it made at the OK, and nothing is told.
TEST_F(GeneralPageTest, NoAviFolderSetStandsForTheDocumentsFolderWhichIsMadeWhenMissing)
{
    // The parent folder does not exist either, so two levels have to be made.
    const QString home = documents.path() + "/home-without-documents/Documents";
    page.SetDocumentsFolder(home);
    Open();
    Control<QLineEdit>(Dlg::IDC_AVI_FOLDER)->setText(QString());
    ASSERT_TRUE(Apply());
    // The text after the check is built only when the check fails, and then there is a first
    // message to read.
    EXPECT_TRUE(prompts->Messages().empty()) << prompts->Messages()[0].text.toStdString();
    EXPECT_TRUE(QFileInfo(home).isDir());
    // The documents folder only stands in for the check; the setting itself stays empty and is not
    // replaced by the path.
    EXPECT_EQ(seen.aviBackupFolder, QString());
}

TEST_F(GeneralPageTest, RestrictedCharactersAreRemovedFromTheFolders)
{
    Open();
    for (int id : {Dlg::IDC_SNAPSHOT_FOLDER, Dlg::IDC_AVI_FOLDER}) {
        QLineEdit* edit = Control<QLineEdit>(id);
        // Six characters go: star, question mark, double quote, both angle brackets and the bar.
        // The slash stays, being part of the path. The edit is cleaned as its text changes, with
        // no apply needed.
        edit->setText(QStringLiteral("/a*b?c\"d<e>f|g"));
        EXPECT_EQ(edit->text(), QStringLiteral("/abcdefg")) << id;
    }
}

TEST_F(GeneralPageTest, ExclusiveGroupConnectionGoesToTheViewAtOnce)
{
    Open();
    // Messages sent while the page was opened are dropped, so the one found below belongs to the
    // click.
    view.messages.clear();
    Control<QCheckBox>(Dlg::IDC_EXCLUSIVE)->click();
    ASSERT_EQ(view.messages.size(), 1u);
    EXPECT_EQ(view.messages[0].msg, WM_VIEW_EXCLUSIVE_MODE);
    EXPECT_EQ(view.messages[0].wParam, 1u);
    EXPECT_EQ(view.messages[0].lParam, 1);
    // The new state is in the page's values already, although nothing has been applied.
    EXPECT_EQ(page.GetValues().exclusiveMode, 1);
    EXPECT_EQ(site.log, std::vector<std::string>{"changed"});
}

TEST_F(GeneralPageTest, SynchronizeNowAsksTheViewWithoutMarkingAChange)
{
    Open();
    // Opening leaves the page marked as changed, so the mark is cleared first; otherwise the check
    // below could not show that the button leaves it alone.
    page.ResetModified();
    Control<QPushButton>(Dlg::IDC_SYNC_NOW)->click();
    EXPECT_EQ(syncs, 1);
    EXPECT_FALSE(page.IsModified());
    EXPECT_TRUE(site.log.empty());
}

TEST_F(GeneralPageTest, HolidaysAddedYearlyDeletedAndDescribed)
{
    Open();
    Control<QCalendarWidget>(Dlg::IDC_CALENDAR)->setSelectedDate(QDate(2025, 3, 12));
    // With the yearly box ticked the year gives way to a star, so 12 March 2025 is added as
    // *.03.12.
    Control<QCheckBox>(Dlg::IDC_ANNUAL)->setChecked(true);
    Control<QPushButton>(Dlg::IDC_ADD)->click();
    Control<QPushButton>(Dlg::IDC_ADD)->click();  // the same date again: still one row
    // A new row goes to the end and is not sorted in. Only equal dates count as duplicates, so the
    // same day with its year makes a row of its own in the next step.
    EXPECT_EQ(ListedDates(), (QStringList{"*.01.01", "2024.12.25", "*.03.12"}));
    Control<QCheckBox>(Dlg::IDC_ANNUAL)->setChecked(false);
    Control<QPushButton>(Dlg::IDC_ADD)->click();
    EXPECT_EQ(ListedDates(), (QStringList{"*.01.01", "2024.12.25", "*.03.12", "2025.03.12"}));
    auto* list = Control<QTreeWidget>(Dlg::IDC_HOLIDAYS);
    // Row 0 is the yearly *.01.01. Once it is deleted, 2024.12.25 moves up to row 0 and is the one
    // edited next.
    list->topLevelItem(0)->setSelected(true);
    Control<QPushButton>(Dlg::IDC_DELETE)->click();
    // Column 1 is the description, and the double click opens its editor. Nothing in the test
    // closes the editor before the apply, yet the new text has to be in the document.
    emit list->itemDoubleClicked(list->topLevelItem(0), 1);
    page.Holidays().Editor().GetEditor()->setText(QStringLiteral("Xmas"));
    ASSERT_TRUE(Apply());
    const std::vector<holidays::HolidayRow> rows = holidays::ReadRows(seen.holidaysXml);
    // Two rows at the start, two added and one deleted leave 3.
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].date, QStringLiteral("2024.12.25"));
    EXPECT_EQ(rows[0].description, QStringLiteral("Xmas"));
    EXPECT_EQ(rows[1].date, QStringLiteral("*.03.12"));
    EXPECT_EQ(rows[2].date, QStringLiteral("2025.03.12"));
}

TEST_F(GeneralPageTest, TheHolidaysGoBackOnlyAfterAnEditAndOnceForIt)
{
    Open();
    ASSERT_TRUE(Apply());
    EXPECT_TRUE(seen.holidaysXml.isEmpty()) << "untouched";
    Control<QCalendarWidget>(Dlg::IDC_CALENDAR)->setSelectedDate(QDate(2025, 3, 12));
    Control<QPushButton>(Dlg::IDC_ADD)->click();
    ASSERT_TRUE(Apply());
    // The document sent is the whole list and not just the new row: 2 given holidays and the added
    // one make 3.
    EXPECT_EQ(holidays::ReadRows(seen.holidaysXml).size(), SortedRows(kHolidays).size() + 1);
    ASSERT_TRUE(Apply());
    EXPECT_TRUE(seen.holidaysXml.isEmpty()) << "no edit since the last apply";
}

TEST_F(GeneralPageTest, HolidaysThatWereNotReadCannotBeEditedAndAreNeverSent)
{
    // A null document stands for holidays that could not be read, which is not the same as a list
    // that was read. The group is then disabled and its title says why.
    Open(1, QString());
    EXPECT_TRUE(ListedDates().isEmpty());
    auto* group = Control<QGroupBox>(Dlg::IDC_GROUP_HOLIDAYS);
    EXPECT_FALSE(group->isEnabled());
    EXPECT_EQ(group->title(), QStringLiteral("Holidays (not read from the NVR)"));
    EXPECT_TRUE(Control<QCheckBox>(Dlg::IDC_EXCLUSIVE)->isEnabled()) << "the rest of the page works";
    // Even a click on the add button must leave the list empty and give the apply nothing to send.
    Control<QPushButton>(Dlg::IDC_ADD)->click();
    ASSERT_TRUE(Apply());
    EXPECT_TRUE(ListedDates().isEmpty());
    EXPECT_TRUE(seen.holidaysXml.isEmpty());
}

TEST_F(GeneralPageTest, ABrokenHolidaysDocumentListsNothing)
{
    // The text ends inside the first day. The part of the date that is there must not appear as a
    // row.
    Open(1, QStringLiteral("<holidays><day><date>2024.01.01"));
    EXPECT_TRUE(ListedDates().isEmpty());
}

TEST_F(GeneralPageTest, FolderBrowserReplacesTheEdit)
{
    Open();
    page.ResetModified();
    // The function runs when the page opens its folder dialog inside the click, so it is queued
    // first. Its return value is the dialog's result, 0 for cancelled and 1 for accepted.
    prompts->QueueDialog([&](QDialog& d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Choose snapshot folder:"));
        return 0;  // cancelled
    });
    Control<QPushButton>(Dlg::IDC_SNAPSHOT_BROWSE)->click();
    EXPECT_EQ(Control<QLineEdit>(Dlg::IDC_SNAPSHOT_FOLDER)->text(), QStringLiteral("/snap/"));
    EXPECT_TRUE(page.IsModified());  // marked in any case
    prompts->QueueDialog([&](QDialog& d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("choose live avi backup folder:"));
        // The cast relies on the page using a QFileDialog as its folder chooser.
        auto* chooser = static_cast<QFileDialog*>(&d);
        chooser->selectFile(documents.path());
        d.accept();
        return 1;
    });
    Control<QPushButton>(Dlg::IDC_AVI_BROWSE)->click();
    // Both paths are cleaned before they are compared, so a separator at the end makes no
    // difference.
    EXPECT_EQ(QDir::cleanPath(Control<QLineEdit>(Dlg::IDC_AVI_FOLDER)->text()), QDir::cleanPath(documents.path()));
}

// ---- Inside the setup dialog -------------------------------------------------------------------

TEST_F(GeneralPageTest, InTheSetupDialogItShowsInItsGroupAndItsApplyReachesTheView)
{
    // The dialog takes ownership of its pages, so this test makes its own page and leaves the
    // fixture's one unopened. The raw pointer stays good as long as the dialog holds the page.
    auto owned = std::make_unique<Dlg>();
    Dlg* general = owned.get();
    general->SetViewTarget(&view);
    general->SetDocumentsFolder(documents.path());
    SetupPageSet pages;
    pages.general = std::move(owned);
    CSetupDlg dialog(std::move(pages));
    dialog.SetServersConfigRebuild([] { return true; });
    dialog.SetLoginInfo(1, 1, QStringLiteral("admin"));
    dialog.SetPageMask(1 << 6);  // the general group alone
    // Open is not called in this test, so host is still empty and the dialog gets a null pointer
    // here.
    dialog.SetContext(host.get(), nullptr, nullptr);
    dialog.SetGeneralSettings(settings);
    dialog.SetHolidaysXML(kHolidays);
    // Replaces the fixture's function, which would read the values of the unopened page.
    view.onCommand = [&] { seen = general->GetValues(); };
    // Queued before RunModal, which calls it once the dialog is up. All steps of the user happen
    // in here, ending with the click on OK, and the dialog's own result is handed back.
    prompts->QueueDialog([&](QDialog& d) {
        d.show();
        EXPECT_EQ(dialog.SlotPage(setupdlg::Slot::General), general);
        EXPECT_TRUE(general->IsWindowShown());
        auto* tabs = d.findChild<QTabBar*>(QString::number(CSetupDlg::IDC_TABS));
        EXPECT_EQ(tabs->tabText(0), QStringLiteral("General"));
        // 9 differs from the 5 in the settings, so finding it in the view's copy proves that the
        // edit went through the dialog's OK and the page's apply.
        general->Window()->findChild<QSpinBox*>(QString::number(Dlg::IDC_PERIOD))->setValue(9);
        d.findChild<QPushButton*>(QString::number(platform::IDOK))->click();
        return d.result();
    });
    EXPECT_EQ(dialog.RunModal(nullptr), CSetupDlg::kResultOk);
    EXPECT_EQ(view.Commands(), 1);
    EXPECT_EQ(seen.timelinePeriod, 9);
    EXPECT_TRUE(seen.holidaysXml.isEmpty()) << "the holidays were not touched: none go back";
}

}  // namespace
