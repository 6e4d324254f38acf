#pragma once
// The event log's printed pages without widgets: the rows taken from an
// events list, the header lines above them (camera and duration), the page
// count, and the drawing of one 780 x 1100 page. The same page image serves
// the preview on screen and the printer.
//
// Page layout (pixels of the page; fonts Arial, or what Qt puts in its
// place, in points at 96 dots per inch):
//   page 1 only: the title at (40, 15) 14 pt bold, the camera line at
//   (40, 45) and the duration line at (40, 65) 10 pt bold;
//   every page: the header cells at y 90 (20 high, filled light grey and
//   outlined in black) with "Site", "Event", "Date/Time" 12 pt bold at
//   (x + 5, 92); row k of the page in cells at y 110 + 20 k with its texts
//   12 pt at (x + 5, 112 + 20 k); "page n" 10 pt bold at (360, 1055).

#include <QImage>
#include <QString>
#include <QTimeZone>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "events/EventListRow.h"

class QPrinter;

namespace printlog {

inline constexpr int kPageWidth = 780;
inline constexpr int kPageHeight = 1100;
inline constexpr int kRowsPerPage = 47;

// Fixed widths of the texts, as the dialogs keep them (a width of N keeps
// N - 1 characters).
inline constexpr int kTitleWidth = 255;
inline constexpr int kCameraLineWidth = 260;
inline constexpr int kDurationLineWidth = 261;
inline constexpr int kCellTextWidth = 260;

// The camera text of a row the client raised itself.
inline constexpr QStringView kLocalEventCamera = u"Local event";

struct PageColumn {
    int x;
    int width;
    const char16_t* title;
};
inline constexpr std::array<PageColumn, 3> kColumns{{
    {40, 189, u"Site"},
    {229, 350, u"Event"},
    {579, 161, u"Date/Time"},
}};

inline constexpr int kHeaderTop = 90;
inline constexpr int kCellHeight = 20;
inline constexpr int kFirstRowTop = kHeaderTop + kCellHeight;
inline constexpr unsigned kHeaderFill = 0xFFE6E6E6u;

// One row of an events list: its three texts and the record it carries
// (none for an item that has no record).
struct Row {
    QString camera;
    QString event;
    QString dateTime;
    std::optional<EventListRow> record;
};

// Pages of `rows` rows, rounded up; 0 for none.
int PageCount(int rows, int rowsPerPage = kRowsPerPage);

// The labels of the header lines (language section PREVIEW_DIALOG).
struct HeaderLabels {
    QString duration = QStringLiteral("Duration");
    QString camera = QStringLiteral("Camera");
    QString cameraAll = QStringLiteral("Camera: All");
    QString localEvent = QStringLiteral("Local events");
    // The labels in the current language.
    static HeaderLabels FromLanguage();
};

// A time of the duration line: "yyyy/MM/dd  HH:mm:ss" in the zone.
QString DurationTimeText(std::uint32_t time, const QTimeZone& zone);

// "<duration>: <first>   ~   <last>" with the smallest and the largest time
// of the rows' records; time 0 for both when no row has a record.
QString DurationLine(const std::vector<Row>& rows, const HeaderLabels& labels,
                     const QTimeZone& zone = QTimeZone::systemTimeZone());

// The local-events label as soon as a row's camera is "Local event";
// otherwise the all-cameras label when the cameras differ from row 0's, else
// "<camera>: <row 0's camera>" (an empty camera for no rows).
QString CameraLine(const std::vector<Row>& rows, const HeaderLabels& labels);

// What the printed pages show: the title, the two header lines and the rows.
class PrintLogPages {
public:
    void SetTitle(const QString& title);
    const QString& Title() const { return title_; }

    // Keeps the rows and builds the two header lines from them.
    void PrepareHeader(std::vector<Row> rows, const HeaderLabels& labels = HeaderLabels::FromLanguage(),
                       const QTimeZone& zone = QTimeZone::systemTimeZone());

    const std::vector<Row>& Rows() const { return rows_; }
    const QString& CameraLine() const { return cameraLine_; }
    const QString& DurationLine() const { return durationLine_; }
    // The pages the rows fill (0 without rows).
    int PageCount() const { return printlog::PageCount(static_cast<int>(rows_.size())); }

    // Draws the page with index `page` (from 0) into the image, which is
    // made a 780 x 1100 RGB image first when it is not one. The rows shown
    // are page x rowsPerPage up to the next page's first; the title block is
    // on page 0 only. A page past the rows shows its header and label only.
    void RenderPage(QImage& image, int page, int rowsPerPage = kRowsPerPage) const;

    // Prints the pages first..last (numbered from 1) as one document named
    // `documentName`, each page image drawn at the printable area's origin
    // 7.8 x 11 inches large (780 x 1100 hundredths of an inch). False when
    // the range is empty or starts below 1, or when the printer could not
    // start the document or a page, or failed to finish it.
    bool PrintPages(QPrinter& printer, const QString& documentName, int firstPage, int lastPage) const;

private:
    QString title_;
    QString cameraLine_;
    QString durationLine_;
    std::vector<Row> rows_;
};

}  // namespace printlog
