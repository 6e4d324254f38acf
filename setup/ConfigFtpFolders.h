#pragma once
// CConfigFtpFolders ("Configure folders"): each camera's folder for the data
// it uploads from its own storage, edited in a grid on the dialog's own deep
// copy of the cameras. Typing goes into the copy at once; OK checks every
// folder (empty, or absolute, at most 254 characters, no control characters,
// kept in its clean form) and stays open on one it cannot keep.

#include <QDialog>
#include <map>

#include "common/CameraList.h"
#include "widgets/GridCtrl.h"

class QPushButton;

class CConfigFtpFolders : public QDialog, public CGridCtrl::CListener, public CCameraListHolder<CCameraInfo> {
    Q_OBJECT
public:
    static constexpr int IDD = 259;
    static constexpr int kBrowse = 1819;
    static constexpr int kGrid = 9342;

    explicit CConfigFtpFolders(QWidget* parent = nullptr);

    // The folders of the dialog's cameras into the non-empty entries of
    // `cameras`, in order (the list the dialog was filled from).
    void CopyFoldersTo(CameraList& cameras) const;

    CGridCtrl* Grid() const { return grid_; }
    void OnBrowse();

    // CGridCtrl::CListener
    void OnCurrentRowChanged(int id, int row) override;
    void OnModified(int id, int column, VARIANT value) override;

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    void FillGrid();
    CCameraInfo* CameraOfRow(int row) const;

    // What was typed for a camera (by list index): the record holds at most
    // 254 characters, so a longer text is checked as typed.
    std::map<std::size_t, QString> typed_;
    bool filled_ = false;
    CGridCtrl* grid_ = nullptr;
    QPushButton* browse_ = nullptr;
};
