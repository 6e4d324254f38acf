#pragma once
// CAdvancedDlg ("Advanced settings"): the recording file size and the file
// generation interval that the storage page writes into every disk record,
// with a recommended size computed from the total bitrate and the interval.

#include <QDialog>

class QCheckBox;
class QLineEdit;

class CAdvancedDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int IDD = 213;
    enum Id {
        kBitratePerChannel = 1148,
        kChannels = 1149,
        kTotalBitrate = 1150,
        kInterval = 1151,
        kRecommended = 1152,
        kFileSize = 1153,
        kManual = 1154,
        kAutomatic = 1155,
    };

    explicit CAdvancedDlg(QWidget* parent = nullptr);

    // Set before the dialog runs.
    int bitratePerChannel = 1000;  // kbps
    int channels = 50;
    int fileSize = 10240;  // MB
    int interval = 60;     // minutes

    // Fills the controls (the dialog's initialisation; run by the first show).
    void InitDialog();

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    std::int64_t Read(QLineEdit* edit) const;
    void UpdateRecommendedFileSize(std::int64_t total, std::int64_t minutes);
    void OnChannelBitrateChanged();
    void OnTotalBitrateChanged();
    void OnIntervalChanged();
    void OnManualSetting();
    void OnAutomaticAdjustment();

    bool initialised_ = false;
    QLineEdit* perChannel_ = nullptr;
    QLineEdit* channelsEdit_ = nullptr;
    QLineEdit* total_ = nullptr;
    QLineEdit* intervalEdit_ = nullptr;
    QLineEdit* recommended_ = nullptr;
    QLineEdit* fileSizeEdit_ = nullptr;
    QCheckBox* manual_ = nullptr;
    QCheckBox* automatic_ = nullptr;
};
