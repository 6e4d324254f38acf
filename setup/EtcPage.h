#pragma once
// CEtcPage: the "Etc" tab of the display group of manager setup. It edits how
// the client shows live video: the channel information overlaid on each video
// window and where (top or bottom), the overlay text's colour and size, the
// image of windows without a camera, decoding of visible channels only, the
// aspect ratio, de-interlacing, the display buffer and sequencing.
//
// The page edits its own copy of the client settings, replaced by the dialog
// before every run. Apply (only when the page holds changes) stores the
// controls into the copy and sends WM_COMMAND 32905 to the view, which takes
// from the copy (GetClientSettings) what the page changed since it was handed.
//
// Control ids (objectNames): group 1606 with the channel information check
// boxes 1164, 1165, 1166, 1596, 1599, their top radios 1167, 1169, 1171,
// 1597, 1600 and bottom radios 1168, 1170, 1172, 1598, 1601, the position
// heading 1607 and "include group name" 1595; group 1608 with colour button
// 1202, the swatch 1636, label 1611 and the font size 1204 (its edit 1203);
// group 1609 with the image edit 1500 and browse button 1502; group 1610 with
// 1620, 1603, label 1612 and the de-interlacing list 1627; group 1613 with
// labels 1614, 1615, slider 1604 and its label 1616; group 1617 with 1138,
// label 1618, slider 1605 and its label 1619; the hidden edit 1137.
//
// GUI thread only.

#include <QPointer>
#include <QString>
#include <array>

#include "platform/Messages.h"
#include "view/ClientSettings.h"
#include "view/SetupPages.h"
#include "widgets/PropertyPage.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QSlider;
class QSpinBox;

class CEtcPage : public PropertyPage, public IDisplayOptionsPage {
public:
    static constexpr int IDD = 210;
    static constexpr int IDC_GROUP_CHAN_INFO = 1606;
    static constexpr int IDC_GROUP_OSD = 1607;
    static constexpr int IDC_INCLUDE_GROUP_NAME = 1595;
    // Check box, top radio, bottom radio of each channel information entry.
    static constexpr std::array<std::array<int, 3>, 5> kEntryIds{{
        {1164, 1167, 1168},  // channel name
        {1165, 1169, 1170},  // server time
        {1166, 1171, 1172},  // statistics
        {1596, 1597, 1598},  // motion icon
        {1599, 1600, 1601},  // recording icon
    }};
    static constexpr int IDC_GROUP_TEXT = 1608;
    static constexpr int IDC_COLOR = 1202;
    static constexpr int IDC_SWATCH = 1636;
    static constexpr int IDC_FONT_SIZE_LABEL = 1611;
    static constexpr int IDC_FONT_SIZE_EDIT = 1203;
    static constexpr int IDC_FONT_SIZE = 1204;
    static constexpr int IDC_GROUP_IMAGE = 1609;
    static constexpr int IDC_IMAGE = 1500;
    static constexpr int IDC_IMAGE_BROWSE = 1502;
    static constexpr int IDC_GROUP_VIDEO = 1610;
    static constexpr int IDC_DECODE_VISIBLE = 1620;
    static constexpr int IDC_ASPECT = 1603;
    static constexpr int IDC_DEINTERLACING_LABEL = 1612;
    static constexpr int IDC_DEINTERLACING = 1627;
    static constexpr int IDC_GROUP_BUFFER = 1613;
    static constexpr int IDC_MIN_LATENCY = 1614;
    static constexpr int IDC_MAX_SMOOTH = 1615;
    static constexpr int IDC_BUFFER = 1604;
    static constexpr int IDC_BUFFER_LABEL = 1616;
    static constexpr int IDC_GROUP_SEQUENCING = 1617;
    static constexpr int IDC_SEQUENCING = 1138;
    static constexpr int IDC_DWELL_TEXT = 1618;
    static constexpr int IDC_DWELL = 1605;
    static constexpr int IDC_DWELL_LABEL = 1619;
    static constexpr int IDC_TREE_WIDTH = 1137;
    // The view's command on apply.
    static constexpr UINT ID_APPLY_CLIENT_SETTINGS = 32905;

    CEtcPage();
    ~CEtcPage() override;

    // IDisplayOptionsPage
    PropertyPage& Page() override { return *this; }
    void SetContext(QWidget* viewWindow, int setupRights) override;
    void SetClientSettings(const CClientSettings& settings) override { settings_ = settings; }
    const CClientSettings& GetClientSettings() const override { return settings_; }

    // Where the apply command goes (default: the view window's message window).
    void SetViewTarget(platform::MessageTarget* target) { target_ = target; }

protected:
    void OnInitDialog(QWidget& window) override;
    void OnDestroyWindow() override;
    void OnShowWindow(bool shown) override;
    bool OnApply() override;

private:
    struct Entry {
        QCheckBox* check = nullptr;
        QRadioButton* top = nullptr;
        QRadioButton* bottom = nullptr;
    };

    void BuildControls(QWidget& window);
    void LoadControls();
    void StoreControls();
    void OnEntryClicked(int entry);
    void OnChooseColour();
    void OnChooseImage();
    void OnEditText(QLineEdit* edit);
    void ShowDwell(int seconds);
    void ShowBuffer(int frames);
    platform::MessageTarget* ViewTarget() const;

    CClientSettings settings_;
    QString secondsTemplate_;
    QString framesTemplate_;
    QPointer<QWidget> viewWindow_;
    QPointer<platform::MessageTarget> target_;
    int enable_ = 0;
    QPointer<QLineEdit> balloonEdit_;

    std::array<Entry, 5> entries_{};
    QCheckBox* includeGroupName_ = nullptr;
    QWidget* swatch_ = nullptr;
    QSpinBox* fontSize_ = nullptr;
    QLineEdit* image_ = nullptr;
    QCheckBox* decodeVisible_ = nullptr;
    QCheckBox* aspect_ = nullptr;
    QComboBox* deinterlacing_ = nullptr;
    QSlider* buffer_ = nullptr;
    QLabel* bufferLabel_ = nullptr;
    QCheckBox* sequencing_ = nullptr;
    QSlider* dwell_ = nullptr;
    QLabel* dwellLabel_ = nullptr;
    QLineEdit* treeWidth_ = nullptr;
};
