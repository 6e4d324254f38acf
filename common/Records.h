#pragma once
// The small records beside the camera record: camera groups, relays (video
// servers through which cameras are reached) and the screen-mode entries of
// the automatic encoding control.

#include <QString>
#include <QStringView>
#include <memory>
#include <vector>

// A named camera group; a camera's group text refers to it.
class CGroupInfo {
public:
    static constexpr int kNameWidth = 256;

    explicit CGroupInfo(QStringView name);
    // A copy of another group's name; null gives an empty name.
    explicit CGroupInfo(const CGroupInfo* other);
    virtual ~CGroupInfo() = default;

    const QString& GetName() const { return name_; }

private:
    QString name_;
};

// A relay; cameras refer to it through their relay name.
class CRelayInfo {
public:
    static constexpr int kTextWidth = 255;

    explicit CRelayInfo(QStringView name);  // the other texts empty
    // A copy of all five texts; null gives empty texts.
    explicit CRelayInfo(const CRelayInfo* other);
    virtual ~CRelayInfo() = default;

    // An empty text keeps the old value.
    void SetAddress(QStringView address);
    void SetPort(QStringView port);
    void SetLogin(QStringView login);
    void SetPassword(QStringView password);

    const QString& GetName() const { return name_; }
    const QString& GetAddress() const { return address_; }
    const QString& GetPort() const { return port_; }
    const QString& GetLogin() const { return login_; }
    const QString& GetPassword() const { return password_; }

private:
    QString name_;
    QString address_;
    QString port_;
    QString login_;
    QString password_;
};

// The camera page's lists of groups and relays, in list order.
using GroupList = std::vector<std::unique_ptr<CGroupInfo>>;
using RelayList = std::vector<std::unique_ptr<CRelayInfo>>;

// One screen mode of the automatic encoding control: the stream settings the
// recorders are asked to use while the live view shows that layout.
class CModeInfo {
public:
    CModeInfo(int modeId, int enabled, int preference, int resolution, double frameRate, int quality, int bitrate,
              int iframe, int stream);
    CModeInfo(const CModeInfo&) = default;
    CModeInfo& operator=(const CModeInfo&) = default;
    virtual ~CModeInfo() = default;

    friend bool operator==(const CModeInfo&, const CModeInfo&) = default;

    int modeId;        // 0..10, the entry's position in the list
    int enabled;       // 0 off, 1 on, 2 I-frame, 3 restricted
    double frameRate;
    int bitrate;
    int iframe;
    int preference;
    int quality;
    int resolution;
    int stream;
};

using ModeList = std::vector<std::unique_ptr<CModeInfo>>;
inline constexpr int kScreenModeCount = 11;

// The eleven entries the central view starts with, ids 0..10.
ModeList DefaultModeList();
