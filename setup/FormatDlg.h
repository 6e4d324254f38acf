#pragma once
// CFormatDlg ("Format disk"): formats one disk of the recorder. Start asks
// once more, sends the format command with the disk's name and then asks for
// the format's status every half second on a worker until the recorder
// reports the end; a bar moves while it waits. Close ends the dialog at once:
// the recorder's format goes on, the worker stops at its next check.
//
// The worker runs under the view's thread owner, so that it is joined before
// the network manager goes; its results come back queued to the dialog.

#include <QDialog>
#include <QTimer>
#include <functional>
#include <memory>

#include "platform/WinTypes.h"
#include "view/ViewState.h"

class CNetworkMngr;
class QProgressBar;
class QPushButton;
class ViewThreads;

class CFormatDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int IDD = 264;
    static constexpr int kText = 1752;
    static constexpr int kProgress = 1753;
    static constexpr int kPollMs = 500;
    static constexpr int kTimerMs = 1000;
    static constexpr int kFormatTimeoutS = 60;

    // What the worker asks of the recorder (tests give their own).
    struct Link {
        std::function<HRESULT(const QByteArray& payload)> sendFormat;  // 2676
        std::function<HRESULT()> queryStatus;                          // 2680: -1 running, 0 done
        std::function<void()> dropSessions;
    };
    static Link ManagerLink(CNetworkMngr* manager);

    // recorder: how the confirmation names the recorder.
    CFormatDlg(const StorageDiskInfo& disk, const QString& recorder, Link link, ViewThreads* threads,
               QWidget* parent = nullptr);
    ~CFormatDlg() override;

    bool IsFormatting() const { return formatting_; }

protected:
    void reject() override;

private:
    struct Shared;

    void OnStart();
    void OnTimer();
    void Finish(int status);  // GUI: the worker's end
    void OnSendFailed();

    StorageDiskInfo disk_;
    QString recorder_;
    Link link_;
    ViewThreads* threads_;
    std::shared_ptr<Shared> shared_;
    std::string worker_;
    bool formatting_ = false;
    QPushButton* start_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QTimer timer_;
};
