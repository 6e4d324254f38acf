// The ONVIF discovery dialog, offscreen, with the discovery library aimed at
// an in-test device on 127.0.0.1 and a stand-in ONVIF helper library.

#include <gtest/gtest.h>
#include <dlfcn.h>

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include "DiscoveryTestSupport.h"
#include "WsDiscoveryResponder.h"
#include "common/Language.h"
#include "platform/Files.h"
#include "platform/Prompt.h"
#include "platform/Registry.h"
#include "registration/OnvifDiscoveryDlg.h"
#include "support/TestEnv.h"

using namespace std::chrono_literals;
using discoverytest::Column;
using discoverytest::Item;
using discoverytest::List;
using discoverytest::Rows;
using platform::IDCANCEL;
using platform::IDOK;
using testsupport::WaitUntil;
using wsdtest::Endpoint;

namespace {

class OnvifDiscoveryDialog : public discoverytest::PromptedTest {
protected:
    void SetUp() override
    {
        PromptedTest::SetUp();
        std::string error;
        ASSERT_TRUE(device.Start("127.0.0.1", 0, false, &error)) << error;
        ASSERT_TRUE(platform::WriteRegistryValue(QStringLiteral("Software\\Halden\\Discovery"),
                                                 QStringLiteral("ProbeLoopbackPort"), device.Port()));
        COnvifDiscoveryDlg::SetLocalAddressSource([] { return std::optional<QString>(QStringLiteral("127.0.0.1")); });
    }
    void TearDown() override
    {
        COnvifDiscoveryDlg::SetLocalAddressSource(nullptr);
        platform::DeleteRegistryValue(QStringLiteral("Software\\Halden\\Discovery"),
                                      QStringLiteral("ProbeLoopbackPort"));
        device.Stop();
        PromptedTest::TearDown();
    }
    // The discovery library beside the stand-in ONVIF helper library.
    static QString Folder() { return QString::fromUtf8(ONVIF_TEST_LIBRARIES); }

    int Run(COnvifDiscoveryDlg& dlg, std::function<int(QDialog&)> body)
    {
        dlg.SetLibraryFolder(Folder());
        Prompts().QueueDialog([body](QDialog& d) {
            d.show();
            return body(d);
        });
        return dlg.DoModal(nullptr);
    }
    // What the stand-in helper library was asked last, and how often.
    int StrandCalls(std::u16string* login = nullptr, std::u16string* password = nullptr)
    {
        void* handle = dlopen(QFile::encodeName(Folder() + QStringLiteral("/libStrand10.so")).constData(),
                              RTLD_NOW | RTLD_NOLOAD);
        if (!handle)
            return -1;
        auto calls = reinterpret_cast<int (*)(char16_t*, char16_t*)>(dlsym(handle, "fake_strand_calls"));
        char16_t l[100] = {}, p[100] = {};
        const int n = calls(l, p);
        dlclose(handle);
        if (login)
            *login = l;
        if (password)
            *password = p;
        return n;
    }

    wsdtest::WsDiscoveryResponder device;
};

}  // namespace

TEST_F(OnvifDiscoveryDialog, MissingLibrariesOrAddressEndWithZero)
{
    struct Case {
        const char* name;
        std::function<void(COnvifDiscoveryDlg&)> prepare;
        QString message;
    };
    QTemporaryDir empty(testsupport::TestRoot() + QStringLiteral("/none-XXXXXX"));
    QTemporaryDir half(testsupport::TestRoot() + QStringLiteral("/half-XXXXXX"));
    ASSERT_TRUE(QFile::copy(platform::ProgramFolder() + QStringLiteral("/libdiscovery.so"),
                            half.filePath(QStringLiteral("libdiscovery.so"))));
    const std::vector<Case> cases = {
        {"no discovery library", [&](COnvifDiscoveryDlg& d) { d.SetLibraryFolder(empty.path()); },
         QStringLiteral("Discovery.dll is not found. 2")},
        {"no helper library", [&](COnvifDiscoveryDlg& d) { d.SetLibraryFolder(half.path()); },
         QStringLiteral("Strand10.dll is not found. 2")},
        {"no local address",
         [&](COnvifDiscoveryDlg& d) {
             d.SetLibraryFolder(Folder());
             COnvifDiscoveryDlg::SetLocalAddressSource([] { return std::optional<QString>(); });
         },
         QStringLiteral("Fail to get ip address.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Prompts().Clear();
        COnvifDiscoveryDlg dlg(QStringLiteral("admin"), QStringLiteral("pw"), 1);
        c.prepare(dlg);
        const int runs = Prompts().DialogsRun();
        EXPECT_EQ(dlg.DoModal(nullptr), 0);
        EXPECT_EQ(Prompts().DialogsRun(), runs);  // never shown
        ASSERT_EQ(Prompts().Messages().size(), 1u);
        EXPECT_EQ(Prompts().Messages()[0].text, c.message);
        EXPECT_EQ(Prompts().Messages()[0].caption, QStringLiteral("Wardwell. Warning!"));
    }
    EXPECT_EQ(device.Probes(), 0);
}

TEST_F(OnvifDiscoveryDialog, ListsDevicesWithTheirInformationAndGivesTheChosenOne)
{
    device.Answer({{"urn:uuid:a", "http://127.0.0.1:8001/onvif/device_service"},
                   {"urn:uuid:b", "http://[fe80::1]/onvif/device_service http://127.0.0.1:8002/onvif/device_service"},
                   {"urn:uuid:c", "http://x/1 http://127.0.0.1:8003/a http://127.0.0.1:8003/b"},
                   {"urn:uuid:d", "http://127.0.0.1:8004/unreachable"}});
    COnvifDiscoveryDlg dlg(QStringLiteral("admin"), QStringLiteral("pw"), 1);
    const int result = Run(dlg, [&](QDialog& d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Onvif discovery"));
        EXPECT_TRUE(Item<QCheckBox>(&d, COnvifDiscoveryDlg::IDC_USE_LOGIN)->isChecked());
        EXPECT_EQ(Item<QLineEdit>(&d, COnvifDiscoveryDlg::IDC_LOGIN)->text(), QStringLiteral("admin"));
        EXPECT_TRUE(Item<QLineEdit>(&d, COnvifDiscoveryDlg::IDC_PASSWORD)->isEnabled());
        EXPECT_EQ(List(&d)->header()->sectionSize(3), 0);  // firmware: there, but hidden
        EXPECT_EQ(List(&d)->headerItem()->text(3), QStringLiteral("FW verion"));
        EXPECT_TRUE(WaitUntil([&] { return Rows(&d) == 4; }));
        EXPECT_EQ(Item<QLabel>(&d, COnvifDiscoveryDlg::IDC_COUNT)->text(), QStringLiteral("4"));
        QStringList addresses = Column(&d, 0);
        addresses.sort();
        EXPECT_EQ(addresses, (QStringList{"http://127.0.0.1:8001/onvif/device_service",
                                          "http://127.0.0.1:8002/onvif/device_service",
                                          "http://127.0.0.1:8003/a http://127.0.0.1:8003/b",
                                          "http://127.0.0.1:8004/unreachable"}));
        // Sorting by the address, ascending on the first click.
        QHeaderView* header = List(&d)->header();
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(0) + 10, header->height() / 2));
        EXPECT_EQ(Column(&d, 0), addresses);
        EXPECT_EQ(Column(&d, 1), (QStringList{"Maker", "Maker", "Maker", ""}));  // unreachable: address only
        EXPECT_EQ(List(&d)->topLevelItem(0)->text(3), QStringLiteral("FW-1.0"));
        List(&d)->setCurrentItem(List(&d)->topLevelItem(1));
        Item<QPushButton>(&d, IDOK)->click();
        return d.result();
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(dlg.GetAddress(), QStringLiteral("http://127.0.0.1:8002/onvif/device_service"));
    EXPECT_EQ(dlg.GetManufacturer(), QStringLiteral("Maker"));
    EXPECT_EQ(dlg.GetModel(), QStringLiteral("Model at http://127.0.0.1:8002/onvif/device_service"));
    EXPECT_EQ(dlg.GetFirmware(), QStringLiteral("FW-1.0"));
    EXPECT_EQ(dlg.GetUseLogin(), 1);
    EXPECT_EQ(dlg.GetLogin(), QStringLiteral("admin"));
    EXPECT_EQ(dlg.GetPassword(), QStringLiteral("pw"));
    EXPECT_EQ(device.Probes(), 1);
}

TEST_F(OnvifDiscoveryDialog, WithoutTheBoxTheInformationIsAskedWithoutCredentials)
{
    device.Answer({{"urn:uuid:a", "http://127.0.0.1:8001/onvif/device_service"}});
    COnvifDiscoveryDlg dlg(QStringLiteral("admin"), QStringLiteral("pw"), 0);
    const int result = Run(dlg, [&](QDialog& d) {
        auto* box = Item<QCheckBox>(&d, COnvifDiscoveryDlg::IDC_USE_LOGIN);
        auto* login = Item<QLineEdit>(&d, COnvifDiscoveryDlg::IDC_LOGIN);
        EXPECT_FALSE(box->isChecked());
        EXPECT_TRUE(login->text().isEmpty());
        EXPECT_FALSE(login->isEnabled());
        EXPECT_TRUE(WaitUntil([&] { return Rows(&d) == 1; }));
        EXPECT_EQ(Column(&d, 1), QStringList{""});
        // Checking the box brings the remembered credentials back.
        box->click();
        EXPECT_EQ(login->text(), QStringLiteral("admin"));
        EXPECT_TRUE(login->isEnabled());
        box->click();
        List(&d)->setCurrentItem(List(&d)->topLevelItem(0));
        Item<QPushButton>(&d, IDOK)->click();
        return d.result();
    });
    EXPECT_EQ(result, IDOK);
    std::u16string login = u"?", password = u"?";
    EXPECT_EQ(StrandCalls(&login, &password), 1);
    EXPECT_EQ(login, u"");
    EXPECT_EQ(password, u"");
    EXPECT_EQ(dlg.GetUseLogin(), 0);
    EXPECT_EQ(dlg.GetManufacturer(), QString());
}

TEST_F(OnvifDiscoveryDialog, DiscoverRestartsTheSearchAndSelectWithoutARowAsks)
{
    device.Answer({{"urn:uuid:a", "http://127.0.0.1:8001/a"}, {"urn:uuid:b", "http://127.0.0.1:8002/b"}});
    COnvifDiscoveryDlg dlg(QStringLiteral("admin"), QStringLiteral("pw"), 1);
    const int result = Run(dlg, [&](QDialog& d) {
        EXPECT_TRUE(WaitUntil([&] { return Rows(&d) == 2; }));
        EXPECT_TRUE(dlg.WorkerRunning());  // the search goes on for its 30 seconds
        Item<QPushButton>(&d, IDOK)->click();
        EXPECT_EQ(Prompts().Messages().size(), 1u);
        EXPECT_TRUE(dlg.WorkerRunning());
        device.Answer({{"urn:uuid:c", "http://127.0.0.1:8003/c"}});
        Item<QPushButton>(&d, COnvifDiscoveryDlg::IDC_DISCOVER)->click();
        EXPECT_EQ(Item<QLabel>(&d, COnvifDiscoveryDlg::IDC_COUNT)->text(), QStringLiteral("0"));
        EXPECT_TRUE(WaitUntil([&] { return device.Probes() == 2 && Rows(&d) == 1; }));
        // A late answer to the first probe is not listed.
        QTest::qWait(50);
        EXPECT_EQ(Column(&d, 0), QStringList{"http://127.0.0.1:8003/c"});
        d.reject();
        return d.result();
    });
    EXPECT_EQ(result, IDCANCEL);
    ASSERT_EQ(Prompts().Messages().size(), 1u);
    EXPECT_EQ(Prompts().Messages()[0].text, QStringLiteral("Please select a device."));
    EXPECT_EQ(Prompts().Messages()[0].type, platform::MB_OK | platform::MB_ICONINFORMATION);
}

TEST_F(OnvifDiscoveryDialog, CloseDuringTheSearchReturnsAtOnceAndNothingArrivesAfter)
{
    device.Answer({{"urn:uuid:slow", "http://127.0.0.1:8009/slow"}});
    auto dlg = std::make_unique<COnvifDiscoveryDlg>(QStringLiteral("admin"), QStringLiteral("pw"), 1);
    std::chrono::steady_clock::duration closing{};
    const int result = Run(*dlg, [&](QDialog& d) {
        // The device is being asked for its information (800 ms) when Close comes.
        EXPECT_TRUE(WaitUntil([&] { return StrandCalls() == 1; }));
        const auto started = std::chrono::steady_clock::now();
        d.reject();
        closing = std::chrono::steady_clock::now() - started;
        return d.result();
    });
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_LT(closing, 100ms);
    const auto destroying = std::chrono::steady_clock::now();
    QTreeWidget* list = List(dlg.get());
    EXPECT_EQ(list->topLevelItemCount(), 0);
    dlg.reset();  // waits at most 500 ms for the worker, then leaves it
    EXPECT_LT(std::chrono::steady_clock::now() - destroying, 700ms);
    // The worker finishes its device; its row goes nowhere.
    QTest::qWait(900);
    EXPECT_TRUE(Prompts().Messages().empty());
}
