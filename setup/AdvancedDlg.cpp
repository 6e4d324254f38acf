/*
 * Computes a recommended recording file size from a total bitrate and an interval, and lets the
 * operator set the size and interval to use. The opener sets the public members first; the first
 * show copies them into the edits, whose change signals then keep the total, the recommendation
 * and the interval in step. Those signals also come when code sets a text, so one handler can set
 * off another; initialised_ holds them back until the filling begins. Closing with OK copies the
 * interval and the file size into the members.
 */
#include "setup/AdvancedDlg.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <limits>

#include "common/ui/DialogUnits.h"
#include "common/ui/LanguageUi.h"
#include "setup/StorageRules.h"

namespace {

constexpr int kRecommendedMinutesAutomatic = 10;
constexpr int kAutomaticInterval = 60;
constexpr int kMaxRead = 127;

// Limits a 64-bit number to the int range of the members instead of letting the cast change it:
// 3000000000 becomes 2147483647.
int ClampToInt(std::int64_t v)
{
    return static_cast<int>(std::clamp<std::int64_t>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

}  // namespace

CAdvancedDlg::CAdvancedDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName(QString::number(IDD));
    setWindowTitle(QStringLiteral("Advanced settings"));
    setFixedSize(DluToPixels(QSize(302, 185)));
    const QStringView section = u"STORAGE_SETUP_ADVANCED_DLG";
    // The pattern takes digits or an empty text, so no sign can be typed. It sets no upper limit,
    // which is why values are clamped before they go into the int members.
    auto* digits = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), this);
    const auto edit = [&](int id, QRect r) {
        auto* e = CreateDlgItem<QLineEdit>(this, id, r);
        e->setValidator(digits);
        return e;
    };
    CreateDlgItem<QGroupBox>(this, 1140, QRect(7, 3, 288, 72))->setTitle(QStringLiteral("Bitrates"));
    CreateDlgItem<QLabel>(this, 1142, QRect(11, 17, 126, 8))->setText(QStringLiteral("Bitrate per channel (kbps)"));
    perChannel_ = edit(kBitratePerChannel, QRect(140, 14, 40, 14));
    CreateDlgItem<QLabel>(this, 1143, QRect(11, 36, 126, 8))->setText(QStringLiteral("Number of channels"));
    channelsEdit_ = edit(kChannels, QRect(140, 33, 40, 14));
    CreateDlgItem<QLabel>(this, 1144, QRect(11, 55, 126, 8))->setText(QStringLiteral("Total bitrate (kbps)"));
    total_ = edit(kTotalBitrate, QRect(140, 52, 40, 14));
    manual_ = CreateDlgItem<QCheckBox>(this, kManual, QRect(185, 55, 104, 10));
    manual_->setText(QStringLiteral("Manual setting"));
    auto* fileSizeGroup = CreateDlgItem<QGroupBox>(this, 1141, QRect(7, 83, 288, 73));
    fileSizeGroup->setTitle(QStringLiteral("File size & Interval"));
    CreateDlgItem<QLabel>(this, 1145, QRect(11, 98, 126, 8))->setText(QStringLiteral("Generation Interval (minutes)"));
    intervalEdit_ = edit(kInterval, QRect(140, 95, 40, 14));
    CreateDlgItem<QLabel>(this, 1146, QRect(11, 118, 126, 8))->setText(QStringLiteral("Recommended file size (Mb)"));
    recommended_ = edit(kRecommended, QRect(140, 115, 40, 14));
    recommended_->setReadOnly(true);
    CreateDlgItem<QLabel>(this, 1147, QRect(11, 138, 126, 8))->setText(QStringLiteral("File Size to set (Mb)"));
    fileSizeEdit_ = edit(kFileSize, QRect(140, 135, 40, 14));
    automatic_ = CreateDlgItem<QCheckBox>(this, kAutomatic, QRect(185, 137, 104, 10));
    automatic_->setText(QStringLiteral("Automatic adjustment"));
    auto* ok = CreateDlgItem<QPushButton>(this, 1, QRect(96, 164, 50, 14));
    ok->setText(QStringLiteral("OK"));
    ok->setDefault(true);
    auto* cancel = CreateDlgItem<QPushButton>(this, 2, QRect(154, 164, 50, 14));
    cancel->setText(QStringLiteral("Cancel"));

    SetDlgCaptionLangText(this, section);
    const std::pair<int, const char16_t*> texts[] = {
        {1140, u"group_bitrate"},
        {1142, u"txt_bitrate_per_channel"},
        {1143, u"txt_number_of_channels"},
        {1144, u"txt_total_bitrate"},
        {kManual, u"check_manual"},
        {1141, u"group_file_size"},
        {1145, u"txt_generation_interval"},
        {1146, u"txt_recommended_file_size"},
        {1147, u"txt_file_size_to_set"},
        {kAutomatic, u"check_automatic_adjustment"},
        {1, u"btn_ok"},
        {2, u"btn_cancel"},
    };
    // Must run before the title is changed below: the language text replaces the title, and the
    // doubling has to work on the final one. "File size & Interval" becomes "File size &&
    // Interval", which is drawn with one ampersand.
    for (const auto& [id, key] : texts)
        SetDlgItemLangText(this, id, section, key, QString());
    // Its "&" is a character of the title, not the mark of a shortcut key.
    fileSizeGroup->setTitle(fileSizeGroup->title().replace(QLatin1Char('&'), QStringLiteral("&&")));

    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // textChanged also follows setText, unlike textEdited. The handlers rely on this to pass a
    // computed value on to the next edit.
    connect(perChannel_, &QLineEdit::textChanged, this, &CAdvancedDlg::OnChannelBitrateChanged);
    connect(channelsEdit_, &QLineEdit::textChanged, this, &CAdvancedDlg::OnChannelBitrateChanged);
    connect(total_, &QLineEdit::textChanged, this, &CAdvancedDlg::OnTotalBitrateChanged);
    connect(intervalEdit_, &QLineEdit::textChanged, this, &CAdvancedDlg::OnIntervalChanged);
    connect(manual_, &QCheckBox::clicked, this, &CAdvancedDlg::OnManualSetting);
    connect(automatic_, &QCheckBox::clicked, this, &CAdvancedDlg::OnAutomaticAdjustment);
}

// The fields are filled before the base class handles the show. A later show of the same object
// keeps what the edits hold.
void CAdvancedDlg::showEvent(QShowEvent* event)
{
    InitDialog();
    QDialog::showEvent(event);
}

// The interval goes in before the total because OnTotalBitrateChanged reads the interval edit back
// into the member; an edit still empty at that point would overwrite the preset value.
void CAdvancedDlg::InitDialog()
{
    if (initialised_)
        return;
    initialised_ = true;
    // The edits answer their own text being set, as the user's typing.
    intervalEdit_->setText(QString::number(interval));
    fileSizeEdit_->setText(QString::number(fileSize));
    perChannel_->setText(QString::number(bitratePerChannel));
    channelsEdit_->setText(QString::number(channels));
    // Widened before multiplying, as the product of two ints can exceed int. The defaults give
    // 1000 * 50 = 50000.
    const std::int64_t product = std::int64_t{bitratePerChannel} * channels;
    total_->setText(QString::number(product));
    // Comes last: while total_ is still editable, OnChannelBitrateChanged leaves it alone, so no
    // total is written from a channel count that is not filled in yet.
    total_->setReadOnly(true);
    UpdateRecommendedFileSize(product, interval);
}

std::int64_t CAdvancedDlg::Read(QLineEdit* edit) const
{
    return storagerules::LeadingNumber(edit->text(), kMaxRead);
}

void CAdvancedDlg::UpdateRecommendedFileSize(std::int64_t total, std::int64_t minutes)
{
    recommended_->setText(QString::number(storagerules::RecordingSize(total, minutes)));
}

// A read-only total_ means that the manual setting is off. Setting its text to a new value runs
// OnTotalBitrateChanged inside this call; the recommendation written afterwards is the one that
// remains.
void CAdvancedDlg::OnChannelBitrateChanged()
{
    if (!initialised_)
        return;
    const std::int64_t total = Read(perChannel_) * Read(channelsEdit_);
    if (total_->isReadOnly())
        total_->setText(QString::number(total));
    if (automatic_->isChecked()) {
        const QString size = QString::number(storagerules::RecordingSize(total, kRecommendedMinutesAutomatic));
        recommended_->setText(size);
        fileSizeEdit_->setText(size);
    } else {
        UpdateRecommendedFileSize(total, interval);
    }
}

// Runs for a typed total and for one set by code. It updates the recommendation and leaves the
// file size to set as it is.
void CAdvancedDlg::OnTotalBitrateChanged()
{
    if (!initialised_)
        return;
    interval = ClampToInt(Read(intervalEdit_));
    UpdateRecommendedFileSize(Read(total_), automatic_->isChecked() ? kRecommendedMinutesAutomatic : interval);
}

// Keeps the member in step while the operator types, because OnChannelBitrateChanged takes the
// interval from the member and not from the edit.
void CAdvancedDlg::OnIntervalChanged()
{
    if (!initialised_)
        return;
    interval = ClampToInt(Read(intervalEdit_));
    if (!automatic_->isChecked())
        UpdateRecommendedFileSize(Read(total_), interval);
}

// Unticking makes the total read-only again but leaves its text; the product returns with the next
// change of the bitrate per channel or the channel count.
void CAdvancedDlg::OnManualSetting()
{
    total_->setReadOnly(!manual_->isChecked());
}

void CAdvancedDlg::OnAutomaticAdjustment()
{
    interval = ClampToInt(Read(intervalEdit_));
    if (automatic_->isChecked()) {
        const QString size = QString::number(storagerules::RecordingSize(Read(total_), kAutomaticInterval));
        recommended_->setText(size);
        fileSizeEdit_->setText(size);
        // A changed text runs OnIntervalChanged, which stores 60 in interval and, as the box is
        // ticked, leaves the recommendation alone. If the edit already shows 60 no signal comes,
        // but the read at the top has stored it.
        intervalEdit_->setText(QString::number(kAutomaticInterval));
    } else {
        UpdateRecommendedFileSize(Read(total_), interval);
    }
}

// OK, Cancel and Escape all pass through here, so the result decides whether the edits are read.
// fileSize changes on OK alone, while interval has followed its edit during the run and can differ
// from the preset after Cancel.
void CAdvancedDlg::done(int result)
{
    if (result == QDialog::Accepted) {
        interval = ClampToInt(Read(intervalEdit_));
        fileSize = ClampToInt(Read(fileSizeEdit_));
    }
    QDialog::done(result);
}
