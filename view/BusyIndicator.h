#pragma once
// CBusyIndicator: the small window that shows, modal over the application,
// while the view waits for the recorder to take a setting. It asks nothing
// and cannot be closed by the user: its owner closes it when the wait ends.

#include <QDialog>

class QLabel;

class CBusyIndicator : public QDialog {
    Q_OBJECT
public:
    static constexpr const char* kObjectName = "busyIndicator";

    CBusyIndicator(QWidget* owner, const QString& caption, const QString& text);
    QString Text() const;

    // Escape and the window's close button do nothing.
    void reject() override {}

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QLabel* label_ = nullptr;
};
