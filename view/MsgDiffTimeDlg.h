#pragma once
// CMsgDiffTimeDlg: the notice that the recorder's clock differs from the PC's
// by more than ten minutes, with a check box to hide it from now on.

#include <QDialog>

class QCheckBox;
class QLabel;
class QPushButton;

class CMsgDiffTimeDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int IDD = 265;
    static constexpr int kText = 1869;
    static constexpr int kHideCheck = 1778;

    explicit CMsgDiffTimeDlg(QWidget* parent = nullptr);

    // The check box's state as the dialog ended (or now, while it runs).
    bool HideLater() const { return hideLater_; }

private:
    QLabel* text_;
    QCheckBox* hide_;
    QPushButton* ok_;
    bool hideLater_ = false;
};
