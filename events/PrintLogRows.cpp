/*
 * Turns event rows into 780 x 1100 page images and sends those images to a printer. PrepareHeader
 * stores the rows and derives the camera and duration lines from them, so it has to run, like
 * SetTitle, before a page is drawn. RenderPage then draws one page from that stored state without
 * changing it. PrintPages calls RenderPage for each page of its range and scales the image to the
 * printer's resolution, so paper and screen share one layout.
 */
#include "events/PrintLogRows.h"

#include <QDateTime>
#include <QFont>
#include <QPainter>
#include <QPrinter>
#include <algorithm>

#include "common/FixedText.h"
#include "common/Language.h"

namespace printlog {

namespace {

// The page is drawn at 96 dots per inch, so that point sizes give the
// pixel sizes the layout was made for.
constexpr int kDotsPerMeter = 3780;
// The printer's unit for placing a page: a hundredth of an inch.
constexpr double kPrinterUnitsPerInch = 100.0;

QFont PageFont(qreal points, bool bold)
{
    QFont font(QStringLiteral("Arial"));
    // Steers Qt to a sans serif substitute when Arial is not installed.
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

// Text drawn with its top left corner at the point, on one line, unclipped.
void DrawTextAt(QPainter& painter, int x, int y, const QString& text)
{
    const QRectF box(x, y, kPageWidth * 4, kPageHeight);
    painter.drawText(box, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine | Qt::TextDontClip, text);
}

// A 1-pixel black outline over the pixels x..x + width and y..y + height.
void DrawCellOutline(QPainter& painter, int x, int y, int width, int height)
{
    painter.setBrush(Qt::NoBrush);
    // The pen is centred on its path, so the half pixel puts the 1-pixel line exactly on whole
    // pixels instead of smearing it over two. Column 0 (x 40, width 189) ends on pixel 229, where
    // column 1 starts, so neighbours share one border line.
    painter.drawRect(QRectF(x + 0.5, y + 0.5, width, height));
}

}  // namespace

int PageCount(int rows, int rowsPerPage)
{
    if (rows <= 0 || rowsPerPage <= 0)
        return 0;
    // Rounds up without adding to rows first, which could overflow: 47 rows give 46 / 47 + 1 = 1
    // page, 48 rows give 47 / 47 + 1 = 2.
    return (rows - 1) / rowsPerPage + 1;
}

HeaderLabels HeaderLabels::FromLanguage()
{
    HeaderLabels labels;
    // The member's default text is passed as the fallback for its own key.
    labels.duration = LangText(u"PREVIEW_DIALOG", u"duration", labels.duration);
    labels.camera = LangText(u"PREVIEW_DIALOG", u"camera", labels.camera);
    labels.cameraAll = LangText(u"PREVIEW_DIALOG", u"camera_all", labels.cameraAll);
    labels.localEvent = LangText(u"PREVIEW_DIALOG", u"local_event", labels.localEvent);
    return labels;
}

QString DurationTimeText(std::uint32_t time, const QTimeZone& zone)
{
    const QDateTime at = QDateTime::fromSecsSinceEpoch(static_cast<qint64>(time), zone);
    return at.toString(QStringLiteral("yyyy/MM/dd  HH:mm:ss"));
}

QString DurationLine(const std::vector<Row>& rows, const HeaderLabels& labels, const QTimeZone& zone)
{
    std::uint32_t first = 0;
    std::uint32_t last = 0;
    bool any = false;
    for (const Row& row : rows) {
        if (!row.record)
            continue;
        const std::uint32_t t = row.record->time;
        // The first record seeds both ends. The flag is needed because 0 is a possible time and
        // cannot mark "nothing seen yet".
        first = any ? std::min(first, t) : t;
        last = any ? std::max(last, t) : t;
        any = true;
    }
    const QString line = labels.duration + QStringLiteral(": ") + DurationTimeText(first, zone) +
                         QStringLiteral("   ~   ") + DurationTimeText(last, zone);
    return CutToWidth(line, kDurationLineWidth);
}

QString CameraLine(const std::vector<Row>& rows, const HeaderLabels& labels)
{
    const QString first = rows.empty() ? QString() : rows.front().camera;
    bool several = false;
    for (const Row& row : rows) {
        // The loop goes on after a difference is found, since a later local event still takes
        // precedence: "A", "B", "Local event" gives the local-events label.
        if (row.camera != first)
            several = true;
        if (row.camera == kLocalEventCamera)
            return CutToWidth(labels.localEvent, kCameraLineWidth);
    }
    if (several)
        return CutToWidth(labels.cameraAll, kCameraLineWidth);
    return CutToWidth(labels.camera + QStringLiteral(": ") + first, kCameraLineWidth);
}

void PrintLogPages::SetTitle(const QString& title) { title_ = CutToWidth(title, kTitleWidth); }

void PrintLogPages::PrepareHeader(std::vector<Row> rows, const HeaderLabels& labels, const QTimeZone& zone)
{
    rows_ = std::move(rows);
    // Reads rows_, because the parameter has been moved from. The namespace prefix is needed as
    // the member functions of the same name hide the free ones.
    cameraLine_ = printlog::CameraLine(rows_, labels);
    durationLine_ = printlog::DurationLine(rows_, labels, zone);
}

void PrintLogPages::RenderPage(QImage& image, int page, int rowsPerPage) const
{
    if (image.width() != kPageWidth || image.height() != kPageHeight || image.format() != QImage::Format_RGB32)
        image = QImage(kPageWidth, kPageHeight, QImage::Format_RGB32);
    // 3780 dots per metre is 96 per inch, so a 14 pt font comes out 14 x 96 / 72, about 18.7
    // pixels high. Set before the painter is opened on the image.
    image.setDotsPerMeterX(kDotsPerMeter);
    image.setDotsPerMeterY(kDotsPerMeter);
    image.fill(Qt::white);
    if (page < 0 || rowsPerPage <= 0)
        return;

    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    QPen pen(Qt::black);
    pen.setWidth(1);
    painter.setPen(pen);

    if (page == 0) {
        painter.setFont(PageFont(14, true));
        DrawTextAt(painter, 40, 15, title_);
        painter.setFont(PageFont(10, true));
        DrawTextAt(painter, 40, 45, cameraLine_);
        DrawTextAt(painter, 40, 65, durationLine_);
    }

    painter.setFont(PageFont(12, true));
    for (const PageColumn& column : kColumns) {
        // Filled before the outline is drawn, or the grey would cover the border.
        painter.fillRect(QRect(column.x, kHeaderTop, column.width, kCellHeight), QColor::fromRgba(kHeaderFill));
        DrawCellOutline(painter, column.x, kHeaderTop, column.width, kCellHeight);
        DrawTextAt(painter, column.x + 5, kHeaderTop + 2, QString::fromUtf16(column.title));
    }

    painter.setFont(PageFont(12, false));
    // Computed in 64 bits so that a large page index cannot overflow. With 60 rows, page 1 runs
    // from row 47 to 59; a page past the rows gets begin >= end and draws none.
    const qint64 begin = static_cast<qint64>(page) * rowsPerPage;
    const qint64 end = std::min<qint64>(begin + rowsPerPage, static_cast<qint64>(rows_.size()));
    for (qint64 i = begin; i < end; ++i) {
        const Row& row = rows_[static_cast<std::size_t>(i)];
        // Positions restart on each page: the 47th row starts at 110 + 46 x 20 = 1030 and ends at
        // 1050, just above the page label at 1055.
        const int top = kFirstRowTop + static_cast<int>(i - begin) * kCellHeight;
        // Same order as kColumns, which is indexed alongside it.
        const QString texts[3] = {row.camera, row.event, row.dateTime};
        for (std::size_t c = 0; c < kColumns.size(); ++c) {
            const PageColumn& column = kColumns[c];
            DrawCellOutline(painter, column.x, top, column.width, kCellHeight);
            DrawTextAt(painter, column.x + 5, top + 2, CutToWidth(texts[c], kCellTextWidth));
        }
    }

    painter.setFont(PageFont(10, true));
    DrawTextAt(painter, 360, 1055, QStringLiteral("page ") + QString::number(page + 1));
}

bool PrintLogPages::PrintPages(QPrinter& printer, const QString& documentName, int firstPage, int lastPage) const
{
    if (firstPage < 1 || lastPage < firstPage)
        return false;
    printer.setDocName(documentName);
    QPainter painter;
    if (!painter.begin(&printer))
        return false;
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    // At 600 dots per inch the scale is 6, so the target is 4680 x 6600 dots, or 7.8 x 11 inches.
    const double scale = printer.resolution() / kPrinterUnitsPerInch;
    const QRectF target(0, 0, kPageWidth * scale, kPageHeight * scale);
    QImage image;
    for (int page = firstPage; page <= lastPage; ++page) {
        // begin() has already opened the first sheet, so a new one is requested only from the
        // second page on.
        if (page > firstPage && !printer.newPage()) {
            painter.end();
            return false;
        }
        RenderPage(image, page - 1);
        painter.drawImage(target, image);
    }
    return painter.end();
}

}  // namespace printlog
