// The display options page offscreen: the client settings copy shown in the
// controls, the channel information entries, the operator's edits marking
// the page, apply storing the controls into the copy before the view's
// command, restricted characters in the image path, the colour and image
// choices, and a page without the setup right.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTest>

#include "PageTestSupport.h"
#include "common/Language.h"
#include "platform/Prompt.h"
#include "setup/EtcPage.h"

namespace {

// SetUp prepares all but the page's window, so each test can pick its own settings and rights. A
// test has to call Open before it uses Item or the entry helpers, which search the page's window.
class EtcPageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto scripted = std::make_unique<platform::ScriptedPromptService>();
        // The service is handed over on the next line. This pointer only borrows it, to queue
        // dialog answers and count dialogs, and must not be used once TearDown has put the
        // previous service back.
        prompts = scripted.get();
        previous = platform::SetPromptService(std::move(scripted));
        CreateLanguage();
        host = std::make_unique<QWidget>();
        host->resize(900, 800);
        host->show();
        page.SetViewTarget(&view);
        // What the view holds at its command.
        view.atCommand = [this] { atCommand = page.GetClientSettings(); };
    }
    void TearDown() override
    {
        // The page's window is taken down while the host it was created on, the language and the
        // scripted prompts still exist.
        page.DestroyWindow();
        host.reset();
        DestroyLanguage();
        platform::SetPromptService(std::move(previous));
    }
    // The dialog's setters, then the page's window.
    void Open(const CClientSettings& settings, int rights = 1)
    {
        // Rights and settings have to be in place before Create, because the controls are filled
        // and disabled according to them.
        page.SetContext(nullptr, rights);
        page.SetClientSettings(settings);
        ASSERT_NE(page.Create(site, host.get()), nullptr);
        page.ShowWindow(true);
    }
    template <class W>
    W* Item(int id) const
    {
        // A control's object name is its id in decimal. The search also filters by class, so an id
        // that belongs to another kind of widget counts as not found.
        W* w = page.Window()->findChild<W*>(QString::number(id));
        EXPECT_NE(w, nullptr) << id;
        return w;
    }
    // Each row of kEntryIds holds the check box, the top button and the bottom button of one
    // entry, in the same order as m_nOsd.
    QCheckBox* Check(int entry) const { return Item<QCheckBox>(CEtcPage::kEntryIds[entry][0]); }
    QRadioButton* Top(int entry) const { return Item<QRadioButton>(CEtcPage::kEntryIds[entry][1]); }
    QRadioButton* Bottom(int entry) const { return Item<QRadioButton>(CEtcPage::kEntryIds[entry][2]); }

    platform::ScriptedPromptService* prompts = nullptr;
    std::unique_ptr<platform::PromptService> previous;
    // Members are destroyed in reverse order, so the view and the site are gone before the page.
    // TearDown has already ended the page's window by then.
    CEtcPage page;
    pagetest::CommandLog view;
    pagetest::RecordingSite site;
    std::unique_ptr<QWidget> host;
    // Copy of the page's settings taken inside the view's command, which shows whether they were
    // stored before or after it was sent.
    CClientSettings atCommand;
};

TEST_F(EtcPageTest, TheControlsShowTheSettingsCopy)
{
    CClientSettings s;
    // One number holds both visibility and place: 0 is hidden at the top, 1 shown at the top, 2
    // shown at the bottom, 3 hidden at the bottom. All four occur here.
    s.m_nOsd = {1, 0, 3, 2, 1};
    s.m_bOsdGroupName = 1;
    s.m_nFontSize = 12;
    s.m_bstrVideoOff = QStringLiteral("/pictures/off.bmp");
    s.m_bDecodeVisibleOnly = 0;
    s.m_nAspectRatio = 1;
    s.m_nDeinterlacing = 2;
    s.m_nDisplayBuffer = 7;
    s.m_bSequencingEnable = 1;
    s.m_nSequencing = 25;
    s.m_bLeftPanel = 1;
    s.m_nLeftPanelWidth = 240;
    Open(s);

    const struct {
        bool checked, top, bottom, enabled;
    } entries[] = {
        {true, true, false, true}, {false, true, false, false}, {false, false, true, false},
        {true, false, true, true}, {true, true, false, true},
    };
    // A hidden entry still shows its place but locks it: value 3 leaves the bottom button checked
    // and both buttons disabled.
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(Check(i)->isChecked(), entries[i].checked) << i;
        EXPECT_EQ(Top(i)->isChecked(), entries[i].top) << i;
        EXPECT_EQ(Bottom(i)->isChecked(), entries[i].bottom) << i;
        EXPECT_EQ(Top(i)->isEnabled(), entries[i].enabled) << i;
        EXPECT_EQ(Bottom(i)->isEnabled(), entries[i].enabled) << i;
    }
    EXPECT_TRUE(Item<QCheckBox>(CEtcPage::IDC_INCLUDE_GROUP_NAME)->isChecked());
    // Enabled because entry 0, the channel name, is shown; the group name depends on it.
    EXPECT_TRUE(Item<QCheckBox>(CEtcPage::IDC_INCLUDE_GROUP_NAME)->isEnabled());
    EXPECT_EQ(Item<QSpinBox>(CEtcPage::IDC_FONT_SIZE)->value(), 12);
    EXPECT_EQ(Item<QSpinBox>(CEtcPage::IDC_FONT_SIZE)->minimum(), 10);
    EXPECT_EQ(Item<QSpinBox>(CEtcPage::IDC_FONT_SIZE)->maximum(), 18);
    EXPECT_NE(Item<QLineEdit>(CEtcPage::IDC_FONT_SIZE_EDIT), nullptr);
    EXPECT_EQ(Item<QLineEdit>(CEtcPage::IDC_IMAGE)->text(), s.m_bstrVideoOff);
    EXPECT_FALSE(Item<QCheckBox>(CEtcPage::IDC_DECODE_VISIBLE)->isChecked());
    EXPECT_TRUE(Item<QCheckBox>(CEtcPage::IDC_ASPECT)->isChecked());
    auto* list = Item<QComboBox>(CEtcPage::IDC_DEINTERLACING);
    ASSERT_EQ(list->count(), 4);
    EXPECT_EQ(list->currentText(), QStringLiteral("Field Interpolation"));
    EXPECT_EQ(list->itemText(0), QStringLiteral("None (Weave)"));
    EXPECT_EQ(Item<QSlider>(CEtcPage::IDC_BUFFER)->value(), 7);
    EXPECT_EQ(Item<QLabel>(CEtcPage::IDC_BUFFER_LABEL)->text(), QStringLiteral("7 frames"));
    EXPECT_TRUE(Item<QCheckBox>(CEtcPage::IDC_SEQUENCING)->isChecked());
    EXPECT_EQ(Item<QSlider>(CEtcPage::IDC_DWELL)->value(), 25);
    EXPECT_EQ(Item<QLabel>(CEtcPage::IDC_DWELL_LABEL)->text(), QStringLiteral("25 sec"));
    // The width is filled in but the field stays hidden, even with the left panel on and the page
    // shown.
    auto* tree = Item<QLineEdit>(CEtcPage::IDC_TREE_WIDTH);
    EXPECT_EQ(tree->text(), QStringLiteral("240"));
    EXPECT_FALSE(tree->isVisible());
    // Opening the page is no change.
    EXPECT_FALSE(page.IsModified());
    // Filling the controls fires their change signals in Qt, and none of that may reach the site
    // as an edit.
    EXPECT_TRUE(site.log.empty());
}

TEST_F(EtcPageTest, RangesAndADwellTimeOfZero)
{
    CClientSettings s;
    // Zero is no usable dwell time, so the slider is not positioned: it rests at its minimum of 1
    // and its label stays empty.
    s.m_nSequencing = 0;
    Open(s);
    auto* dwell = Item<QSlider>(CEtcPage::IDC_DWELL);
    EXPECT_EQ(dwell->minimum(), 1);
    EXPECT_EQ(dwell->maximum(), 60);
    EXPECT_EQ(dwell->value(), 1) << "the slider keeps its first place";
    EXPECT_TRUE(Item<QLabel>(CEtcPage::IDC_DWELL_LABEL)->text().isEmpty());
    EXPECT_EQ(Item<QSlider>(CEtcPage::IDC_BUFFER)->minimum(), 1);
    EXPECT_EQ(Item<QSlider>(CEtcPage::IDC_BUFFER)->maximum(), 30);
}

TEST_F(EtcPageTest, EditsAreStoredIntoTheCopyBeforeTheViewsCommand)
{
    CClientSettings s;
    s.m_nOsd = {1, 0, 3, 0, 2};
    Open(s);
    // Channel name off: "include group name" goes grey, its value stays.
    Item<QCheckBox>(CEtcPage::IDC_INCLUDE_GROUP_NAME)->click();
    // This has to follow the click on the group name box, because click() does nothing on a
    // disabled button.
    Check(0)->click();
    EXPECT_FALSE(Item<QCheckBox>(CEtcPage::IDC_INCLUDE_GROUP_NAME)->isEnabled());
    EXPECT_TRUE(Item<QCheckBox>(CEtcPage::IDC_INCLUDE_GROUP_NAME)->isChecked());
    EXPECT_FALSE(Top(0)->isEnabled());
    // Statistics on, at the bottom; recording off while at the bottom.
    Check(2)->click();
    EXPECT_TRUE(Bottom(2)->isEnabled());
    Check(4)->click();
    EXPECT_FALSE(Bottom(4)->isEnabled());
    // Motion on, moved to the bottom.
    Check(3)->click();
    // The place can be changed only after the entry is switched on, since its two buttons are
    // locked until then.
    Bottom(3)->click();
    Item<QSpinBox>(CEtcPage::IDC_FONT_SIZE)->setValue(17);
    Item<QCheckBox>(CEtcPage::IDC_ASPECT)->click();
    Item<QCheckBox>(CEtcPage::IDC_DECODE_VISIBLE)->click();
    auto* list = Item<QComboBox>(CEtcPage::IDC_DEINTERLACING);
    list->setCurrentIndex(3);
    // Qt emits activated only for a choice made by the user, not for setCurrentIndex, so the test
    // sends the signal itself.
    emit list->activated(3);
    Item<QSlider>(CEtcPage::IDC_BUFFER)->setValue(12);
    EXPECT_EQ(Item<QLabel>(CEtcPage::IDC_BUFFER_LABEL)->text(), QStringLiteral("12 frames"));
    Item<QCheckBox>(CEtcPage::IDC_SEQUENCING)->click();
    Item<QSlider>(CEtcPage::IDC_DWELL)->setValue(42);
    EXPECT_EQ(Item<QLabel>(CEtcPage::IDC_DWELL_LABEL)->text(), QStringLiteral("42 sec"));
    // A path longer than any fixed buffer is kept whole.
    const QString path = QStringLiteral("/pictures/") + QString(150, u'a') + QStringLiteral(".bmp");
    Item<QLineEdit>(CEtcPage::IDC_IMAGE)->setText(path);
    ASSERT_TRUE(page.IsModified());
    ASSERT_FALSE(site.log.empty());
    EXPECT_EQ(site.log.front(), "changed");

    EXPECT_EQ(page.Apply(), PSNRET_NOERROR);
    // All the edits together lead to a single command, not one per control.
    ASSERT_EQ(view.commands, (std::vector<int>{32905}));
    const CClientSettings& stored = page.GetClientSettings();
    EXPECT_EQ(atCommand, stored) << "the view reads the stored copy at its command";
    // Entry by entry: 1 switched off gives 0, the second is untouched, 3 switched on gives 2, 0
    // switched on and moved down gives 2, and 2 switched off gives 3.
    EXPECT_EQ(stored.m_nOsd, (std::array<int, 5>{0, 0, 2, 2, 3}));
    // A greyed box is still stored with its check, so the choice is back when the channel name is
    // shown again.
    EXPECT_EQ(stored.m_bOsdGroupName, 1);
    EXPECT_EQ(stored.m_nFontSize, 17);
    EXPECT_EQ(stored.m_nAspectRatio, 1);
    EXPECT_EQ(stored.m_bDecodeVisibleOnly, 0);
    EXPECT_EQ(stored.m_nDeinterlacing, 3);
    EXPECT_EQ(stored.m_nDisplayBuffer, 12);
    EXPECT_EQ(stored.m_bSequencingEnable, 1);
    EXPECT_EQ(stored.m_nSequencing, 42);
    EXPECT_EQ(stored.m_bstrVideoOff, path);
    // Fields the page does not edit stay as the view gave them.
    EXPECT_EQ(stored.m_bstrPortControl, s.m_bstrPortControl);
    EXPECT_EQ(stored.m_nLeftPanelWidth, s.m_nLeftPanelWidth);
    EXPECT_FALSE(page.IsModified());
    EXPECT_EQ(site.log.back(), "unchanged");
}

TEST_F(EtcPageTest, AnUnchangedPageSendsNothing)
{
    Open(CClientSettings());
    EXPECT_EQ(page.Apply(), PSNRET_NOERROR);
    EXPECT_TRUE(view.commands.empty());
    // The site is told "unchanged" even though there was nothing to store or send.
    EXPECT_EQ(site.log, (std::vector<std::string>{"unchanged"}));
}

TEST_F(EtcPageTest, AViewThatCannotBeToldKeepsThePageMarked)
{
    Open(CClientSettings());
    page.SetViewTarget(nullptr);
    Item<QCheckBox>(CEtcPage::IDC_ASPECT)->click();
    // Without a target the command cannot be delivered, so Apply refuses and keeps the mark, and
    // the operator can apply again.
    EXPECT_EQ(page.Apply(), PSNRET_INVALID_NOCHANGEPAGE);
    EXPECT_TRUE(page.IsModified());
}

TEST_F(EtcPageTest, RestrictedCharactersAreRemovedFromTheImagePath)
{
    Open(CClientSettings());
    auto* edit = Item<QLineEdit>(CEtcPage::IDC_IMAGE);
    edit->setFocus();
    // Typed key by key, so the filter runs after each character. The six restricted ones vanish
    // and the letters around them keep their order.
    QTest::keyClicks(edit, QStringLiteral("a*b?c\"d<e>f|g.bmp"));
    EXPECT_EQ(edit->text(), QStringLiteral("abcdefg.bmp"));
    EXPECT_TRUE(page.IsModified());
}

TEST_F(EtcPageTest, ColourAndImageChoicesMarkThePageEitherWay)
{
    CClientSettings s;
    s.m_crOsdColor = RGB(10, 20, 30);
    Open(s);
    // Cancelled: the colour stays, the page is marked all the same.
    prompts->QueueDialog([](QDialog& d) {
        auto* colours = qobject_cast<QColorDialog*>(&d);
        EXPECT_NE(colours, nullptr);
        // The check above does not stop the test, so the colour is read only when the cast
        // succeeded.
        if (colours) {
            EXPECT_EQ(colours->currentColor(), QColor(10, 20, 30));
        }
        // The return value is the dialog's result: 0 stands for cancelled, 1 for accepted.
        return 0;
    });
    Item<QPushButton>(CEtcPage::IDC_COLOR)->click();
    EXPECT_TRUE(page.IsModified());
    EXPECT_EQ(page.GetClientSettings().m_crOsdColor, RGB(10, 20, 30));
    // Chosen: the copy holds it at once.
    prompts->QueueDialog([](QDialog& d) {
        static_cast<QColorDialog&>(d).setCurrentColor(QColor(200, 100, 50));
        return 1;
    });
    Item<QPushButton>(CEtcPage::IDC_COLOR)->click();
    // The colour reaches the copy without Apply, unlike the check boxes and sliders, which are
    // read when the page is applied.
    EXPECT_EQ(page.GetClientSettings().m_crOsdColor, RGB(200, 100, 50));

    // The image dialog offers bitmaps; a cancelled one leaves the path.
    prompts->QueueDialog([](QDialog& d) {
        auto* files = qobject_cast<QFileDialog*>(&d);
        EXPECT_NE(files, nullptr);
        if (files) {
            EXPECT_EQ(files->nameFilters(), QStringList{QStringLiteral("Bitmap files (*.bmp)")});
            EXPECT_EQ(files->defaultSuffix(), QStringLiteral("bmp"));
        }
        return 0;
    });
    Item<QPushButton>(CEtcPage::IDC_IMAGE_BROWSE)->click();
    EXPECT_TRUE(Item<QLineEdit>(CEtcPage::IDC_IMAGE)->text().isEmpty());
    // Each button press used up one queued answer, so no dialog was skipped or opened twice.
    EXPECT_EQ(prompts->DialogsRun(), 3);

    EXPECT_EQ(page.Apply(), PSNRET_NOERROR);
    // Storing the controls must not overwrite the colour, which is already in the copy.
    EXPECT_EQ(page.GetClientSettings().m_crOsdColor, RGB(200, 100, 50));
}

TEST_F(EtcPageTest, WithoutTheSetupRightEveryControlIsDisabled)
{
    Open(CClientSettings(), 0);
    // Direct children are enough, because a disabled Qt widget disables everything inside it, such
    // as the edit field of a spin box.
    for (QWidget* child : page.Window()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        EXPECT_FALSE(child->isEnabled()) << child->objectName().toStdString();
    EXPECT_FALSE(Item<QCheckBox>(CEtcPage::IDC_ASPECT)->isEnabled());
}

TEST_F(EtcPageTest, AnEntryOutsideTheFourValuesIsStoredAsHiddenAtTheBottom)
{
    CClientSettings s;
    // 9 is none of the four values, so the second entry shows neither a check nor the top place.
    s.m_nOsd = {1, 9, 3, 0, 1};
    Open(s);
    EXPECT_FALSE(Check(1)->isChecked());
    EXPECT_FALSE(Top(1)->isChecked());
    // An unrelated edit is needed, because Apply stores nothing on an unmarked page. It then reads
    // entry 1 from its controls, and unchecked and not at the top makes 3, so the 9 is not kept.
    Item<QCheckBox>(CEtcPage::IDC_ASPECT)->click();
    EXPECT_EQ(page.Apply(), PSNRET_NOERROR);
    EXPECT_EQ(page.GetClientSettings().m_nOsd[1], 3);
}

}  // namespace
