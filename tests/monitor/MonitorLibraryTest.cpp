// libRavelMonitor.so as the client loads it: its exports and nothing more,
// the class factory, the module lock, registration in the class store, and
// the control against recorder simulators on 127.0.0.1.

#include "EventSink.h"
#include "MonitorTestSupport.h"
#include "platform/controls/RavelMonitorControl.h"
#include "monitor/MonitorModels.h"
#include "platform/ClassStore.h"
#include "support/ScopedEnv.h"
#include "support/TestEnv.h"
#include "tools/RecorderSim.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <dlfcn.h>
#include <elf.h>

#include <set>
#include <string>

using namespace monitortest;
using platform::ClassStore;
using platform::ComPtr;
using platform::RegistrationScope;
using platform::Variant;
using testsupport::ScopedEnv;
using testsupport::WaitUntil;
using namespace std::chrono_literals;

namespace {

using monitortest::DoubleClick;

// MONITOR_LIBRARY_DIR has to be a string literal, because the compiler joins it with the file name
// here. The same path serves the symbol reader, dlopen and the expected InprocServer32 value, so
// they all refer to one file.
const QString kLibraryPath = QStringLiteral(MONITOR_LIBRARY_DIR "/libRavelMonitor.so");

using DllInstallFn = HRESULT (*)(BOOL, const char16_t*);
using DllRegisterFn = HRESULT (*)();

// The defined, global symbols of a shared library's dynamic symbol table.
std::set<std::string> ExportedSymbols(const QString& path)
{
    // Walks the ELF section headers of the file on disk instead of asking the loader, since dlsym
    // can only confirm names one already knows. A file that cannot be opened, is too short or is
    // not 64-bit ELF gives an empty set, which fails the caller's comparison.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    if (static_cast<std::size_t>(bytes.size()) < sizeof(Elf64_Ehdr))
        return {};
    const char* base = bytes.constData();
    const auto* header = reinterpret_cast<const Elf64_Ehdr*>(base);
    if (std::memcmp(header->e_ident, ELFMAG, SELFMAG) != 0 || header->e_ident[EI_CLASS] != ELFCLASS64)
        return {};
    const auto* sections = reinterpret_cast<const Elf64_Shdr*>(base + header->e_shoff);
    std::set<std::string> names;
    for (int i = 0; i < header->e_shnum; ++i) {
        // The dynamic table holds what other modules can bind to. The ordinary symbol table may
        // also list local and hidden names, which are no exports.
        if (sections[i].sh_type != SHT_DYNSYM)
            continue;
        // A symbol table's sh_link is the section index of its string table, and each st_name is
        // an offset into that.
        const char* strings = base + sections[sections[i].sh_link].sh_offset;
        const auto* symbols = reinterpret_cast<const Elf64_Sym*>(base + sections[i].sh_offset);
        // The section size is in bytes: with entries of 24 bytes, a section of 240 bytes holds 10
        // symbols.
        const std::size_t count = sections[i].sh_size / sizeof(Elf64_Sym);
        // Starts at 1 because entry 0 of an ELF symbol table is a reserved null symbol.
        for (std::size_t s = 1; s < count; ++s) {
            const int bind = ELF64_ST_BIND(symbols[s].st_info);
            // SHN_UNDEF marks symbols the library imports. Weak symbols count as exports too, as
            // inline functions and template instances are usually emitted weak and would otherwise
            // slip past the check.
            if (symbols[s].st_shndx != SHN_UNDEF && (bind == STB_GLOBAL || bind == STB_WEAK))
                names.insert(strings + symbols[s].st_name);
        }
    }
    return names;
}

// Loads the library by hand and keeps its five entry points as plain function pointers. The
// library's state outlives a single test when tests share a process, so each test has to give back
// its controls and locks, or a later check for S_OK from canUnload fails.
class MonitorLibraryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // RTLD_NOW makes an unresolved symbol fail here and not in the middle of a test.
        // RTLD_LOCAL keeps the library's names out of the global scope, and RTLD_NODELETE keeps it
        // mapped, so the function pointers stay valid.
        handle = dlopen(QFile::encodeName(kLibraryPath).constData(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
        ASSERT_NE(handle, nullptr) << dlerror();
        canUnload = reinterpret_cast<DllCanUnloadNowFn>(dlsym(handle, "DllCanUnloadNow"));
        getClassObject = reinterpret_cast<DllGetClassObjectFn>(dlsym(handle, "DllGetClassObject"));
        registerServer = reinterpret_cast<DllRegisterFn>(dlsym(handle, "DllRegisterServer"));
        unregisterServer = reinterpret_cast<DllRegisterFn>(dlsym(handle, "DllUnregisterServer"));
        install = reinterpret_cast<DllInstallFn>(dlsym(handle, "DllInstall"));
        ASSERT_TRUE(canUnload && getClassObject && registerServer && unregisterServer && install);
        systemDir = std::make_unique<QTemporaryDir>(testsupport::TestRoot() + QStringLiteral("/etc-XXXXXX"));
        // Sends system-wide registration to a fresh temporary folder, so the tests need no rights
        // on the real one and start with no system registration.
        systemConfig = std::make_unique<ScopedEnv>("XDG_CONFIG_DIRS", QFile::encodeName(systemDir->path()));
    }
    void TearDown() override
    {
        // The user's store is not in the temporary folder, so it has to be removed here or the
        // next test would find its keys. The system store goes when systemDir is destroyed.
        QFile::remove(ClassStore::FilePath(RegistrationScope::User));
        systemConfig.reset();
    }

    // A control made through the client's loader.
    ComPtr<IUnknown> Create()
    {
        // Starts as null so that a failed creation yields an empty pointer for the caller to
        // check. Attach takes over the reference the loader hands out; adding another would keep
        // the module locked after the last Reset.
        IUnknown* unknown = nullptr;
        EXPECT_EQ(platform::CreateObjectFromLibrary(CLSID_CRavelMonitorControl, QStringLiteral(MONITOR_LIBRARY_DIR),
                                                    QStringLiteral("RavelMonitor.dll"), &unknown),
                  S_OK);
        return ComPtr<IUnknown>::Attach(unknown);
    }

    static bool Registered(RegistrationScope scope)
    {
        // Opens a new store on each call, so the answer comes from what was saved and not from an
        // earlier copy in memory. A store that does not load counts as not registered.
        ClassStore store(scope);
        return store.Load() == S_OK &&
               store.KeyExists(QStringLiteral("CLSID\\") + CLSID_CRavelMonitorControl.ToString());
    }

    void* handle = nullptr;
    DllCanUnloadNowFn canUnload = nullptr;
    DllGetClassObjectFn getClassObject = nullptr;
    DllRegisterFn registerServer = nullptr;
    DllRegisterFn unregisterServer = nullptr;
    DllInstallFn install = nullptr;
    // Declared before systemConfig, so the folder outlives the environment setting that points to
    // it.
    std::unique_ptr<QTemporaryDir> systemDir;
    std::unique_ptr<ScopedEnv> systemConfig;
};

}  // namespace

TEST_F(MonitorLibraryTest, ExportsOnlyItsFiveEntryPoints)
{
    std::set<std::string> exported = ExportedSymbols(kLibraryPath);
    // the linker's own section markers, if any, are no entry points
    for (const char* marker : {"_init", "_fini", "_edata", "_end", "__bss_start"})
        exported.erase(marker);
    // Compares whole sets, so an additional export fails the test just as a missing one does.
    EXPECT_EQ(exported, (std::set<std::string>{"DllCanUnloadNow", "DllGetClassObject", "DllInstall",
                                               "DllRegisterServer", "DllUnregisterServer"}));
    // its kelm library, network manager, language and XML code are its own
    for (const char* name : {"kelmc_create", "kelmc_connect", "_ZN11CNetworkMngr8ShutdownEv", "_Z11GetLanguagev",
                             "_Z9XmlEscape11QStringView"})
        EXPECT_EQ(dlsym(handle, name), nullptr) << name;
}

TEST_F(MonitorLibraryTest, ClassFactoryAndUnloading)
{
    // A non-null start value shows that the failing call itself clears the out pointer.
    void* object = reinterpret_cast<void*>(1);
    EXPECT_EQ(getClassObject(IID_IDispatch, IID_IClassFactory, &object), CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(object, nullptr);
    // The S_FALSE checks below mean something only if nothing holds the module at this point.
    ASSERT_EQ(canUnload(), S_OK);

    ComPtr<IUnknown> control = Create();
    ASSERT_TRUE(control);
    EXPECT_EQ(canUnload(), S_FALSE) << "a live control";
    ComPtr<ICRavelMonitorControl> dual;
    ASSERT_EQ(control.As(IID_ICRavelMonitorControl, dual), S_OK);
    // The second interface still refers to the same control, so the module must stay until that
    // one is released as well.
    control.Reset();
    EXPECT_EQ(canUnload(), S_FALSE);
    dual.Reset();
    EXPECT_EQ(canUnload(), S_OK);

    ComPtr<IClassFactory> factory;
    ASSERT_EQ(getClassObject(CLSID_CRavelMonitorControl, IID_IClassFactory, factory.PutVoid()), S_OK);
    ComPtr<IClassFactory> again;
    // Asked for as IUnknown although the pointer is typed IClassFactory; only its address is
    // compared.
    ASSERT_EQ(getClassObject(CLSID_CRavelMonitorControl, IID_IUnknown, again.PutVoid()), S_OK);
    EXPECT_EQ(static_cast<IUnknown*>(factory.Get()), static_cast<IUnknown*>(again.Get())) << "made once";
    // Both factory pointers are still held when canUnload returns S_OK below, so references to the
    // factory do not keep the module loaded. Live controls and LockServer do, and each TRUE needs
    // its FALSE.
    factory->LockServer(TRUE);
    EXPECT_EQ(canUnload(), S_FALSE);
    factory->LockServer(FALSE);
    EXPECT_EQ(canUnload(), S_OK);
}

TEST_F(MonitorLibraryTest, RegistrationPerUserAndPerSystem)
{
    // "user" in any case registers for the current user only
    ASSERT_EQ(install(TRUE, u"USER"), S_OK);
    EXPECT_TRUE(Registered(RegistrationScope::User));
    EXPECT_FALSE(Registered(RegistrationScope::System));
    {
        ClassStore store(RegistrationScope::User);
        ASSERT_EQ(store.Load(), S_OK);
        const QString key = QStringLiteral("CLSID\\") + CLSID_CRavelMonitorControl.ToString();
        EXPECT_EQ(store.Value(key + QStringLiteral("\\MiscStatus\\1")), "131473");
        EXPECT_EQ(store.Value(key + QStringLiteral("\\MiscStatus")), "0");
        // The store holds an absolute path, so the expected value is made absolute in the same
        // way.
        EXPECT_EQ(store.Value(key + QStringLiteral("\\InprocServer32")), QFileInfo(kLibraryPath).absoluteFilePath());
        EXPECT_EQ(store.Value(key + QStringLiteral("\\InprocServer32"), u"ThreadingModel"), "Apartment");
        EXPECT_EQ(store.Value(key + QStringLiteral("\\ProgID")), "RavelMonitor.CRavelMonitorControl.1");
        EXPECT_EQ(store.Value(u"RavelMonitor.CRavelMonitorControl\\CurVer"), "RavelMonitor.CRavelMonitorControl.1");
        // Class and program name refer to each other: the class key names the versioned ProgID,
        // and that key leads back to the class. The name without a version gets there through
        // CurVer.
        EXPECT_EQ(store.Value(u"RavelMonitor.CRavelMonitorControl.1\\CLSID"), CLSID_CRavelMonitorControl.ToString());
        EXPECT_EQ(store.Value(QStringLiteral("AppID\\") + APPID_RavelMonitor.ToString()), "RavelMonitor");
        EXPECT_EQ(store.Value(u"AppID\\RavelMonitor.DLL", u"AppID"), APPID_RavelMonitor.ToString());
        EXPECT_EQ(store.Value(QStringLiteral("TypeLib\\") + LIBID_RavelMonitorLib.ToString() + QStringLiteral("\\1.0")),
                  "RavelMonitorLib");
        EXPECT_TRUE(store.KeyExists(QStringLiteral("Interface\\") + IID_ICRavelMonitorControl.ToString()));
    }
    ASSERT_EQ(install(FALSE, u"user"), S_OK);
    EXPECT_FALSE(Registered(RegistrationScope::User));
    {
        // Unregistering removes the library's own keys but not the shared roots, under which other
        // classes may be registered.
        ClassStore store(RegistrationScope::User);
        ASSERT_EQ(store.Load(), S_OK);
        EXPECT_TRUE(store.KeyExists(u"CLSID")) << "the roots stay";
        EXPECT_TRUE(store.KeyExists(u"AppID"));
        EXPECT_FALSE(store.KeyExists(u"RavelMonitor.CRavelMonitorControl"));
    }

    // anything else registers for the system
    for (const char16_t* line : {u"user2", u"users", static_cast<const char16_t*>(nullptr)}) {
        // "user2" and "users" show that the whole word is compared and not a prefix, and the null
        // pointer stands for no command line. Each round ends unregistered, so the next one cannot
        // pass on leftovers.
        ASSERT_EQ(install(TRUE, line), S_OK);
        EXPECT_TRUE(Registered(RegistrationScope::System));
        EXPECT_FALSE(Registered(RegistrationScope::User));
        ASSERT_EQ(unregisterServer(), S_OK);
        EXPECT_FALSE(Registered(RegistrationScope::System));
    }
    ASSERT_EQ(registerServer(), S_OK);
    EXPECT_TRUE(Registered(RegistrationScope::System));
    ASSERT_EQ(unregisterServer(), S_OK);
}

TEST_F(MonitorLibraryTest, SystemRegistrationFailsWithoutRights)
{
    // a system folder that cannot be made (a file stands where it should be)
    const QString blocked = systemDir->filePath(QStringLiteral("blocked"));
    QFile file(blocked);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // No folder can be made beneath a regular file, even by root, so the failure does not depend
    // on who runs the test. This setting overrides the fixture's and ends with the test body,
    // before TearDown.
    ScopedEnv env("XDG_CONFIG_DIRS", QFile::encodeName(blocked));
    EXPECT_EQ(registerServer(), E_ACCESSDENIED);
    EXPECT_EQ(install(TRUE, u"machine"), E_ACCESSDENIED);
    EXPECT_FALSE(Registered(RegistrationScope::System));
    // A refused system registration must not fall back to the user's store.
    EXPECT_FALSE(QFileInfo::exists(ClassStore::FilePath(RegistrationScope::User)));
}

// ---- Against recorder simulators ----------------------------------------------------------

TEST_F(MonitorLibraryTest, MonitorsRecordersOfTheSimulator)
{
    Simulators sims(2, "recording");
    ASSERT_TRUE(sims.Started()) << sims.Error();
    // Commands count simulators from 1 while Port counts from 0, so "at 2" is the recorder on
    // Port(1), the "Back" row. It is set before the list is given, so that even the first login is
    // refused.
    ASSERT_EQ(sims.Execute("at 2 login 12"), "ok login 12");

    ComPtr<IUnknown> unknown = Create();
    ComPtr<ICRavelMonitorControl> control;
    ASSERT_EQ(unknown.As(IID_ICRavelMonitorControl, control), S_OK);
    ComPtr<IControlWidget> hosted;
    ASSERT_EQ(unknown.As(IID_IControlWidget, hosted), S_OK);
    ComPtr<IConnectionPointContainer> container;
    ASSERT_EQ(unknown.As(IID_IConnectionPointContainer, container), S_OK);
    ComPtr<IConnectionPoint> point;
    ASSERT_EQ(container->FindConnectionPoint(DIID__ICRavelMonitorControlEvents, point.Put()), S_OK);
    ComPtr<EventSink> sink = ComPtr<EventSink>::Attach(new EventSink);
    DWORD cookie = 0;
    ASSERT_EQ(point->Advise(sink.Get(), &cookie), S_OK);

    auto host = std::make_unique<QWidget>();
    host->resize(1400, 800);
    // The widget gets a parent, a size and a visible host because the double-click further down
    // needs a laid-out row to aim at.
    QWidget* widget = hosted->GetWidget(host.get());
    ASSERT_NE(widget, nullptr);
    widget->setGeometry(0, 0, 1400, 800);
    host->show();
    auto* status = widget->findChild<QTableView*>(QStringLiteral("202"));
    auto* log = widget->findChild<QTableView*>(QStringLiteral("203"));
    ASSERT_TRUE(status && log);

    // Supplies a single text; the others checked below, such as "Disconnected", are the built-in
    // defaults.
    EXPECT_EQ(control->SetLocalization(QStringLiteral("<lang><MONSTATES><connected>Connected</connected></MONSTATES></lang>")), S_OK);
    // A negative id whose halves are both negative as signed 32-bit numbers, so a mistake in sign
    // handling when it is split shows up.
    const std::int64_t id = -8069529253914279131LL;
    // Both recorders share one address and differ in port, which is enough for each to have its
    // own connection.
    ASSERT_EQ(control->SetNvrConfigXML(
                  ListXml({{"Front", "127.0.0.1", QString::number(sims.Port(0)), "admin", "pw", "7"},
                           {"Back", "127.0.0.1", QString::number(sims.Port(1)), "admin", "pw",
                            QString::number(id)}}),
                  1),
              S_OK);
    auto cell = [&](int row, int column) { return status->model()->index(row, column).data().toString(); };
    EXPECT_EQ(cell(0, kColStatus), "Disconnected");
    EXPECT_EQ(cell(1, kColStatus), "Disconnected");

    // the managers log in after their first period, the thread polls after its first wait
    ASSERT_TRUE(WaitUntil([&] { return log->model()->rowCount() >= 2; }, 30s)) << log->model()->rowCount();
    EXPECT_EQ(cell(0, kColStatus), "Connected");
    EXPECT_EQ(cell(1, kColStatus), "Trying to connect (Password missmatch)");
    // Gathered in a set because the two recorders log in independently and their rows may come in
    // either order. Rows about recording may be among them as well.
    std::set<QString> events;
    for (int r = 0; r < log->model()->rowCount(); ++r)
        events.insert(log->model()->index(r, kLogName).data().toString() + QStringLiteral(": ") +
                      log->model()->index(r, kLogEvent).data().toString());
    EXPECT_TRUE(events.count(QStringLiteral("Front: Connection status is changed. (Connected)")));
    EXPECT_TRUE(events.count(QStringLiteral("Back: Connection status is changed. (Disconnected)")));
    // The storage figures come with a reply requested after the login, so they can arrive later
    // than the connection row; "-" stands until then.
    ASSERT_TRUE(WaitUntil([&] { return cell(0, kColTotal) != "-"; }, 20s));
    EXPECT_EQ(cell(0, kColRecordStatus), "Recording");
    EXPECT_EQ(cell(0, kColStartTime), "2014-06-05 13:07:09");
    EXPECT_EQ(cell(0, kColTotal), "2794.5GB");
    EXPECT_EQ(cell(0, kColRecycle), "Recycle");
    EXPECT_EQ(cell(1, kColTotal), "-");

    // the second row, double-clicked
    DoubleClick(status->viewport(), Qt::LeftButton, {},
                       status->visualRect(status->model()->index(1, 1)).center());
    ASSERT_EQ(sink->Calls().size(), 1u);
    // Made unsigned so that the shift brings in zeros and not copies of the sign. The id
    // -8069529253914279131 splits into a high half of -1878833691 and a low half of -741276891; a
    // receiver has to read the low half as unsigned to put them together again.
    const auto bits = static_cast<std::uint64_t>(id);
    EXPECT_EQ(sink->Calls()[0].id, DISPID_MONITOR_ONREADY);
    EXPECT_EQ(sink->Calls()[0].args,
              (std::vector<Variant>{Variant(4), Variant(static_cast<std::int32_t>(bits >> 32)),
                                    Variant(static_cast<std::int32_t>(bits & 0xFFFFFFFFu))}));

    // The sink is disconnected and every interface released before the check, since one remaining
    // reference would keep the control alive. The host window still exists at that point, so it
    // must not count as a hold on the module. The widget and table pointers are not used after
    // this.
    EXPECT_EQ(point->Unadvise(cookie), S_OK);
    point.Reset();
    container.Reset();
    hosted.Reset();
    control.Reset();
    unknown.Reset();
    EXPECT_EQ(canUnload(), S_OK);
    host.reset();
}
