// A client settings file as the view loads it: the file (first part of the
// input) with its backup copy (second part) through the damaged-file
// recovery, then every section the client reads of it. What was read is then
// written into a fresh document and read back, which must give the same
// record: a value the file can hold and the client cannot keep would be lost
// at the next save.

#include <QFile>
#include <cstdlib>
#include <map>

#include "fuzz/FuzzSupport.h"
#include "view/ClientFileSections.h"
#include "view/ConfigFileRecovery.h"
#include "view/SettingsSection.h"
#include "view/ViewState.h"

namespace {

struct Read {
    CClientSettings settings;
    ViewDisplay display;
    ModeList modes = DefaultModeList();
};

void ReadAll(const XmlDocument& document, Read& read)
{
    SettingsTarget target;
    target.settings = &read.settings;
    target.display = &read.display;
    ReadSettingsSection(document, 0, target);
    ReadRecordViewSection(document, read.settings, read.display);
    ReadModeSettings(document, read.modes);
}

bool SameModes(const ModeList& a, const ModeList& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (!(*a[i] == *b[i]))
            return false;
    }
    return true;
}

// Writes what `in` holds into a fresh document (two layouts: modes 0 and 1)
// and reads it back into `out`, which starts from the defaults.
void RoundTrip(const Read& in, Read& out)
{
    XmlDocument written;
    if (LoadXmlString(QStringLiteral("<xmldata><layout mode=\"0\"/><layout/></xmldata>"), &written) != S_OK)
        std::abort();
    const XmlNode xmldata = written.DocumentElement();
    SettingsSource source;
    source.settings = &in.settings;
    source.display = &in.display;
    if (AddSettingsSection(xmldata, 0, source) != S_OK)
        std::abort();
    AddRecordViewSection(xmldata, in.settings, in.display);
    std::vector<XmlNode> layouts;
    SelectNodesToVector(written, u"//layout", &layouts);
    for (std::size_t i = 0; i < layouts.size(); ++i) {
        if (const std::optional<int> mode = LayoutMode(layouts[i], static_cast<int>(i)))
            AppendModeSettings(layouts[i], *in.modes.at(static_cast<std::size_t>(*mode)));
    }
    ReadAll(written, out);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::Init();
    QByteArray file, backup;
    fuzz::Split(data, size, &file, &backup);
    const QString path = fuzz::WriteFile(QStringLiteral("ravelmclient.ncf"), file);
    const QString backupPath = fuzz::WriteFile(QStringLiteral("ravelmclient.ncf.bak"), backup);
    ConfigLoadResult loaded = LoadConfigFileWithRecovery(path, backupPath);
    // Each run starts without the damaged copies of the run before.
    if (!loaded.keptAs.isEmpty())
        QFile::remove(loaded.keptAs);
    if (!loaded.HasDocument())
        return 0;
    const XmlDocument& document = loaded.document;

    Read first;
    ReadAll(document, first);
    for (int monitor = 1; monitor < 4; ++monitor) {
        EdgeRect rect;
        int showCmd = 0;
        SettingsTarget target;
        target.settings = &first.settings;
        target.display = &first.display;
        target.rect = &rect;
        target.showCmd = &showCmd;
        ReadSettingsSection(document, monitor, target);
    }
    std::map<QString, XmlNode> sections;
    LoadNodeMap(document, u"/xmldata/audio_setup|/xmldata/serial_setup", &sections);
    if (auto serial = sections.find(QStringLiteral("serial_setup")); serial != sections.end())
        ReadSerialModes(serial->second);
    const QString text = document.Xml();
    for (QStringView name : {QStringView(u"audio_setup"), QStringView(u"serial_setup"), QStringView(u"general_schedule")})
        TakeLiveSection(text, name);
    std::vector<XmlNode> layouts;
    SelectNodesToVector(document, u"//layout", &layouts);
    for (std::size_t i = 0; i < layouts.size() && i < 64; ++i)
        LayoutMode(layouts[i], static_cast<int>(i));
    StripClientSections(document);

    // Written into a fresh document and read back: the settings and display
    // values come back as they were; the modes' frame rates are rounded to
    // the file's one decimal, so theirs must come back unchanged from the
    // second round on.
    Read second, third;
    RoundTrip(first, second);
    RoundTrip(second, third);
    // video_loss is the live control's own element: the client reads it and
    // leaves it in the document it saves.
    second.settings.m_bstrVideoLoss = first.settings.m_bstrVideoLoss;
    // A saved file always holds the record view section, whose panel flag
    // sets the panel width back to its default: a file without that section
    // keeps the width it names only until its first save.
    const int savedWidth = second.settings.m_nLeftPanelWidth;
    second.settings.m_nLeftPanelWidth = first.settings.m_nLeftPanelWidth;
    if (!(second.settings == first.settings) || !(second.display == first.display) ||
        !SameModes(third.modes, second.modes))
        std::abort();
    second.settings.m_nLeftPanelWidth = savedWidth;
    third.settings.m_bstrVideoLoss = second.settings.m_bstrVideoLoss;
    if (!(third.settings == second.settings) || !(third.display == second.display))
        std::abort();
    return 0;
}
