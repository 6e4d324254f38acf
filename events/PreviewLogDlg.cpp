/*
 * Turns the rows of an events list into page images and shows them one at a time. PrepareHeader
 * passes the rows to pages_, takes the page count and returns to the first page; OnPrevious and
 * OnNext move currentPage_ and set the buttons to match. Each of these ends in ShowCurrentPage,
 * which redraws the shared image_ that PageArea paints from. Printing goes through the same pages_
 * object, so it needs PrepareHeader first but not a visible window.
 */
#include "events/PreviewLogDlg.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "common/ui/InputCheck.h"
#include "common/ui/LanguageUi.h"
#include "events/EventsDlg.h"
#include "widgets/ModalRun.h"
#include "widgets/WindowFit.h"

std::vector<printlog::Row> ReadPrintRows(const QTreeWidget* list)
{
    std::vector<printlog::Row> rows;
    // A null list gives no rows, which lets a caller whose list is gone still show a preview.
    if (!list)
        return rows;
    const int count = list->topLevelItemCount();
    rows.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        const QTreeWidgetItem* item = list->topLevelItem(i);
        printlog::Row row;
        row.camera = item->text(kEventListCameraColumn);
        row.event = item->text(kEventListEventColumn);
        row.dateTime = item->text(kEventListTimeColumn);
        row.record = EventRowOf(item);
        rows.push_back(std::move(row));
    }
    return rows;
}

// The page area: the page image scaled into the control's rectangle, at
// half the page's size where the screen has room and smaller where it has
// not, the page always in its own proportions (centred).
class CPreviewLogDlg::PageArea : public QWidget {
public:
    // Holds a reference to the dialog's image, not a copy, so a newly drawn page needs only a
    // repaint of this widget.
    PageArea(const QImage& image, QWidget* parent) : QWidget(parent), image_(image)
    {
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    }

    QSize sizeHint() const override { return QSize(printlog::kPageWidth / 2, printlog::kPageHeight / 2); }
    // The smaller minimum lets the layout shrink the page on a low screen, down to a quarter of
    // its size each way.
    QSize minimumSizeHint() const override { return QSize(printlog::kPageWidth / 4, printlog::kPageHeight / 4); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // Fits the page inside the widget and splits the spare room evenly. For example, a 1000 by
        // 1400 page in a 600 by 700 widget would become 500 by 700, drawn from x = 50, y = 0.
        const QSize page = QSize(printlog::kPageWidth, printlog::kPageHeight).scaled(size(), Qt::KeepAspectRatio);
        painter.drawImage(QRect(QPoint((width() - page.width()) / 2, (height() - page.height()) / 2), page), image_);
    }

private:
    const QImage& image_;
};

CPreviewLogDlg::CPreviewLogDlg(const QString& title, QWidget* parent) : QDialog(parent)
{
    setObjectName(QString::number(IDD));
    setWindowTitle(QStringLiteral("Preview"));
    // Set ahead of the PrepareHeader call below, which already draws a page.
    pages_.SetTitle(title);

    auto* top = new QVBoxLayout(this);
    area_ = new PageArea(image_, this);
    area_->setObjectName(QString::number(IDC_PAGE));
    top->addWidget(area_, 1);

    auto* buttons = new QHBoxLayout;
    top->addLayout(buttons);
    previous_ = new QPushButton(QStringLiteral("Previous"), this);
    previous_->setObjectName(QString::number(IDC_PREVIOUS));
    next_ = new QPushButton(QStringLiteral("Next"), this);
    next_->setObjectName(QString::number(IDC_NEXT));
    auto* close = new QPushButton(QStringLiteral("Close"), this);
    close->setObjectName(QStringLiteral("2"));
    buttons->addStretch(1);
    buttons->addWidget(previous_);
    buttons->addWidget(next_);
    buttons->addWidget(close);

    connect(previous_, &QPushButton::clicked, this, [this] { OnPrevious(); });
    connect(next_, &QPushButton::clicked, this, [this] { OnNext(); });
    connect(close, &QPushButton::clicked, this, &QDialog::reject);

    SetDefaultGuiFont(this);
    SetDlgCaptionLangText(this, u"PREVIEW_DIALOG");
    SetDlgItemLangText(this, IDC_PREVIOUS, u"PREVIEW_DIALOG", u"btn_previous", QString());
    SetDlgItemLangText(this, IDC_NEXT, u"PREVIEW_DIALOG", u"btn_next", QString());
    SetDlgItemLangText(this, 2, u"COMMON", u"close", QString());

    // Starts with no rows, so image_ holds a drawn page even if the caller never supplies a list.
    PrepareHeader(std::vector<printlog::Row>{});
    // Done last, after the font and the captions, because both can change the size the dialog
    // needs.
    KeepOnWorkArea(*this);
}

CPreviewLogDlg::~CPreviewLogDlg() = default;

void CPreviewLogDlg::PrepareHeader(const QTreeWidget* list) { PrepareHeader(ReadPrintRows(list)); }

void CPreviewLogDlg::PrepareHeader(std::vector<printlog::Row> rows)
{
    pages_.PrepareHeader(std::move(rows));
    // With no rows the count is 0: Next stays disabled, yet page index 0 is still drawn.
    pageCount_ = pages_.PageCount();
    currentPage_ = 0;
    previous_->setEnabled(false);
    next_->setEnabled(pageCount_ > 1);
    ShowCurrentPage();
}

void CPreviewLogDlg::RenderPage(QImage& image, int page, int rowsPerPage) const
{
    pages_.RenderPage(image, page, rowsPerPage);
}

bool CPreviewLogDlg::PrintPages(QPrinter& printer, const QString& documentName, int firstPage, int lastPage) const
{
    return pages_.PrintPages(printer, documentName, firstPage, lastPage);
}

int CPreviewLogDlg::Run(QWidget* owner) { return RunModalOver(*this, owner); }

void CPreviewLogDlg::OnNext()
{
    previous_->setEnabled(true);
    // The index runs from 0 to pageCount_ - 1. With 3 pages, the first call goes from 0 to 1 and
    // leaves Next enabled; the second reaches 2 and disables it. The check also holds the index
    // when the method is called directly at the last page.
    if (currentPage_ < pageCount_ - 1)
        ++currentPage_;
    if (currentPage_ >= pageCount_ - 1)
        next_->setEnabled(false);
    ShowCurrentPage();
}

void CPreviewLogDlg::OnPrevious()
{
    next_->setEnabled(true);
    if (currentPage_ > 0)
        --currentPage_;
    if (currentPage_ == 0)
        previous_->setEnabled(false);
    ShowCurrentPage();
}

void CPreviewLogDlg::ShowCurrentPage()
{
    // The image is redrawn first; update() only schedules the paint, which then reads the new
    // page.
    RenderPage(image_, currentPage_);
    area_->update();
}
