#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QEvent>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QPointer>

#include "AppTestSupport.h"
#include "app/AboutDlg.h"
#include "app/Placement.h"
#include "app/Skin.h"
#include "app/SplashWnd.h"
#include "common/Language.h"

using apptest::AppTest;
using apptest::Item;

namespace {

class Splash : public AppTest {
protected:
    // Closes the window and lets it delete itself; true when it did.
    static bool CloseAndDelete(CSplashWnd* splash)
    {
        // QPointer becomes null when the object dies, so it can still be asked after the raw
        // pointer dangles.
        QPointer<CSplashWnd> guard(splash);
        splash->close();
        // The test body never returns to an event loop, so a posted deletion would stay queued
        // without this. The null receiver flushes deferred deletions of other objects too.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return guard.isNull();
    }
};

TEST_F(Splash, OurOwnPictureWithWhiteTextCentredOnTheWorkArea)
{
    auto* splash = new CSplashWnd(skin::kSplashPicture, QStringLiteral("Starting Wardwell"), nullptr, QRect());
    ASSERT_TRUE(splash->HasWindow());
    EXPECT_TRUE(splash->isVisible());
    EXPECT_FALSE(splash->PictureFromFile());
    EXPECT_EQ(splash->TextColour(), QColor(Qt::white));
    EXPECT_EQ(splash->FontFamily(), QStringLiteral("Arial"));
    EXPECT_EQ(splash->size(), QSize(424, 252));
    const QRect area = PrimaryWorkArea();
    // Built with the same placement helpers, so the check holds on any screen size.
    EXPECT_EQ(splash->pos(), KeepInside(QRect(CentredTopLeft(splash->size(), area), splash->size()), area).topLeft());
    // Magenta pixels are see-through; the text is drawn below the picture's line 180.
    const QImage shot = splash->grab().toImage();
    EXPECT_EQ(qAlpha(shot.pixel(0, 0)), 0);
    // 212 is half the width of 424, and row 100 is above the text, so this reads the picture.
    EXPECT_EQ(qAlpha(shot.pixel(212, 100)), 255);
    EXPECT_TRUE(CloseAndDelete(splash));
}

TEST_F(Splash, APictureBesideTheProgramGetsDarkBlueText)
{
    QImage picture(400, 240, QImage::Format_RGB32);
    picture.fill(QColor(0xF0, 0xF0, 0xF0));
    // Must be saved before the window is constructed, which is when the picture is chosen.
    ASSERT_TRUE(picture.save(SkinDir() + QStringLiteral("/login.bmp"), "BMP"));
    const QRect at(100, 100, 400, 300);
    auto* splash = new CSplashWnd(skin::kSplashPicture, QStringLiteral("Terminating Wardwell"), nullptr, at);
    ASSERT_TRUE(splash->HasWindow());
    EXPECT_TRUE(splash->PictureFromFile());
    EXPECT_EQ(splash->TextColour(), QColor(0x31, 0x50, 0x7E));
    EXPECT_EQ(splash->size(), QSize(400, 240));
    // Centred on the rectangle, whatever the work area.
    EXPECT_EQ(splash->pos(), QPoint(100 + 200 - 200, 100 + 150 - 120));
    // Some pixels of the text line differ from the plain picture.
    const QImage shot = splash->grab().toImage().convertToFormat(QImage::Format_RGB32);
    int textPixels = 0;
    // The mask drops the alpha byte, which RGB32 pixels carry as 0xFF, leaving only colour to
    // compare with the fill.
    for (int y = CSplashWnd::kTextTop; y < CSplashWnd::kTextTop + CSplashWnd::kFontPixelHeight; ++y)
        for (int x = 0; x < shot.width(); ++x)
            textPixels += (shot.pixel(x, y) & 0xFFFFFF) != 0xF0F0F0;
    EXPECT_GT(textPixels, 20);
    EXPECT_TRUE(CloseAndDelete(splash));
}

TEST_F(Splash, WithoutAnyPictureNothingIsShown)
{
    auto* splash = new CSplashWnd(999, QStringLiteral("Starting"), nullptr, QRect());
    EXPECT_FALSE(splash->HasWindow());
    EXPECT_FALSE(splash->isVisible());
    // A splash without a window must still free itself on close.
    EXPECT_TRUE(CloseAndDelete(splash));
}

TEST_F(Splash, TextIsCutAndTheFontFollowsTheLanguage)
{
    const QString folder = Profile() + QStringLiteral("/location");
    QDir().mkpath(folder);
    for (auto [file, name] : {std::pair{"zh.mnlng", "Chinese (Simplified)"}, std::pair{"lc.mnlng", "chinese"}})
        apptest::WriteBytes(folder + QChar('/') + QString::fromLatin1(file),
                            QByteArray("<localization><LANG_OPTIONS><language_name>") + name +
                                "</language_name></LANG_OPTIONS></localization>");
    CLanguage* language = GetLanguage();
    ASSERT_NE(language, nullptr);
    language->SetFolder(folder);

    struct Case {
        const char* language;
        const char* font;
    };
    // The second name shows that the lower-case word alone does not select SimSun.
    for (const Case& c : {Case{"Chinese (Simplified)", "SimSun"}, Case{"chinese", "Arial"}}) {
        ASSERT_TRUE(language->SelectLanguage(QString::fromLatin1(c.language)));
        auto* splash = new CSplashWnd(skin::kSplashPicture, QString(300, QChar('x')), nullptr, QRect());
        EXPECT_EQ(splash->FontFamily(), QString::fromLatin1(c.font)) << c.language;
        EXPECT_EQ(splash->Text().size(), CSplashWnd::kMaxText);
        EXPECT_TRUE(CloseAndDelete(splash));
    }
}

TEST(AboutText, VersionLinesPutTheRevisionRightAfterTheBuild)
{
    // The revision is padded to two digits and never cut: build 55 with revision 2 gives 5502,
    // with 131 it gives 55131.
    EXPECT_EQ(FormatVersionText({1, 6, 55, 2}, {1, 6, 55, 131}),
              QStringLiteral("PD Version : 1.6.5502\nFL Version : 1.6.55131"));
    EXPECT_EQ(FormatVersionText({2, 0, 0, 0}, {2, 0, 0, 7}), QStringLiteral("PD Version : 2.0.000\nFL Version : 2.0.007"));
    EXPECT_EQ(ComposeAboutText(QStringLiteral("Wardwell"), QStringLiteral("V"), 2031),
              QStringLiteral("Wardwell\nV\n\nCopyright (C) Halden, 2011-2031"));
}

class About : public AppTest {};

TEST_F(About, ShowsTitleVersionsAndTheYearRange)
{
    QString caption, text;
    // The script runs inside DoModal, so the captured strings are filled before it returns, and
    // the script's value becomes its result.
    Prompts().QueueDialog([&](QDialog& d) {
        caption = d.windowTitle();
        text = Item<QLabel>(&d, CAboutDlg::IDC_ABOUT_TEXT)->text();
        return platform::IDOK;
    });
    CAboutDlg dlg;
    EXPECT_EQ(dlg.DoModal(nullptr), platform::IDOK);
    EXPECT_EQ(caption, QStringLiteral("About"));
    const QString expected = ComposeAboutText(QStringLiteral("Wardwell"),
                                              FormatVersionText(ProgramProductVersion(), ProgramFileVersion()),
                                              QDateTime::currentDateTimeUtc().date().year());
    EXPECT_EQ(text, expected);
    EXPECT_TRUE(text.startsWith(QStringLiteral("Wardwell\nPD Version : ")));
}

}  // namespace
