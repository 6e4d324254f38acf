#pragma once
// The MPEG-TS streaming dialogs opened from the network page.
//
// CConfigMPEGTS ("Configure streaming channel"): the destination list of a
// store (its own copy, owned by the caller) with Add, Edit and Delete, and a
// grid of the dialog's own copy of the cameras: which stream each camera
// sends, with or without audio, to which destination. A destination is
// offered to one camera at a time. On OK the caller takes the store and the
// cameras' streaming choices back (CopyStreamingTo).
//
// CEditMPEGTSReceiverDlg: one destination's name, address and port; a new
// destination is named "address:port" until the operator types a name.
//
// Controls by id (objectName): see the Id enums. GUI thread only.

#include <QDialog>

#include "common/CameraList.h"
#include "setup/MpegTsReceiverStore.h"
#include "widgets/GridCtrl.h"

class QLineEdit;
class QPushButton;
class QTreeWidget;

class CConfigMPEGTS : public QDialog, public CGridCtrl::CListener, public CCameraListHolder<CCameraInfo> {
    Q_OBJECT
public:
    static constexpr int IDD = 260;
    enum Id { kList = 1521, kGrid = 1827, kAdd = 1004, kModify = 1819, kDelete = 1113, kGroup = 1995 };
    enum Column { kName = 0, kGroupName, kStream, kAudio, kDestination };

    // The store is the caller's copy and outlives the dialog.
    explicit CConfigMPEGTS(CMPEGTSStreamReceiverStore& store, QWidget* parent = nullptr);
    ~CConfigMPEGTS() override;

    // The cameras' stream, audio and destination choices into the non-empty
    // entries of `cameras`, in order (the list the dialog was filled from).
    void CopyStreamingTo(CameraList& cameras) const;

    CGridCtrl* Grid() const { return grid_; }
    QTreeWidget* DestinationList() const { return list_; }

    // The handlers.
    void OnAdd();
    void OnModify();
    void OnDelete();
    void UpdateButtons();

    // CGridCtrl::CListener
    void OnModified(int id, int column, VARIANT value) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void Initialize();
    void FillCameraGrid();
    void FillDestinationList();
    void FillDestinationChoices(int row);
    CCameraInfo* CameraOfRow(int row) const;
    int SelectedIndex() const;

    CMPEGTSStreamReceiverStore& store_;
    QString noneText_;
    bool initialized_ = false;
    CGridCtrl* grid_ = nullptr;
    QTreeWidget* list_ = nullptr;
    QPushButton* modify_ = nullptr;
    QPushButton* delete_ = nullptr;
};

class CEditMPEGTSReceiverDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int IDD = 305;
    enum Id { kName = 1018, kAddress = 1021, kPort = 1023 };

    explicit CEditMPEGTSReceiverDlg(QWidget* parent = nullptr);

    // The destination to edit (before the run); a new one has id 0.
    void SetReceiver(const CMPEGTSStreamReceiver& receiver);
    // The destination after OK; a new one gets its id here, never 0 and never
    // one of `listed` (may be null).
    CMPEGTSStreamReceiver GetReceiver(const CMPEGTSStreamReceiverStore* listed = nullptr);
    bool IsAutomaticName() const { return automaticName_; }

    void accept() override;

private:
    void OnNameChanged();
    void OnAddressOrPortChanged();

    CMPEGTSStreamReceiver receiver_;
    bool automaticName_ = true;
    bool filling_ = false;
    QLineEdit* name_ = nullptr;
    QLineEdit* address_ = nullptr;
    QLineEdit* port_ = nullptr;
};
