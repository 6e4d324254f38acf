#pragma once
// CSearchPlaybackDlg: the "Playback" page of manager setup. It edits four
// options of the client's search and playback view: whether the playback
// time is shown, whether fast-forward playback decodes key frames only, the
// buffering time (0 to 60 seconds) and whether unregistered cameras are shown
// in the camera tree.
//
// SetContext copies the four values out of the view's client settings before
// every run. Apply (whenever the dialog applies the page) stores the controls
// and sends WM_COMMAND 32947 to the view, which reads the four values. The
// page sets no bit of the dialog's change mask.
//
// Control ids (objectNames): group 1752 with 1745 and 1746; group 1764 with
// label 1747, slider 1604, its label 1749 and the unit label 1748; group
// 1848 with 1778.
//
// GUI thread only.

#include <QPointer>

#include "platform/Messages.h"
#include "view/SetupPages.h"
#include "widgets/PropertyPage.h"

class QCheckBox;
class QLabel;
class QSlider;

class CSearchPlaybackDlg : public PropertyPage, public ISearchPlaybackPage {
public:
    static constexpr int IDD = 252;
    static constexpr int IDC_GROUP_VIDEO_INFO = 1752;
    static constexpr int IDC_SHOW_PLAYBACK_TIME = 1745;
    static constexpr int IDC_KEYFRAMES_ONLY = 1746;
    static constexpr int IDC_GROUP_STREAMING = 1764;
    static constexpr int IDC_BUFFERING_TEXT = 1747;
    static constexpr int IDC_BUFFERING = 1604;
    static constexpr int IDC_BUFFERING_LABEL = 1749;
    static constexpr int IDC_SEC = 1748;
    static constexpr int IDC_GROUP_CAMERA_TREE = 1848;
    static constexpr int IDC_SHOW_UNREGISTERED = 1778;
    // The view's command on apply.
    static constexpr UINT ID_APPLY_PLAYBACK = 32947;

    CSearchPlaybackDlg();
    ~CSearchPlaybackDlg() override;

    // ISearchPlaybackPage
    PropertyPage& Page() override { return *this; }
    void SetContext(QWidget* viewWindow, CNvrAppView* view, int enable) override;
    int GetShowPlaybackTime() const override { return showPlaybackTime_; }
    int GetDecodeOnlyKeyframes() const override { return keyframesOnly_; }
    int GetBufferingTime() const override { return bufferingTime_; }
    int GetShowUnregistered() const override { return showUnregistered_; }

    // Where the apply command goes (default: the view window's message window).
    void SetViewTarget(platform::MessageTarget* target) { target_ = target; }
    int GetEnable() const { return enable_; }

protected:
    void OnInitDialog(QWidget& window) override;
    void OnDestroyWindow() override;
    bool OnApply() override;

private:
    void OnSlider(int position);
    platform::MessageTarget* ViewTarget() const;

    QPointer<QWidget> viewWindow_;
    QPointer<platform::MessageTarget> target_;
    int enable_ = 0;
    int showPlaybackTime_ = 1;
    int keyframesOnly_ = 0;
    int showUnregistered_ = 0;
    int bufferingTime_ = 0;

    QCheckBox* showPlaybackTimeBox_ = nullptr;
    QCheckBox* keyframesOnlyBox_ = nullptr;
    QCheckBox* showUnregisteredBox_ = nullptr;
    QSlider* buffering_ = nullptr;
    QLabel* bufferingLabel_ = nullptr;
};
