#pragma once
// The small modal editors of one action's parameters (and of one event's
// state), opened from the links of the event handler edit dialog's summary:
//
//   COnOffDlg        (dialog 228)  On/Off (hidden for dwell-only actions), dwell time
//   CDropdownDlg     (dialog 229)  a value from a list, On/Off (kind 6), dwell time
//   CTextDlg         (dialog 246)  the e-mail content text
//   CSoundEffectDlg  (dialog 230)  the wave file and its repeat count
//
// Their base, CActionParamEditor, adds the cameras the action is carried out
// on: "On my camera" (1780) and, by the action's neighbour mode, a grid of the
// other cameras (mode 1 a check each, mode 2 also a value each, picked in list
// box 1782). With mode 0 the editor takes its compact layout.
//
// The opener sets the public inputs, runs DoModal, and on OK (1) reads the
// same members back; Cancel (2) changes nothing. Controls are named by their
// ids (objectName). GUI thread only.

#include <QDialog>
#include <QString>
#include <vector>

#include "common/CameraList.h"
#include "common/EventHandlerRecord.h"
#include "events/ActionParamRules.h"
#include "widgets/GridCtrl.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;

class CActionParamEditor : public QDialog, public CGridCtrl::CListener {
    Q_OBJECT
public:
    // Control ids shared by the editors.
    static constexpr int IDC_LABEL = 1534;
    static constexpr int IDC_ON = 1077;
    static constexpr int IDC_OFF = 1078;
    static constexpr int IDC_DWELL_LABEL = 1542;
    static constexpr int IDC_DWELL = 1673;
    static constexpr int IDC_MY_CAMERA = 1780;
    static constexpr int IDC_NEIGHBORS_LABEL = 1781;
    static constexpr int IDC_NEIGHBOR_VALUES = 1782;
    static constexpr int IDC_VALUE_LABEL = 1783;
    // The grid takes the place (and the id) of placeholder 1521.
    static constexpr int IDC_GRID = 1521;
    // Grid columns.
    static constexpr int kSelectColumn = 0;
    static constexpr int kCameraColumn = 1;
    static constexpr int kValueColumn = 2;

    // ---- Inputs, and outputs on OK ----
    QString title = QStringLiteral("Settings");
    QString label = QStringLiteral("Value");
    int neighbor_mode = kNeighborsCheck;
    std::int32_t handle_my_cam = 1;
    const CCameraInfo* my_camera = nullptr;  // null for the client
    const CameraList* cameras = nullptr;     // the cameras to offer
    std::vector<NeighborCamera> neighbors;
    // Mode 2: every other camera's value list by key, and the value label.
    actionparam::ValueLists value_lists;
    QString value_label;

    // Builds the controls from the inputs and runs modally over owner: 1 OK, 2 Cancel.
    int DoModal(QWidget* owner);

    // The camera key of each grid row, in row order (after DoModal built them).
    const std::vector<std::uint32_t>& RowKeys() const { return rowKeys_; }
    CGridCtrl* Grid() const { return grid_; }

    void accept() override;

    // CGridCtrl::CListener
    void OnBeforeEdit(int id, int row) override;

protected:
    explicit CActionParamEditor(int dialogId, QWidget* parent);

    // The editor's own controls, at the places of the layout with the grid.
    // Returns the bottom of the area they take.
    virtual int CreateEditorControls() = 0;
    // The compact layout's size and control positions (neighbour mode 0).
    virtual void ApplyCompactLayout() = 0;
    // Reads the editor's values on OK.
    virtual void ReadEditorValues() = 0;
    // After the grid is built (mode 1 with a value label moves the value controls).
    virtual void AfterGridBuilt() {}

    // Moves a control (by id) to a client position, keeping its size.
    void MoveControl(int id, int x, int y);
    // Resizes the dialog to the compact size and puts OK and Cancel in place.
    void SetCompactSize(int width, int height);
    QWidget* Control(int id) const;

    QLabel* label_ = nullptr;  // 1534
    QLabel* valueLabel_ = nullptr;  // 1783

private:
    void InitDialog();
    void BuildGrid(const QRect& place);
    void OnNeighborValuePicked();

    bool initialised_ = false;
    QCheckBox* myCamera_ = nullptr;
    QLabel* neighborsLabel_ = nullptr;
    QListWidget* neighborValues_ = nullptr;
    QPushButton* ok_ = nullptr;
    QPushButton* cancel_ = nullptr;
    CGridCtrl* grid_ = nullptr;
    std::vector<std::uint32_t> rowKeys_;
    int editRow_ = -1;
};

// Shared by the On/Off and list editors: the On/Off radios and the dwell list.
class CDwellEditor : public CActionParamEditor {
    Q_OBJECT
public:
    std::int32_t on = 1;
    std::int32_t has_duration = 0;
    std::int32_t timeout = 0;

protected:
    using CActionParamEditor::CActionParamEditor;
    // Creates 1077, 1078, 1542 and 1673 at their places with the grid.
    void CreateOnOffAndDwell(int radioX, int radioY, int radioDx, int radioDy, int dwellX, int dwellY);
    void ShowOnOff(bool show);
    void ReadOnOffAndDwell();

    QRadioButton* on_ = nullptr;
    QRadioButton* off_ = nullptr;
    QComboBox* dwell_ = nullptr;
};

class COnOffDlg : public CDwellEditor {
    Q_OBJECT
public:
    static constexpr int IDD = 228;
    std::int32_t hide_on_off = 0;  // dwell-time-only actions

    explicit COnOffDlg(QWidget* parent = nullptr);

protected:
    int CreateEditorControls() override;
    void ApplyCompactLayout() override;
    void ReadEditorValues() override;
};

class CDropdownDlg : public CDwellEditor {
    Q_OBJECT
public:
    static constexpr int IDD = 229;
    static constexpr int IDC_VALUES = 1535;

    std::vector<QString> values;
    int index = 0;
    QString chosen_text;
    std::int32_t show_on_off = 0;

    explicit CDropdownDlg(QWidget* parent = nullptr);

protected:
    int CreateEditorControls() override;
    void ApplyCompactLayout() override;
    void ReadEditorValues() override;
    void AfterGridBuilt() override;

private:
    void OnValueChosen(int position);
    QComboBox* values_ = nullptr;
};

class CTextDlg : public CActionParamEditor {
    Q_OBJECT
public:
    static constexpr int IDD = 246;
    static constexpr int IDC_TEXT_LABEL = 1704;
    static constexpr int IDC_TEXT = 1526;

    QString text;  // "\r\n" line breaks

    explicit CTextDlg(QWidget* parent = nullptr);

protected:
    int CreateEditorControls() override;
    void ApplyCompactLayout() override;
    void ReadEditorValues() override;

private:
    QPlainTextEdit* edit_ = nullptr;
};

class CSoundEffectDlg : public CActionParamEditor {
    Q_OBJECT
public:
    static constexpr int IDD = 230;
    static constexpr int IDC_FILE = 1526;
    static constexpr int IDC_BROWSE = 1541;
    static constexpr int IDC_FILE_LABEL = 1538;
    static constexpr int IDC_REPEAT_LABEL = 1539;
    static constexpr int IDC_REPEAT = 1537;
    static constexpr int IDC_TIMES = 1540;

    QString file;
    std::int32_t repeat = 1;
    std::int32_t has_duration = 0;

    explicit CSoundEffectDlg(QWidget* parent = nullptr);

protected:
    int CreateEditorControls() override;
    void ApplyCompactLayout() override;
    void ReadEditorValues() override;

private:
    void OnBrowse();
    QLineEdit* file_ = nullptr;
    QSpinBox* repeat_ = nullptr;
};
