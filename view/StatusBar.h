#pragma once
// The central view's status bar (control 1875): three parts side by side,
// part 0 the operator, part 1 the connection status, part 2 the serial
// counters or, under the text progress bar, the search control's backup
// progress. A part may be owner-drawn: its text is then drawn in red bold.
//
// The texts shown in it are decided by the widget-free rules below, so that
// they are tested without widgets.

#include <QString>
#include <QWidget>
#include <array>

#include "link/NetworkMngr.h"
#include "platform/WinTypes.h"

// ---- Backup progress (timer 32969) ------------------------------------------

// The words of the backup progress text (search control language texts).
struct BackupTexts {
    QString backup = QStringLiteral("Backup");      // search/common backup
    QString error = QStringLiteral("Error");        // .../window-progressbar string-error
    QString finished = QStringLiteral("Finished");  // .../window-progressbar string-finished
    QString noData = QStringLiteral("No data");     // .../window-progressbar string-nodata
    // The defaults above, then the language's texts.
    void Load();
};

// What part 2 shows for one reading of the backup progress.
struct BackupProgressView {
    bool shown = false;           // a text is shown (with the progress bar)
    QString text;
    int progress = 0;             // the new progress value (0..100)
    bool progressChanged = false;
    bool clearAcknowledged = false;
};

// The reading's rule: 0..100 "Backup: n%" (the acknowledged flag is cleared);
// -4 "Backup: Error", progress 0; -3 "Backup: Finished", progress 100, but no
// text while the last progress was acknowledged; -2 "Backup: No data",
// progress 0; -1 (also: no search control) no text, progress 0; any other
// value the bare "Backup: ".
BackupProgressView BackupProgressFor(int value, bool acknowledged, const BackupTexts& texts);

// ---- Connection status (WM_USER+666) ----------------------------------------

struct ConnectionStatusView {
    bool up = false;
    QString text;
    bool ownerDrawn = false;  // drawn red and bold
    int state = 0;            // 1 trying, 2 connected
};

// Only bit 0 of wParam counts (0 and 16 up, 1 and 17 down). Down: by the
// manager's last login status, 12 "Trying connection :ID/PW mismatch" (red),
// 15 "Trying connection : ID is invalid", anything else "Trying connection :
// NVR unreachable" (red). Up: "Clients: 0".
ConnectionStatusView ConnectionStatusFor(WPARAM wParam, int loginStatus);

// The login status the connection line tells: the outcome of the manager's
// last login attempt that ended, read at each connection message. `shown` is
// the one told before; `loginStatus` and `control` are the manager's login
// status and control session state, read in this order. While an attempt is
// under way (connecting, logging in) the one before stands, so a refused
// login keeps its text between the manager's retries; a refusal without its
// status yet stands likewise. Up gives 0; down or lost gives the manager's
// status (-1 when the recorder gave no reply).
int LoginStatusToTell(int shown, int loginStatus, CNetworkMngr::SessionState control);

// "Serial TX=%d RX=%d" of the live control's byte counters, each times 8
// (bits), truncated; `prefix` is the language's "Serial TX".
QString SerialCountersText(const QString& prefix, double transmitted, double received);

// ---- The widget ---------------------------------------------------------------

class CViewStatusBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kId = 1875;
    static constexpr int kParts = 3;

    explicit CViewStatusBar(QWidget* parent = nullptr);

    // Right edges of the parts in pixels; -1 reaches the window's edge.
    void SetParts(const std::array<int, kParts>& rightEdges);
    std::array<int, kParts> Parts() const { return edges_; }
    // The part's rectangle in the bar's coordinates (empty for another index).
    QRect PartRect(int part) const;
    // The part under a point, -1 for none.
    int PartAt(const QPoint& point) const;

    void SetText(int part, const QString& text, bool ownerDrawn = false);
    QString Text(int part) const;
    bool IsOwnerDrawn(int part) const;

    // The height the bar takes when shown.
    int BarHeight() const;

signals:
    void PartDoubleClicked(int part);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    struct Part {
        QString text;
        bool ownerDrawn = false;
    };
    std::array<int, kParts> edges_{-1, -1, -1};
    std::array<Part, kParts> parts_;
};
