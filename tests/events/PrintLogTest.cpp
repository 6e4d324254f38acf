// Printing of the events lists: the header lines, the page count, the drawn
// page, printing into a PDF file, and the Print and Preview dialogs offscreen
// with the system print dialog answered by the test.

#include <gtest/gtest.h>

#include <QFile>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <functional>
#include <tuple>

#include "events/PreviewLogDlg.h"
#include "events/PrintLogDlg.h"
#include "events/PrintLogRows.h"
#include "platform/Prompt.h"

namespace {

using printlog::Row;

// The shown time is a fixed text; `time` goes into the record alone, which is where the duration
// line gets its values.
Row MakeRow(const QString& camera, std::uint32_t time = 0)
{
    return Row{camera, QStringLiteral("Motion"), QStringLiteral("2024/01/01 00:00:00"),
               EventListRow{1, 0x1000, time}};
}

std::vector<Row> Rows(int count, const QString& camera = QStringLiteral("Cam 1"))
{
    std::vector<Row> rows;
    // Times rise by one second from 1000, so each row's record can be told apart.
    for (int i = 0; i < count; ++i)
        rows.push_back(MakeRow(camera, 1000 + static_cast<std::uint32_t>(i)));
    return rows;
}

// An events list as the events window has it: three columns, the record in
// column 0 under kEventListRowRole.
void Fill(QTreeWidget& list, int count, const QString& camera = QStringLiteral("Cam 1"))
{
    list.setColumnCount(3);
    for (int i = 0; i < count; ++i) {
        // Giving the list as parent appends the item and hands it over, so the list deletes it.
        auto* item = new QTreeWidgetItem(&list);
        item->setText(kEventListCameraColumn, camera);
        item->setText(kEventListEventColumn, QStringLiteral("Motion"));
        item->setText(kEventListTimeColumn, QStringLiteral("2024/01/01 00:00:00"));
        item->setData(kEventListCameraColumn, kEventListRowRole,
                      QVariant::fromValue(EventListRow{7, 0x1000, 1000 + static_cast<std::uint32_t>(i)}));
    }
}

int PdfPageCount(const QString& path)
{
    // Gives -1 for a file that cannot be opened, so a missing file never passes for one without
    // pages.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    // Latin-1 turns each byte into one character, so binary parts of the PDF do no harm. The
    // pattern counts the page objects; the look-ahead keeps out "/Type /Pages", the node above
    // them.
    const QString text = QString::fromLatin1(file.readAll());
    return static_cast<int>(text.count(QRegularExpression(QStringLiteral("/Type\\s*/Page(?![s])"))));
}

bool IsBlank(const QImage& image, const QRect& area)
{
    // QRect's bottom and right are inclusive, hence <=. Any pixel that is not opaque white makes
    // the area count as drawn on.
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (image.pixel(x, y) != 0xFFFFFFFFu)
                return false;
    return true;
}

// ---- Header lines and page count -------------------------------------------------

TEST(PrintLogRowsTest, PageCountIsRowsPerPageRoundedUp)
{
    // A page holds 47 rows. 94 rows fill two pages and the 95th starts a third; 85 pages hold 3995
    // rows, so 4001 need 86. No rows give 0 pages, and the callers tested below turn that into one
    // page where they need it.
    const struct {
        int rows;
        int pages;
    } cases[] = {{0, 0}, {1, 1}, {47, 1}, {48, 2}, {94, 2}, {95, 3}, {4001, 86}};
    for (const auto& c : cases)
        EXPECT_EQ(printlog::PageCount(c.rows), c.pages) << c.rows;
}

TEST(PrintLogRowsTest, CameraLine)
{
    // One camera is named and several become "All", but a single local event anywhere in the list
    // wins over both. The local event's text has to match in full, so a camera called "Local
    // events" is an ordinary one. Without rows the name stays empty.
    const printlog::HeaderLabels labels;
    const struct {
        const char* name;
        std::vector<Row> rows;
        QString line;
    } cases[] = {
        {"one camera", Rows(3), QStringLiteral("Camera: Cam 1")},
        {"two cameras", {MakeRow("Cam 1"), MakeRow("Cam 1"), MakeRow("Cam 2")}, QStringLiteral("Camera: All")},
        {"one local event", {MakeRow("Local event")}, QStringLiteral("Local events")},
        {"local event after other cameras",
         {MakeRow("Cam 1"), MakeRow("Cam 2"), MakeRow("Local event")},
         QStringLiteral("Local events")},
        {"a camera merely named like it", {MakeRow("Local events")}, QStringLiteral("Camera: Local events")},
        {"no rows", {}, QStringLiteral("Camera: ")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(printlog::CameraLine(c.rows, labels), c.line) << c.name;
}

TEST(PrintLogRowsTest, DurationLineSpansTheSmallestAndLargestTime)
{
    const printlog::HeaderLabels labels;
    // The largest time, 86600, is one day and 200 seconds, thus 00:03:20 on the second day. The
    // smallest is in the middle, so taking the first and last rows would give a wrong span.
    std::vector<Row> rows{MakeRow("a", 100), MakeRow("a", 50), MakeRow("a", 86400 + 200)};
    // A row without a record is passed over. Counted as time 0, it would move the start from
    // 00:00:50 to 00:00:00.
    rows.push_back(Row{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), std::nullopt});
    EXPECT_EQ(printlog::DurationLine(rows, labels, QTimeZone::utc()),
              QStringLiteral("Duration: 1970/01/01  00:00:50   ~   1970/01/02  00:03:20"));
    // Local time of the zone given (two hours east of UTC).
    EXPECT_EQ(printlog::DurationLine(rows, labels, QTimeZone(7200)),
              QStringLiteral("Duration: 1970/01/01  02:00:50   ~   1970/01/02  02:03:20"));
}

TEST(PrintLogRowsTest, DurationLineOfAnEmptyListShowsTimeZero)
{
    // Smallest and largest both fall back to 0, so the line still has its usual form.
    EXPECT_EQ(printlog::DurationLine({}, printlog::HeaderLabels{}, QTimeZone::utc()),
              QStringLiteral("Duration: 1970/01/01  00:00:00   ~   1970/01/01  00:00:00"));
}

TEST(PrintLogRowsTest, LongTextsAreCutToTheirFields)
{
    printlog::HeaderLabels labels;
    // The labels alone are made longer than the fields, so the cut applies whatever camera or
    // times follow them.
    labels.camera = QString(300, QLatin1Char('c'));
    labels.duration = QString(300, QLatin1Char('d'));
    printlog::PrintLogPages pages;
    pages.SetTitle(QString(400, QLatin1Char('t')));
    pages.PrepareHeader(Rows(1), labels, QTimeZone::utc());
    // The texts keep one character less than the field width.
    EXPECT_EQ(pages.Title().size(), printlog::kTitleWidth - 1);
    EXPECT_EQ(pages.CameraLine().size(), printlog::kCameraLineWidth - 1);
    EXPECT_EQ(pages.DurationLine().size(), printlog::kDurationLineWidth - 1);
}

TEST(PrintLogRowsTest, RowsAreReadFromTheListWithTheirRecords)
{
    QTreeWidget list;
    Fill(list, 2, QStringLiteral("Lobby"));
    // Only the text changes and the record stays, which shows that texts and records are read
    // separately.
    list.topLevelItem(1)->setText(kEventListCameraColumn, QStringLiteral("Gate"));
    const std::vector<Row> rows = ReadPrintRows(&list);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].camera, QStringLiteral("Gate"));
    EXPECT_EQ(rows[1].event, QStringLiteral("Motion"));
    ASSERT_TRUE(rows[1].record);
    // The second item's record has the time 1000 + 1, so each record stays with its own row.
    EXPECT_EQ(*rows[1].record, (EventListRow{7, 0x1000, 1001}));
    // A null list is allowed and gives no rows.
    EXPECT_TRUE(ReadPrintRows(nullptr).empty());

    CPreviewLogDlg preview(QStringLiteral("T"));
    // The preview reads the list by itself; Lobby and Gate are two cameras, hence "All".
    preview.PrepareHeader(&list);
    EXPECT_EQ(preview.Pages().CameraLine(), QStringLiteral("Camera: All"));
    EXPECT_EQ(preview.Pages().Rows().size(), 2u);
}

// ---- The drawn page --------------------------------------------------------------

class RenderPageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        pages.SetTitle(QStringLiteral("Event Log"));
        // 48 rows are one full page and a single row on the second, which the tests below use for
        // both cases.
        pages.PrepareHeader(Rows(48), printlog::HeaderLabels{}, QTimeZone::utc());
    }
    printlog::PrintLogPages pages;
};

TEST_F(RenderPageTest, TheTitleBlockIsOnTheFirstPageOnly)
{
    QImage first;
    QImage second;
    // Pages are counted from 0 here. RenderPage gives the null image its size and format, so the
    // caller prepares nothing.
    pages.RenderPage(first, 0);
    pages.RenderPage(second, 1);
    ASSERT_EQ(first.size(), QSize(780, 1100));
    EXPECT_EQ(first.format(), QImage::Format_RGB32);
    // The title block is everything above the column headers, whose top edge is at y = 90.
    const QRect titleBlock(0, 0, 780, 88);
    EXPECT_FALSE(IsBlank(first, QRect(40, 15, 300, 20)));  // title
    EXPECT_FALSE(IsBlank(first, QRect(40, 45, 300, 15)));  // camera line
    EXPECT_FALSE(IsBlank(first, QRect(40, 65, 300, 15)));  // duration line
    EXPECT_TRUE(IsBlank(second, titleBlock));
}

TEST_F(RenderPageTest, CellsAreOutlinedAndTheHeaderFilled)
{
    QImage image;
    pages.RenderPage(image, 0);
    const QRgb black = 0xFF000000u;
    // Header cells: outlines on the column edges, the light grey inside.
    for (int x : {40, 229, 579, 740}) {
        // At y = 100 the line crosses the header cells halfway down, so only the vertical edges of
        // the three columns are black.
        EXPECT_EQ(image.pixel(x, 100), black) << x;
    }
    EXPECT_EQ(image.pixel(120, 90), black);
    // Both points lie inside the first header cell, the second one directly beside its corner, so
    // the fill has to reach right up to the outline.
    EXPECT_EQ(image.pixel(220, 95), printlog::kHeaderFill);
    EXPECT_EQ(image.pixel(41, 91), printlog::kHeaderFill);
    // Row 0's cells under it, white inside; row 46's bottom edge at 110 + 47 x 20.
    EXPECT_EQ(image.pixel(40, 120), black);
    // Rows are 20 high and start at 110, so row 0 ends at 130, and a point five pixels above an
    // edge lies inside the cell.
    EXPECT_EQ(image.pixel(220, 130), black);
    EXPECT_EQ(image.pixel(220, 125), 0xFFFFFFFFu);
    EXPECT_EQ(image.pixel(220, 1050), black);
    EXPECT_EQ(image.pixel(220, 1045), 0xFFFFFFFFu);
    EXPECT_EQ(image.pixel(740, 1040), black);

    // Page 2 holds the 48th row only: no cells below it.
    QImage second;
    pages.RenderPage(second, 1);
    EXPECT_EQ(second.pixel(40, 120), black);
    EXPECT_EQ(second.pixel(220, 130), black);
    // Row 0 ends at 130, and the area stops at y = 1031, above the page label.
    EXPECT_TRUE(IsBlank(second, QRect(0, 132, 780, 900)));
}

TEST_F(RenderPageTest, EveryPageHasItsLabel)
{
    QImage first;
    QImage second;
    pages.RenderPage(first, 0);
    pages.RenderPage(second, 1);
    // The label lies below the last row's edge at 1050, so a full page does not cover it.
    const QRect label(360, 1055, 80, 18);
    EXPECT_FALSE(IsBlank(first, label));
    EXPECT_FALSE(IsBlank(second, label));
    EXPECT_NE(first.copy(label), second.copy(label));  // "page 1" and "page 2"
}

TEST_F(RenderPageTest, AnEmptyListStillGivesAPageWithHeadersAndLabel)
{
    printlog::PrintLogPages empty;
    empty.SetTitle(QStringLiteral("Event Log"));
    empty.PrepareHeader({}, printlog::HeaderLabels{}, QTimeZone::utc());
    QImage image;
    // PageCount is 0 for this list, yet page 0 can be drawn: title, column headers and label, with
    // nothing from y = 112 down to 1011.
    empty.RenderPage(image, 0);
    EXPECT_FALSE(IsBlank(image, QRect(40, 15, 300, 20)));
    EXPECT_EQ(image.pixel(40, 100), 0xFF000000u);
    EXPECT_TRUE(IsBlank(image, QRect(0, 112, 780, 900)));
    EXPECT_FALSE(IsBlank(image, QRect(360, 1055, 80, 18)));
}

// ---- Printing into a file --------------------------------------------------------

class PrintPagesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A failed ASSERT in SetUp keeps the test body from running. The PDF format lets the tests
        // work without a printer.
        ASSERT_TRUE(dir.isValid());
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(Pdf());
    }
    QString Pdf() const { return dir.filePath(QStringLiteral("log.pdf")); }

    // The directory is declared before the printer and so destroyed after it: the printer lets go
    // of its file before the directory is removed.
    QTemporaryDir dir;
    QPrinter printer{QPrinter::HighResolution};
};

TEST_F(PrintPagesTest, PrintsThePagesOfTheRange)
{
    printlog::PrintLogPages pages;
    // 235 rows make five pages. The range counts from 1 and includes both ends, so 2 to 3 prints
    // two pages.
    pages.PrepareHeader(Rows(5 * 47), printlog::HeaderLabels{}, QTimeZone::utc());
    ASSERT_TRUE(pages.PrintPages(printer, QStringLiteral("Event Log"), 2, 3));
    EXPECT_EQ(PdfPageCount(Pdf()), 2);
    // The second argument becomes the name of the print job.
    EXPECT_EQ(printer.docName(), QStringLiteral("Event Log"));
}

TEST_F(PrintPagesTest, AnEmptyRangeOrAnUnwritableFileFails)
{
    printlog::PrintLogPages pages;
    // Page 0 does not exist and 3 to 2 runs backwards. Both are refused before the printer is
    // started, which is why no file may appear.
    EXPECT_FALSE(pages.PrintPages(printer, QStringLiteral("x"), 0, 1));
    EXPECT_FALSE(pages.PrintPages(printer, QStringLiteral("x"), 3, 2));
    EXPECT_FALSE(QFile::exists(Pdf()));
    // The range is good this time, but the directory in the path does not exist, so printing
    // cannot start and that has to come back as false.
    printer.setOutputFileName(dir.filePath(QStringLiteral("missing/log.pdf")));
    EXPECT_FALSE(pages.PrintPages(printer, QStringLiteral("x"), 1, 1));
}

// ---- The dialogs -----------------------------------------------------------------

// Answers the system print dialog: the pages chosen (nothing for Cancel),
// printing into a PDF file.
class FakePrintDialog : public SystemPrintDialog {
public:
    FakePrintDialog(QString file, std::optional<PageRange> answer) : file_(std::move(file)), answer_(answer) {}
    std::optional<PageRange> Run(QWidget*, QPrinter& printer, int pageCount) override
    {
        // Each call is recorded, so a test can check both the page count offered and how often the
        // dialog was asked.
        offered.push_back(pageCount);
        printer.setOutputFormat(QPrinter::PdfFormat);
        // The printer is redirected even when the answer is a cancel, so a print started by
        // mistake would show up as a file.
        printer.setOutputFileName(file_);
        return answer_;
    }
    std::vector<int> offered;

private:
    QString file_;
    std::optional<PageRange> answer_;
};

class PrintLogDlgTest : public ::testing::Test {
protected:
    // Puts scripted prompts in place of the platform's, with `prompts` as a borrowed pointer to
    // them. The system print dialog is replaced by each test that needs it, through Answer.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        auto scripted = std::make_unique<platform::ScriptedPromptService>();
        prompts = scripted.get();
        previousPrompts = platform::SetPromptService(std::move(scripted));
    }
    void TearDown() override
    {
        // Both replacements are global, so they are taken back here; otherwise they would reach
        // the next test.
        platform::SetPromptService(std::move(previousPrompts));
        SetSystemPrintDialog(nullptr);
    }
    QString Pdf() const { return dir.filePath(QStringLiteral("log.pdf")); }
    // Installs the fake and returns a borrowed pointer to it, good until TearDown or the next
    // call. An empty file name means the usual PDF in the test's directory.
    FakePrintDialog* Answer(std::optional<SystemPrintDialog::PageRange> answer, QString file = {})
    {
        auto fake = std::make_unique<FakePrintDialog>(file.isEmpty() ? Pdf() : file, answer);
        FakePrintDialog* raw = fake.get();
        SetSystemPrintDialog(std::move(fake));
        return raw;
    }
    static void Click(QDialog& d, int id) { d.findChild<QPushButton*>(QString::number(id))->click(); }
    // Runs the Print dialog over the list; `operate` acts on it and gives
    // what the dialog's run returns.
    void Run(std::function<int(QDialog&)> operate)
    {
        // The handler has to be queued first, since RunPrintLog runs the dialog and returns only
        // after it has been answered.
        prompts->QueueDialog(std::move(operate));
        RunPrintLog(nullptr, &list);
    }

    QTemporaryDir dir;
    QTreeWidget list;
    platform::ScriptedPromptService* prompts = nullptr;
    std::unique_ptr<platform::PromptService> previousPrompts;
};

TEST_F(PrintLogDlgTest, ControlsAndTexts)
{
    Run([](QDialog& d) {
        EXPECT_EQ(d.objectName(), QStringLiteral("219"));
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Print"));
        for (int id : {1193, 1195, 1192, 1, 2})
            EXPECT_NE(d.findChild<QWidget*>(QString::number(id)), nullptr) << id;
        // The title field starts with a default text, so a title is there without any input.
        EXPECT_EQ(d.findChild<QLineEdit*>(QStringLiteral("1195"))->text(), QStringLiteral("Event Log"));
        Click(d, 2);
        return d.result();
    });
}

TEST_F(PrintLogDlgTest, PrintsTheChosenPages)
{
    Fill(list, 5 * 47);
    FakePrintDialog* fake = Answer(SystemPrintDialog::PageRange{2, 3});
    // Starts at a value no dialog gives, so a handler that never ran fails the check below.
    int result = -1;
    Run([&](QDialog& d) {
        Click(d, 1);
        result = d.result();
        return result;
    });
    EXPECT_EQ(result, QDialog::Accepted);
    // 235 rows at 47 a page are offered as five pages, in exactly one call.
    EXPECT_EQ(fake->offered, std::vector<int>{5});
    EXPECT_EQ(PdfPageCount(Pdf()), 2);
}

TEST_F(PrintLogDlgTest, AnEmptyListPrintsOnePage)
{
    FakePrintDialog* fake = Answer(SystemPrintDialog::PageRange{1, 1});
    Run([&](QDialog& d) {
        Click(d, 1);
        return d.result();
    });
    // PageCount is 0 for an empty list, but the user is offered one page, and the headers are
    // printed on it.
    EXPECT_EQ(fake->offered, std::vector<int>{1});
    EXPECT_EQ(PdfPageCount(Pdf()), 1);
}

TEST_F(PrintLogDlgTest, ARangeBeyondThePagesIsCutToThem)
{
    Fill(list, 48);
    // 48 rows make two pages, so 2 to 9 becomes 2 to 2 and one page is printed.
    Answer(SystemPrintDialog::PageRange{2, 9});
    Run([&](QDialog& d) {
        Click(d, 1);
        return d.result();
    });
    EXPECT_EQ(PdfPageCount(Pdf()), 1);
}

TEST_F(PrintLogDlgTest, CancellingTheSystemDialogKeepsThePrintDialogOpen)
{
    Fill(list, 3);
    FakePrintDialog* fake = Answer(std::nullopt);
    Run([&](QDialog& d) {
        // The value -1 is a mark: it stays as long as nothing ends the dialog. Button 2 then
        // really closes it, so that the run can return.
        d.setResult(-1);
        Click(d, 1);
        EXPECT_EQ(d.result(), -1);  // not ended
        Click(d, 2);
        return d.result();
    });
    EXPECT_EQ(fake->offered.size(), 1u);
    EXPECT_FALSE(QFile::exists(Pdf()));
    // A cancel is the user's choice and not a failure, so no message may appear.
    EXPECT_TRUE(prompts->Messages().empty());
}

TEST_F(PrintLogDlgTest, AFailedPrintIsReportedAndTheDialogStaysOpen)
{
    Fill(list, 3);
    // The directory in the path does not exist, so the print fails after the user has already
    // chosen the pages.
    Answer(SystemPrintDialog::PageRange{1, 1}, dir.filePath(QStringLiteral("missing/log.pdf")));
    Run([&](QDialog& d) {
        d.setResult(-1);
        Click(d, 1);
        EXPECT_EQ(d.result(), -1);
        Click(d, 2);
        return d.result();
    });
    ASSERT_EQ(prompts->Messages().size(), 1u);
    EXPECT_EQ(prompts->Messages()[0].caption, QStringLiteral("Wardwell"));
}

TEST_F(PrintLogDlgTest, AListGoneWhileTheDialogIsOpenPrintsNothing)
{
    FakePrintDialog* fake = Answer(SystemPrintDialog::PageRange{1, 1});
    auto gone = std::make_unique<QTreeWidget>();
    Fill(*gone, 3);
    CPrintLogDlg dialog(gone.get());
    // The dialog outlives its list and has to notice that, since a plain pointer would dangle
    // here. Print must then do nothing: no system dialog is asked and the result keeps its mark.
    gone.reset();
    dialog.setResult(-1);
    Click(dialog, 1);
    EXPECT_EQ(dialog.result(), -1);
    EXPECT_TRUE(fake->offered.empty());
}

TEST_F(PrintLogDlgTest, PreviewShowsTheTitleAndPagesOfTheList)
{
    Fill(list, 3 * 47);
    bool previewed = false;
    Run([&](QDialog& d) {
        d.findChild<QLineEdit*>(QStringLiteral("1195"))->setText(QStringLiteral("Night shift"));
        // Queued from within the running Print dialog and before the click on 1192, because that
        // click opens the preview and waits for its answer.
        prompts->QueueDialog([&](QDialog& p) {
            auto* preview = qobject_cast<CPreviewLogDlg*>(&p);
            EXPECT_NE(preview, nullptr);
            // ASSERT cannot be used here, since it returns without a value and this lambda returns
            // an int; so the pointer is checked by hand.
            if (!preview)
                return 0;
            previewed = true;
            EXPECT_EQ(preview->windowTitle(), QStringLiteral("Preview"));
            // The title comes from the edit field at the moment of the click, not from the default
            // text.
            EXPECT_EQ(preview->Pages().Title(), QStringLiteral("Night shift"));
            EXPECT_EQ(preview->PageCount(), 3);
            EXPECT_EQ(preview->PageImage().size(), QSize(780, 1100));
            Click(p, 2);
            return p.result();
        });
        Click(d, 1192);
        Click(d, 2);
        return d.result();
    });
    // The checks inside the inner handler count only if it ran, which this flag proves.
    EXPECT_TRUE(previewed);
}

TEST_F(PrintLogDlgTest, TheSystemDialogOffersThePagesAndGivesTheRangeChosen)
{
    // With no range chosen, all five pages come back as 1 to 5. The cancelled case sets a range
    // too, so the result must follow the answer and not the printer's settings.
    const struct {
        const char* name;
        int answer;
        bool range;
        std::optional<std::pair<int, int>> pages;
    } cases[] = {
        {"all pages", QDialog::Accepted, false, std::pair{1, 5}},
        {"pages 2 to 3", QDialog::Accepted, true, std::pair{2, 3}},
        {"cancelled", QDialog::Rejected, true, std::nullopt},
    };
    for (const auto& c : cases) {
        prompts->QueueDialog([&](QDialog& d) {
            auto* dialog = qobject_cast<QPrintDialog*>(&d);
            EXPECT_NE(dialog, nullptr) << c.name;
            if (!dialog)
                return 0;
            EXPECT_EQ(dialog->minPage(), 1);
            EXPECT_EQ(dialog->maxPage(), 5);
            EXPECT_FALSE(dialog->testOption(QAbstractPrintDialog::PrintSelection));
            EXPECT_TRUE(dialog->testOption(QAbstractPrintDialog::PrintPageRange));
            if (c.range) {
                // Sets on the dialog's printer what a user would enter as a page range.
                dialog->printer()->setPrintRange(QPrinter::PageRange);
                dialog->printer()->setFromTo(2, 3);
            }
            // The answer is returned directly and stands for the dialog's result; no button is
            // pressed.
            return c.answer;
        });
        QPrinter printer;
        QtSystemPrintDialog system;
        const auto chosen = system.Run(nullptr, printer, 5);
        // Both sides must agree before they are read: a range that is missing on one side would
        // make the accesses below invalid.
        ASSERT_EQ(chosen.has_value(), c.pages.has_value()) << c.name;
        if (chosen) {
            EXPECT_EQ(chosen->first, c.pages->first) << c.name;
            EXPECT_EQ(chosen->last, c.pages->second) << c.name;
        }
    }
}

TEST(PreviewLogDlgTest, PreviousAndNextFollowThePage)
{
    CPreviewLogDlg preview(QStringLiteral("T"));
    // 140 rows are two full pages and one of 46 rows, thus three pages.
    preview.PrepareHeader(Rows(3 * 47 - 1));
    auto* previous = preview.findChild<QPushButton*>(QStringLiteral("1196"));
    auto* next = preview.findChild<QPushButton*>(QStringLiteral("1197"));
    // CurrentPage counts from 0, so the third page is 2. Putting it into one tuple with both
    // buttons checks the three together after each click.
    auto state = [&] { return std::tuple{preview.CurrentPage(), previous->isEnabled(), next->isEnabled()}; };
    EXPECT_EQ(state(), std::tuple(0, false, true));
    next->click();
    EXPECT_EQ(state(), std::tuple(1, true, true));
    next->click();
    EXPECT_EQ(state(), std::tuple(2, true, false));  // page 3 is the last
    previous->click();
    EXPECT_EQ(state(), std::tuple(1, true, true));
    previous->click();
    EXPECT_EQ(state(), std::tuple(0, false, true));

    // The image shown is the current page's: the title block on page 1 only.
    const QRect title(40, 15, 300, 20);
    EXPECT_FALSE(IsBlank(preview.PageImage(), title));
    next->click();
    // The image has to be redrawn on a page change; an old one would still show the title.
    EXPECT_TRUE(IsBlank(preview.PageImage(), title));
}

TEST(PreviewLogDlgTest, NextIsOfferedOnlyForMoreThanOnePage)
{
    const struct {
        int rows;
        int pages;
        bool next;
    } cases[] = {{0, 0, false}, {47, 1, false}, {48, 2, true}};
    for (const auto& c : cases) {
        // Each case gets a new dialog, so the page and button states of one cannot carry over.
        CPreviewLogDlg preview(QStringLiteral("T"));
        preview.PrepareHeader(Rows(c.rows));
        EXPECT_EQ(preview.PageCount(), c.pages) << c.rows;
        EXPECT_FALSE(preview.findChild<QPushButton*>(QStringLiteral("1196"))->isEnabled()) << c.rows;
        EXPECT_EQ(preview.findChild<QPushButton*>(QStringLiteral("1197"))->isEnabled(), c.next) << c.rows;
        // Even with a page count of 0 the preview stands on page 0 and shows it with its label.
        EXPECT_EQ(preview.CurrentPage(), 0);
        EXPECT_FALSE(IsBlank(preview.PageImage(), QRect(360, 1055, 80, 18))) << c.rows;  // "page 1"
    }
}

}  // namespace
