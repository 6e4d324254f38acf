// The "Holidays setup" dialog offscreen: what it lists, adds and deletes, and
// the document it gives back on OK (and keeps on Cancel).

#include <gtest/gtest.h>

#include <QCalendarWidget>
#include <QPushButton>
#include <QTreeWidget>

#include "common/HolidayRows.h"
#include "events/HolidaySetup.h"
#include "platform/Prompt.h"

namespace {

// One valid day, used wherever a test needs a list with a single known row.
const QString kChristmas =
    QStringLiteral("<holidays><day><date>2024.12.25</date><description>Christmas</description></day></holidays>");

// Runs the real dialog with scripted prompts in place of the platform's. The dialog is a member,
// so each test gets a new one, and within a test it keeps its state from one run to the next.
class HolidaySetupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto scripted = std::make_unique<platform::ScriptedPromptService>();
        // The raw pointer is taken before ownership moves to the platform; it may be used until
        // TearDown puts the previous service back.
        prompts = scripted.get();
        previous = platform::SetPromptService(std::move(scripted));
    }
    void TearDown() override { platform::SetPromptService(std::move(previous)); }

    // Runs the dialog; `operate` acts on it, then the button named `button` ("1" OK, "2" Cancel) is pressed.
    bool RunWith(std::function<void()> operate, const char* button)
    {
        // The answer has to be queued before Run, which hands the dialog to the prompt service.
        // click() calls the button's slot directly, so the result is already set when it is
        // returned.
        prompts->QueueDialog([&, operate, button](QDialog& d) {
            EXPECT_EQ(&d, &dialog);
            operate();
            d.findChild<QPushButton*>(QString::fromLatin1(button))->click();
            return d.result();
        });
        return dialog.Run();
    }
    void Click(int id) { dialog.findChild<QPushButton*>(QString::number(id))->click(); }
    QStringList ListedDates()
    {
        QStringList out;
        // Controls are found by object name, which is their id as text; 1070 is the list of
        // holidays, with dates in column 0.
        QTreeWidget* list = dialog.findChild<QTreeWidget*>(QStringLiteral("1070"));
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            out << list->topLevelItem(i)->text(0);
        return out;
    }

    platform::ScriptedPromptService* prompts = nullptr;
    std::unique_ptr<platform::PromptService> previous;
    CHolidaySetup dialog;
};

TEST_F(HolidaySetupTest, ControlsAndCaption)
{
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Holidays setup"));
    for (int id : {1070, 1448, 1004, 1005, 1, 2})
        EXPECT_NE(dialog.findChild<QWidget*>(QString::number(id)), nullptr) << id;
    QString out;
    // A null target is refused with -1. A dialog that was never given a text reports success and
    // an empty one.
    EXPECT_EQ(dialog.GetHolidaysXML(nullptr), -1);
    EXPECT_EQ(dialog.GetHolidaysXML(&out), 0);
    EXPECT_TRUE(out.isEmpty());
}

TEST_F(HolidaySetupTest, OkWithoutChangesGivesTheSameRows)
{
    dialog.SetHolidaysXML(kChristmas);
    EXPECT_TRUE(RunWith([&] { EXPECT_EQ(ListedDates(), QStringList{"2024.12.25"}); }, "1"));
    QString out;
    ASSERT_EQ(dialog.GetHolidaysXML(&out), 0);
    // The parsed rows are compared, not the text, so the layout of the written document is left
    // open.
    EXPECT_EQ(holidays::ReadRows(out), holidays::ReadRows(kChristmas));
}

TEST_F(HolidaySetupTest, DaysOutOfOrderAreListedAndWrittenSorted)
{
    // The later day comes first and one day has an empty date, so sorting and dropping both show
    // in the result of a plain OK.
    dialog.SetHolidaysXML(QStringLiteral("<holidays><day><date>2025.01.01</date></day><day><date></date></day>"
                                         "<day><date>2024.05.01</date><description>May</description></day>"
                                         "</holidays>"));
    EXPECT_TRUE(RunWith([] {}, "1"));
    const std::vector<holidays::HolidayRow> rows = holidays::ReadRows(dialog.GetHolidaysXML());
    ASSERT_EQ(rows.size(), 2u);  // the day without a date is dropped
    EXPECT_EQ(rows[0].date, QStringLiteral("2024.05.01"));
    EXPECT_EQ(rows[0].description, QStringLiteral("May"));
    EXPECT_EQ(rows[1].date, QStringLiteral("2025.01.01"));
}

TEST_F(HolidaySetupTest, AddingADateTwiceListsItOnce)
{
    dialog.SetHolidaysXML(kChristmas);
    EXPECT_TRUE(RunWith(
        [&] {
            // Add takes the date selected in the calendar. The second click finds it listed
            // already, and the new day goes in sorted, before Christmas.
            dialog.Calendar()->setSelectedDate(QDate(2024, 1, 1));
            Click(CHolidaySetup::IDC_ADD);
            Click(CHolidaySetup::IDC_ADD);
            EXPECT_EQ(ListedDates(), (QStringList{"2024.01.01", "2024.12.25"}));
        },
        "1"));
    EXPECT_EQ(holidays::ReadRows(dialog.GetHolidaysXML()).size(), 2u);
}

TEST_F(HolidaySetupTest, CancelAfterDeletingEveryRowKeepsTheText)
{
    dialog.SetHolidaysXML(kChristmas);
    EXPECT_FALSE(RunWith(
        [&] {
            QTreeWidget* list = dialog.findChild<QTreeWidget*>(QStringLiteral("1070"));
            // Delete works on the selected rows, so the row has to be selected first.
            list->topLevelItem(0)->setSelected(true);
            Click(CHolidaySetup::IDC_DELETE);
            Click(CHolidaySetup::IDC_DELETE);  // nothing selected: nothing happens
            EXPECT_TRUE(ListedDates().isEmpty());
        },
        "2"));
    // Cancel leaves the very text that was given, not one rebuilt from the rows.
    EXPECT_EQ(dialog.GetHolidaysXML(), kChristmas);
    // The next run shows the kept text again.
    EXPECT_TRUE(RunWith([&] { EXPECT_EQ(ListedDates(), QStringList{"2024.12.25"}); }, "1"));
}

TEST_F(HolidaySetupTest, DescriptionsAreEditedInPlace)
{
    dialog.SetHolidaysXML(kChristmas);
    EXPECT_TRUE(RunWith(
        [&] {
            QTreeWidget* list = dialog.findChild<QTreeWidget*>(QStringLiteral("1070"));
            // Emitting the signal stands in for a double click on the given column. Column 0 must
            // open no editor, which GetEditItem reports as -1; column 1 opens it on row 0.
            emit list->itemDoubleClicked(list->topLevelItem(0), 0);  // the date is not edited
            EXPECT_EQ(dialog.List().Editor().GetEditItem(), -1);
            emit list->itemDoubleClicked(list->topLevelItem(0), 1);
            ASSERT_EQ(dialog.List().Editor().GetEditItem(), 0);
            // The editor is still open when OK is pressed, so OK has to take over its text. The
            // "&" also checks that the written XML is escaped and read back.
            dialog.List().Editor().GetEditor()->setText(QStringLiteral("Xmas & family"));
        },
        "1"));
    const std::vector<holidays::HolidayRow> rows = holidays::ReadRows(dialog.GetHolidaysXML());
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].description, QStringLiteral("Xmas & family"));
}

TEST_F(HolidaySetupTest, HolidaysThatWereNotReadAreNeverGivenBack)
{
    struct Case {
        const char* name;
        QString given;
        bool read;
    };
    // An empty text counts as not read, just like a broken one, whereas an empty holidays element
    // is a valid list without days. Only in that last case may OK replace the text.
    const Case cases[] = {
        {"nothing read", QString(), false},
        {"no document", QStringLiteral("not a document"), false},
        {"cut document", QStringLiteral("<holidays><day>"), false},
        {"none kept", QStringLiteral("<holidays/>"), true},
    };
    for (const Case& c : cases) {
        // The cases share one dialog and one prompt service, so messages of the case before must
        // go before they are counted.
        prompts->Clear();
        dialog.SetHolidaysXML(c.given);
        EXPECT_EQ(dialog.IsRead(), c.read) << c.name;
        // A day is added, then OK.
        const bool ok = RunWith(
            [&] {
                dialog.Calendar()->setSelectedDate(QDate(2024, 1, 1));
                Click(CHolidaySetup::IDC_ADD);
            },
            "1");
        // Without a readable text OK does not end the dialog as accepted, so the run gives false.
        EXPECT_EQ(ok, c.read) << c.name;
        if (c.read) {
            EXPECT_TRUE(prompts->Messages().empty()) << c.name;
            EXPECT_EQ(ListedDates(), QStringList{"2024.01.01"}) << c.name;
            continue;
        }
        // The dialog says why and stays open; the text stays as given.
        ASSERT_EQ(prompts->Messages().size(), 1u) << c.name;
        EXPECT_TRUE(prompts->Messages()[0].text.contains(QStringLiteral("could not be read"))) << c.name;
        EXPECT_EQ(dialog.GetHolidaysXML(), c.given) << c.name;
    }
}

}  // namespace
