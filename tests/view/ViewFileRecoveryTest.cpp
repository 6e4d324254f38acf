// Each of the client's files as the view reads it and as its close saves it,
// over what may stand in its place: a damaged or empty file, what is not a
// file (a FIFO, a folder, a link to a device), each with a good backup, and a
// file the view cannot read. The first kinds are kept aside and the backup
// comes back, the operator told, and the backup stays the operator's after the
// close; a file the view cannot read is never written, nor its backup, and the
// close tells that it was not saved.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <functional>

#include "ViewTestSupport.h"
#include "XmlTestHelpers.h"
#include "common/ConfigFiles.h"
#include "platform/Files.h"
#include "platform/Prompt.h"
#include "platform/controls/RavelLiveCtl.h"
#include "support/OddFiles.h"
#include "support/TestEnv.h"
#include "support/UnreadableFiles.h"

namespace viewtest {
namespace {

QByteArray FileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<not read>");
}

// The texts an XPath selects in a file that loads (none otherwise).
QStringList TextsIn(const QString& path, const char16_t* xpath)
{
    XmlDocument document;
    if (!testsupport::IsPlainFile(path) || LoadXmlFile(path, &document) != S_OK)
        return {};
    return Texts(document, QString::fromUtf16(xpath));
}

// One of the client's files: its content as the operator left it (the backup
// holds the same), a value of it that a read takes into the program and the
// close writes back, and how the program reads it.
struct FileKind {
    const char* what;
    int key;
    QByteArray good;
    const char16_t* xpath;
    QString value;
    std::function<void(CNvrAppView&)> read;
};

const FileKind kKinds[] = {
    {"client settings", ConfigLocal, "<xmldata><settings><port_control>4321</port_control></settings></xmldata>",
     u"/xmldata/settings/port_control", QStringLiteral("4321"),
     // Read as the view is made; read again as a connection does.
     [](CNvrAppView& view) { view.LoadLocalXMLFile(0, nullptr, nullptr); }},
    {"server file", ConfigServer,
     "<xmldata><nvr_server><nvr_name>Kept</nvr_name><nvr_ip>10.0.0.7</nvr_ip><nvr_port>2220</nvr_port>"
     "</nvr_server></xmldata>",
     u"/xmldata/nvr_server/nvr_name", QStringLiteral("Kept"), [](CNvrAppView& view) { view.LoadNVRXMLFile(); }},
    {"presets file", ConfigPresets, "<ptz_presets><camera key=\"1\"><preset n=\"2\"/></camera></ptz_presets>",
     u"//preset/@n", QStringLiteral("2"), [](CNvrAppView& view) { view.LoadPresetsFile(); }},
    {"search settings", ConfigSearch,
     "<nvr_search><bookmark name=\"Theft\"/><playback font_size=\"1\" show_playback_time=\"1\" "
     "decode_only_keyframes=\"0\" buffering_time=\"7\" show_unregistered=\"0\"/></nvr_search>",
     u"/nvr_search/bookmark/@name", QStringLiteral("Theft"), [](CNvrAppView& view) { view.SendSearchSettings(); }},
};

enum class Condition { Damaged, Empty, Fifo, Folder, LinkToDevice, Unreadable };

struct ConditionCase {
    const char* what;
    Condition condition;
};

const ConditionCase kConditions[] = {
    {"damaged", Condition::Damaged},       {"empty", Condition::Empty},
    {"a FIFO", Condition::Fifo},           {"a folder", Condition::Folder},
    {"a link to a device", Condition::LinkToDevice}, {"unreadable", Condition::Unreadable},
};

class ViewFileRecoveryTest : public PromptedViewTest {
protected:
    // The messages shown from the nth on, one text.
    QString MessagesFrom(std::size_t first) const
    {
        QStringList texts;
        for (std::size_t i = first; i < prompts->Messages().size(); ++i)
            texts << prompts->Messages()[i].text;
        return texts.join(QChar('\n'));
    }

    // What stands at path in place of the file; false when it could not be made.
    bool PutInPlace(const QString& path, Condition condition, const QByteArray& good, QStringList* fifos,
                    testsupport::UnreadableFiles* unreadable)
    {
        switch (condition) {
        case Condition::Damaged: return platform::WriteFileAtomically(path, good.left(good.size() / 2));
        case Condition::Empty: return platform::WriteFileAtomically(path, QByteArray());
        case Condition::Fifo: return testsupport::MakeOddEntry(path, testsupport::OddKind::Fifo, fifos);
        case Condition::Folder: return testsupport::MakeOddEntry(path, testsupport::OddKind::Folder, fifos);
        case Condition::LinkToDevice: return testsupport::MakeOddEntry(path, testsupport::OddKind::LinkToDevice, fifos);
        case Condition::Unreadable: return platform::WriteFileAtomically(path, good) && unreadable->Make(path);
        }
        return false;
    }
};

TEST_F(ViewFileRecoveryTest, EachFileOverWhatMayStandInItsPlace)
{
    for (const FileKind& kind : kKinds) {
        for (const ConditionCase& c : kConditions) {
            SCOPED_TRACE(std::string(kind.what) + ", " + c.what);
            TearDown();
            SetUp();
            QString path, backup;
            BuildConfigFilePath(&path, kind.key);
            BuildConfigFilePath(&backup, kind.key, nullptr, true);
            ASSERT_TRUE(QDir().mkpath(QFileInfo(backup).absolutePath()));
            ASSERT_TRUE(platform::WriteFileAtomically(backup, kind.good));
            QStringList fifos;
            std::optional<testsupport::UnreadableFiles> unreadable;
            if (c.condition == Condition::Unreadable)
                unreadable.emplace();
            ASSERT_TRUE(PutInPlace(path, c.condition, kind.good, &fifos, unreadable ? &*unreadable : nullptr));

            // The program starts and reads the file.
            EXPECT_TRUE(testsupport::ReturnsWithin(std::chrono::seconds(20), fifos, [&] {
                Start();
                controls->live->echo = true;
                controls->live->documents[LiveXmlKind::SettingsDocument] = QStringLiteral("<xmldata/>");
                controls->search->echo = true;
                kind.read(*view);
            }));
            if (HasFatalFailure())
                return;
            const QString toldAtRead = MessagesFrom(0);
            const std::size_t messagesBefore = prompts->Messages().size();
            const QString bad = path + QStringLiteral(".bad");

            if (c.condition == Condition::Unreadable) {
                EXPECT_TRUE(toldAtRead.contains(QStringLiteral("The file %1 cannot be read (%2).")
                                                    .arg(QDir::toNativeSeparators(path), unreadable->Cause())))
                    << toldAtRead.toStdString();
                EXPECT_TRUE(testsupport::ReturnsWithin(std::chrono::seconds(20), fifos, [&] { view->DestroyWindow(); }));
                const QString toldAtClose = MessagesFrom(messagesBefore);
                unreadable->Lift();
                EXPECT_EQ(FileBytes(path), kind.good) << "never written";
                EXPECT_EQ(FileBytes(backup), kind.good) << "its backup neither";
                EXPECT_FALSE(QFileInfo::exists(bad) || QFileInfo(bad).isSymLink()) << "nor moved";
                EXPECT_TRUE(toldAtClose.contains(QDir::toNativeSeparators(path) +
                                                 QStringLiteral(": not read in this session (%1)")
                                                     .arg(testsupport::UnreadableFiles::Cause())))
                    << toldAtClose.toStdString();
                continue;
            }

            // What stood there is kept aside as it was, the backup's copy is
            // in place, and the operator is told where the old one is.
            switch (c.condition) {
            case Condition::Damaged:
                EXPECT_EQ(FileBytes(bad), kind.good.left(kind.good.size() / 2));
                break;
            case Condition::Empty: EXPECT_EQ(FileBytes(bad), QByteArray()); break;
            case Condition::Fifo: EXPECT_TRUE(testsupport::IsOddEntry(bad, testsupport::OddKind::Fifo)); break;
            case Condition::Folder: EXPECT_TRUE(testsupport::IsOddEntry(bad, testsupport::OddKind::Folder)); break;
            case Condition::LinkToDevice:
                EXPECT_TRUE(testsupport::IsOddEntry(bad, testsupport::OddKind::LinkToDevice));
                break;
            case Condition::Unreadable: break;
            }
            EXPECT_EQ(TextsIn(path, kind.xpath), QStringList{kind.value});
            EXPECT_TRUE(toldAtRead.contains(QStringLiteral("It was kept as %1 and its backup copy of ")
                                                .arg(QDir::toNativeSeparators(bad))))
                << toldAtRead.toStdString();
            if (kind.key == ConfigSearch) {
                EXPECT_EQ(view->State().settings.m_nBufferingTime, 7) << "the operator's playback values";
            }

            EXPECT_TRUE(testsupport::ReturnsWithin(std::chrono::seconds(20), fifos, [&] { view->DestroyWindow(); }));
            EXPECT_EQ(MessagesFrom(messagesBefore), QString()) << "everything was saved";
            EXPECT_EQ(TextsIn(path, kind.xpath), QStringList{kind.value});
            EXPECT_EQ(TextsIn(backup, kind.xpath), QStringList{kind.value}) << "the backup is still the operator's";
        }
    }
}

}  // namespace
}  // namespace viewtest
