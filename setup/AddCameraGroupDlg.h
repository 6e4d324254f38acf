#pragma once
// CAddCameraGroupDlg: the "Add group" / "Edit group" dialog of the audio page.
// One camera group for file play: its name and the ordered cameras in it,
// chosen from the setup dialog's camera list between the available list and
// the in-group list (">" one, ">>" all, "<" one, "<<" all). The dialog works
// on its own record; the opener copies it back after OK. A group without
// cameras is accepted; an empty name (or one of blanks only) is told by a
// balloon of its own while typed and refused by OK with a message. Keys of cameras the
// list no longer has show no row and leave the group on OK.
//
// Control ids (objectNames): name label 1913, name edit 1898, list labels
// 1917 and 1918, lists 1896 (available) and 1914 (in the group), buttons
// 1004 ">", 1887 ">>", 1888 "<", 1889 "<<", OK 1, Cancel 2.
//
// GUI thread only.

#include <QDialog>
#include <optional>

#include "common/AudioStores.h"
#include "common/CameraList.h"

class QLineEdit;
class QPushButton;
class QTreeWidget;

class CAddCameraGroupDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int IDD = 282;
    static constexpr int IDC_NAME_LABEL = 1913;
    static constexpr int IDC_NAME = 1898;
    static constexpr int IDC_AVAILABLE_LABEL = 1917;
    static constexpr int IDC_GROUPED_LABEL = 1918;
    static constexpr int IDC_AVAILABLE = 1896;
    static constexpr int IDC_GROUPED = 1914;
    static constexpr int IDC_ADD = 1004;
    static constexpr int IDC_ADD_ALL = 1887;
    static constexpr int IDC_REMOVE = 1888;
    static constexpr int IDC_REMOVE_ALL = 1889;

    // With a group the dialog edits that copy; without one it makes a new
    // group with a new id (add mode). The camera list is not owned and may be
    // null (no cameras).
    CAddCameraGroupDlg(const CameraList* cameras, std::optional<CameraGroup> group, QWidget* parent = nullptr);

    // Add mode: a non-empty text (cut to the name's length) becomes the name.
    void SetDefaultName(const QString& name);
    // Runs modally over the owner (the active window when none): IDOK or IDCANCEL.
    int DoModal(QWidget* owner);

    bool IsAddMode() const { return addMode_; }
    // The record as the dialog holds it (after IDOK: as the operator left it).
    const CameraGroup& Group() const { return group_; }

    void accept() override;

private:
    void OnInitDialog();
    void FillLists();
    void UpdateMoveButtons(QTreeWidget* focused);
    void OnNameChanged();
    void OnNameEditingFinished();
    void AfterButton();
    bool eventFilter(QObject* watched, QEvent* event) override;

    const CameraList* cameras_;
    CameraGroup group_;
    bool addMode_;
    QLineEdit* name_ = nullptr;
    QTreeWidget* available_ = nullptr;
    QTreeWidget* grouped_ = nullptr;
    QPushButton* add_ = nullptr;
    QPushButton* addAll_ = nullptr;
    QPushButton* remove_ = nullptr;
    QPushButton* removeAll_ = nullptr;
    QPushButton* ok_ = nullptr;
    QPushButton* cancel_ = nullptr;
};
