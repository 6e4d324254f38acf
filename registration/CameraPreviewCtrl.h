#pragma once
// The live preview of one camera in the add/modify camera dialog. It hosts
// the camera live control ("lumo.dll", libLumo... see LumoLiveControl.h) in
// its owner's placeholder, connects it to the address the owner gives,
// follows the control's channel events and, while no picture shows, draws a
// status text ("Connecting...", "Camera unreachable" ...) over the preview
// area. It tells its owner when the connection comes up or goes down.
//
// The preview is a sibling of the placeholder (a child of the same parent):
// with the overlay shown the preview covers the area and the placeholder
// with the live picture is hidden; without it the placeholder shows.
//
// Channel events may come on any thread of the control: they are copied and
// queued to the GUI thread before anything changes; a preview that is gone
// drops them. Everything else runs on the GUI thread.

#include <QImage>
#include <QString>
#include <QWidget>
#include <map>
#include <memory>

#include "platform/Com.h"
#include "platform/controls/ControlHost.h"
#include "platform/controls/LumoLiveControl.h"
#include "registration/PreviewChannelRules.h"

class CCameraPreviewCtrl : public QWidget {
    Q_OBJECT
public:
    static constexpr int IDD = 310;
    static constexpr const char* kLibraryName = "lumo.dll";

    // placeholderId: the parent's placeholder widget (objectName = the id).
    explicit CCameraPreviewCtrl(int placeholderId);
    ~CCameraPreviewCtrl() override;

    // The owner fills the texts (PreviewText) before the window is created.
    std::map<int, QString>& StatusTexts() { return statusTexts_; }
    // Where the control's library is taken from: the program folder unless
    // set (an absolute folder).
    void SetLibraryFolder(const QString& folder) { libraryFolder_ = folder; }

    // Creates the window as a child of parent (beside the placeholder): the
    // live control is created and attached (a box tells why it could not
    // be), then "Disconnected" shows.
    void Create(QWidget* parent);
    // Creates, attaches and sets up the live control once. 0, or the failing
    // code after the box.
    HRESULT CreateLiveControl();

    // Opens a channel to the camera (with a relay "address:port" when
    // useRelay). 0 when the connection is under way (its outcome follows as
    // WM_PREVIEW_CONNECTED or WM_PREVIEW_DISCONNECTED); the failing code
    // otherwise. E_FAIL, and nothing changes, unless disconnected.
    HRESULT Connect(const QString& address, const QString& login, const QString& password, bool useRelay,
                    const QString& relayAddress, const QString& relayPort, const QString& relayLogin,
                    const QString& relayPassword);
    // Closes the channel; quiet: the status text stays. 0, or E_FAIL without
    // a channel. State and channel id follow the control's event.
    HRESULT Disconnect(bool quiet);
    int GetState() const { return state_; }

    // Where the preview sits in its parent's coordinates.
    void SetPreviewRect(int left, int top, int right, int bottom);
    // Moves preview and placeholder to the rectangle and shows the overlay
    // as it was; the flag is only recorded.
    void SetLayout(int flag);

    // Shows the general error with a code over the preview (for a failure of
    // the owner's before any channel is asked).
    void ShowFailure(long code);

    // What the preview shows now.
    const QString& CurrentStatusText() const { return statusText_; }
    bool OverlayShown() const { return overlayShown_; }
    LONG ChannelId() const { return channelId_; }
    int LayoutFlag() const { return layoutFlag_; }
    const QImage& StatusPicture() const { return statusPicture_; }
    // The live control; empty until created.
    const platform::ControlHost<ILumoLiveControl>& LiveControl() const { return live_; }

signals:
    // The preview's notices (WM_PREVIEW_CONNECTED, WM_PREVIEW_DISCONNECTED),
    // always delivered later from the event loop, as posted messages are.
    void Notify(UINT message, WPARAM wParam);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    class Sink;

    void OnInitDialog();
    void OnLumoChannelNotify(LONG channelId, LONG newState, LONG reason);
    void OnDestroy();
    void Post(UINT message, WPARAM wParam);
    void ShowOverlay(bool visible);
    void Place();
    void SetStatusText(const QString& text);
    void SetStatusForReason(LONG reason);
    QWidget* Placeholder() const;
    int Box(const char* caption);

    std::map<int, QString> statusTexts_;
    const int placeholderId_;
    platform::ControlHost<ILumoLiveControl> live_;
    platform::ComPtr<ILumoChannelObject> channelObject_;
    platform::ComPtr<IUnknown> secondObject_;
    Sink* sink_ = nullptr;  // counted: the control may still hold it for a moment
    LONG channelId_ = 0;
    int state_ = PreviewState::Disconnected;
    QColor textColour_{255, 255, 255};
    QColor backgroundColour_{0, 0, 0};
    QImage statusPicture_;
    bool overlayShown_ = false;
    QString statusText_;
    QRect previewRect_;
    int layoutFlag_ = 0;
    bool created_ = false;
    QString libraryFolder_;
    // The origin buffer the control is given by reference after each connect.
    char origin_[LumoProperty::kOriginBufferSize] = {};
};
