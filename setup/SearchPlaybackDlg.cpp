/*
 * Holds four option values in members and mirrors them in controls while the window exists.
 * SetContext fills the members, OnInitDialog builds the controls and loads them from the members,
 * and OnApply copies the controls back before it sends the view its command. Since the controls
 * are loaded only in OnInitDialog, SetContext has to run before the window is made. The getters
 * read the members, so they show an edit only after OnApply.
 */
#include "setup/SearchPlaybackDlg.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>
#include <mutex>

#include "common/Language.h"
#include "common/ui/DlgItems.h"
#include "common/ui/InputCheck.h"
#include "common/ui/LanguageUi.h"
#include "setup/DisplayOptionsRules.h"
#include "view/NvrAppView.h"
#include "view/ViewWindow.h"

Q_LOGGING_CATEGORY(lcSearchPlayback, "wardwell.setup.playback")

namespace {

constexpr auto kSearchPlaybackDlgSection = u"SEARCH_SETTINGS";

using dlgitem::Named;

}  // namespace

CSearchPlaybackDlg::CSearchPlaybackDlg() : PropertyPage(IDD)
{
    SetTitle(LangText(u"EVENT_SEARCH_DIALOG", u"btn_search", QStringLiteral("Playback")));
}

// Done here and not left to the base destructor, where virtual calls would no longer reach this
// class's overrides.
CSearchPlaybackDlg::~CSearchPlaybackDlg() { DestroyWindow(); }

void CSearchPlaybackDlg::SetContext(QWidget* viewWindow, CNvrAppView* view, int enable)
{
    viewWindow_ = viewWindow;
    enable_ = enable;
    // Without a view the four values stay as they were: the defaults or those of the last run.
    if (!view)
        return;
    ViewState& state = view->State();
    // One lock covers all four reads, so that they come from the same state of the settings.
    std::lock_guard lock(state.settingsLock);
    const CClientSettings& s = state.settings;
    showPlaybackTime_ = s.m_bShowPlaybackTime;
    keyframesOnly_ = s.m_bDecodeOnlyKeyframes;
    showUnregistered_ = s.m_bShowUnregistered;
    bufferingTime_ = s.m_nBufferingTime;
}

platform::MessageTarget* CSearchPlaybackDlg::ViewTarget() const
{
    // Both pointers are QPointers: a target that was destroyed reads as null, and the view
    // window's target is used instead.
    if (target_)
        return target_;
    return ViewMessageTarget(viewWindow_.data());
}

void CSearchPlaybackDlg::OnInitDialog(QWidget& window)
{
    auto* layout = new QVBoxLayout(&window);

    auto* info = Named(new QGroupBox(QStringLiteral("Video information"), &window), IDC_GROUP_VIDEO_INFO);
    auto* infoLayout = new QVBoxLayout(info);
    showPlaybackTimeBox_ =
        Named(new QCheckBox(QStringLiteral("Display playback time (Alt+F1)"), info), IDC_SHOW_PLAYBACK_TIME);
    keyframesOnlyBox_ = Named(new QCheckBox(QStringLiteral("Decode only key frames in FF playback (1x1 mode)"), info),
                              IDC_KEYFRAMES_ONLY);
    infoLayout->addWidget(showPlaybackTimeBox_);
    infoLayout->addWidget(keyframesOnlyBox_);
    layout->addWidget(info);

    auto* streaming = Named(new QGroupBox(QStringLiteral("Connection and streaming"), &window), IDC_GROUP_STREAMING);
    auto* streamingRow = new QHBoxLayout(streaming);
    buffering_ = Named(new QSlider(Qt::Horizontal, streaming), IDC_BUFFERING);
    // Set before the value, because a slider clamps its value to the range it has at that moment.
    buffering_->setRange(displayopts::kBufferingMin, displayopts::kBufferingMax);
    bufferingLabel_ = Named(new QLabel(streaming), IDC_BUFFERING_LABEL);
    bufferingLabel_->setMinimumWidth(24);
    bufferingLabel_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    streamingRow->addWidget(Named(new QLabel(QStringLiteral("Buffering time"), streaming), IDC_BUFFERING_TEXT));
    streamingRow->addWidget(buffering_, 1);
    streamingRow->addWidget(bufferingLabel_);
    streamingRow->addWidget(Named(new QLabel(QStringLiteral("sec"), streaming), IDC_SEC));
    layout->addWidget(streaming);

    auto* tree = Named(new QGroupBox(QStringLiteral("Camera tree"), &window), IDC_GROUP_CAMERA_TREE);
    auto* treeLayout = new QVBoxLayout(tree);
    showUnregisteredBox_ =
        Named(new QCheckBox(QStringLiteral("Show unregistered cameras"), tree), IDC_SHOW_UNREGISTERED);
    treeLayout->addWidget(showUnregisteredBox_);
    layout->addWidget(tree);
    layout->addStretch(1);

    showPlaybackTimeBox_->setChecked(showPlaybackTime_ != 0);
    keyframesOnlyBox_->setChecked(keyframesOnly_ != 0);
    showUnregisteredBox_->setChecked(showUnregistered_ != 0);
    {
        const QSignalBlocker block(buffering_);
        // A stored value outside the range is clamped: with 0 to 60, a stored 75 shows as 60, and
        // the next apply keeps 60.
        buffering_->setValue(bufferingTime_);
    }
    // As the slider's own handler does: the label, and the page's own mark
    // (the dialog is not told while the window is being made).
    OnSlider(buffering_->value());

    // clicked is not emitted by setChecked, so loading the boxes marks nothing. With the window as
    // context, the connections end when it is destroyed.
    for (QCheckBox* box : {showPlaybackTimeBox_, keyframesOnlyBox_, showUnregisteredBox_})
        QObject::connect(box, &QCheckBox::clicked, &window, [this] { SetModified(true); });
    // valueChanged also reports changes made by code, so it is connected only after the initial
    // value is in place.
    QObject::connect(buffering_, &QSlider::valueChanged, &window, [this](int position) { OnSlider(position); });

    const std::pair<int, const char16_t*> texts[] = {
        {IDC_GROUP_VIDEO_INFO, u"video_information"}, {IDC_SHOW_PLAYBACK_TIME, u"show_playbacktime"},
        {IDC_KEYFRAMES_ONLY, u"keyframes_only"},      {IDC_BUFFERING_TEXT, u"buffering_time"},
        {IDC_SEC, u"sec"},                            {IDC_GROUP_CAMERA_TREE, u"camera_tree"},
        {IDC_SHOW_UNREGISTERED, u"show_unregistered_cameras"},
    };
    // Runs after all controls have their ids, by which the texts are assigned.
    for (const auto& [id, key] : texts)
        SetDlgItemLangText(&window, id, kSearchPlaybackDlgSection, key, QString());
    SetDefaultGuiFont(&window);
    EnableChildWindows(&window, enable_ != 0);
}

void CSearchPlaybackDlg::OnSlider(int position)
{
    if (bufferingLabel_)
        bufferingLabel_->setText(QString::number(position));
    SetModified(true);
}

void CSearchPlaybackDlg::OnDestroyWindow()
{
    // The controls are the window's children and are destroyed with it. The values stay in the
    // members, so the getters work without a window.
    showPlaybackTimeBox_ = nullptr;
    keyframesOnlyBox_ = nullptr;
    showUnregisteredBox_ = nullptr;
    buffering_ = nullptr;
    bufferingLabel_ = nullptr;
}

bool CSearchPlaybackDlg::OnApply()
{
    // A page without a window has nothing to copy; the view is still sent the command, with the
    // members as they stand.
    if (HasWindow()) {
        bufferingTime_ = buffering_->value();
        showPlaybackTime_ = showPlaybackTimeBox_->isChecked() ? 1 : 0;
        keyframesOnly_ = keyframesOnlyBox_->isChecked() ? 1 : 0;
        showUnregistered_ = showUnregisteredBox_->isChecked() ? 1 : 0;
    }
    // Sent after the copy, so that a view reading the getters while it handles the command gets
    // the new values. Only a missing answer counts as failure; the number answered is not looked
    // at.
    const std::optional<LRESULT> answer = platform::SendMessage(ViewTarget(), WM_COMMAND, ID_APPLY_PLAYBACK, 0);
    if (!answer) {
        qCWarning(lcSearchPlayback) << "The view could not be told of the playback options";
        // The page stays marked as modified, and the members already hold the new values.
        return false;
    }
    SetModified(false);
    return true;
}
