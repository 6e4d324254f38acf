#pragma once
// CPreviewLogDlg: the modal "Preview" dialog (dialog 220) that shows the
// printed pages of an events list one at a time: the page area 1198 and the
// buttons 1196 "Previous", 1197 "Next" and 2 "Close". The pages are those of
// printlog::PrintLogPages (events/PrintLogRows.h); the dialog also serves the
// Print dialog as the maker of the pages it prints.
//
// PrepareHeader takes the list's rows as they are then: events that arrive
// while the dialog is open do not shift its pages.
//
// GUI thread only.

#include <QDialog>
#include <QImage>
#include <QString>
#include <vector>

#include "events/PrintLogRows.h"

class QPrinter;
class QPushButton;
class QTreeWidget;

// The rows of an events list (its top-level items in order) with the record
// each carries in column 0; none for a null list.
std::vector<printlog::Row> ReadPrintRows(const QTreeWidget* list);

class CPreviewLogDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int IDD = 220;
    static constexpr int IDC_PREVIOUS = 1196;
    static constexpr int IDC_NEXT = 1197;
    static constexpr int IDC_PAGE = 1198;

    // The title is kept as its field keeps it (at most 254 characters).
    explicit CPreviewLogDlg(const QString& title, QWidget* parent = nullptr);
    ~CPreviewLogDlg() override;

    // Takes the list's rows, builds the camera and duration lines, counts
    // the pages and shows the first.
    void PrepareHeader(const QTreeWidget* list);
    // The same from rows already read.
    void PrepareHeader(std::vector<printlog::Row> rows);

    // Draws one page (index from 0) into the image.
    void RenderPage(QImage& image, int page, int rowsPerPage = printlog::kRowsPerPage) const;
    // Prints pages first..last (from 1); false when printing failed.
    bool PrintPages(QPrinter& printer, const QString& documentName, int firstPage, int lastPage) const;

    // Runs modally over `owner` (the active window when null); the result.
    int Run(QWidget* owner);

    // Previous and Next.
    void OnPrevious();
    void OnNext();

    const printlog::PrintLogPages& Pages() const { return pages_; }
    // The page count of the rows (0 for none; the preview still shows page 1).
    int PageCount() const { return pageCount_; }
    int CurrentPage() const { return currentPage_; }
    // The image of the page shown.
    const QImage& PageImage() const { return image_; }

private:
    class PageArea;
    void ShowCurrentPage();

    printlog::PrintLogPages pages_;
    int pageCount_ = 0;
    int currentPage_ = 0;
    QImage image_;
    PageArea* area_ = nullptr;
    QPushButton* previous_ = nullptr;
    QPushButton* next_ = nullptr;
};
