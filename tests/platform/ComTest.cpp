/*
 * Covers the component layer: identifiers parsed from text, objects created from plugin libraries,
 * and events delivered through a connection point. The loader tests use real libraries from the
 * plugin folder and check both the returned code and the output pointer. The event tests advise a
 * recording sink, fire events at it and compare what it saw with what the source got back.
 * Reference counts are checked along the way, because advising takes a reference and unadvising
 * must give it back.
 */
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "platform/Com.h"
#include "platform/ConnectionPoint.h"
#include "platform/Variant.h"

using namespace platform;

namespace {
const CLSID kTestClsid = GUID::Parse("{11111111-2222-3333-4444-555555555555}");
// The macro must expand to a string literal, which the build has to supply.
const QString kPlugins = QStringLiteral(TEST_PLUGIN_DIR);
}  // namespace

TEST(Guid, ParsesAndPrintsBothForms)
{
    auto g = GUID::FromString("{6C1F3E52-0B7A-4D0E-9A61-2F4E7C55A0D1}");
    ASSERT_TRUE(g);
    EXPECT_EQ(g->Data1, 0x6C1F3E52u);
    // The first three groups are whole numbers, while Data4 holds the last two groups as bytes in
    // the order they are written: 9A first, D1 last.
    EXPECT_EQ(g->Data2, 0x0B7Au);
    EXPECT_EQ(g->Data4[0], 0x9Au);
    EXPECT_EQ(g->Data4[7], 0xD1u);
    EXPECT_EQ(g->ToString(), QStringLiteral("{6C1F3E52-0B7A-4D0E-9A61-2F4E7C55A0D1}"));
    EXPECT_EQ(GUID::FromString("6c1f3e52-0b7a-4d0e-9a61-2f4e7c55a0d1"), g);
    // These are refused for being empty, lacking the closing brace, having a plus for a dash,
    // holding a G, and having a blank in place of a digit. The last has the right length, so a
    // number reader that skips blanks would let it through.
    for (const char* bad : {"", "{6C1F3E52-0B7A-4D0E-9A61-2F4E7C55A0D1", "6C1F3E52+0B7A-4D0E-9A61-2F4E7C55A0D1",
                            "{6C1F3E5G-0B7A-4D0E-9A61-2F4E7C55A0D1}", "{ 6C1F3E5-0B7A-4D0E-9A61-2F4E7C55A0D1}"})
        EXPECT_FALSE(GUID::FromString(bad)) << bad;
}

TEST(Guid, LiteralsAreReadWhileCompiling)
{
    constexpr GUID braced = GUID::Literal("{6C1F3E52-0B7A-4D0E-9A61-2F4E7C55A0D1}");
    constexpr GUID bare = GUID::Literal("6c1f3e52-0b7a-4d0e-9a61-2f4e7c55a0d1");
    // A wrong result here stops the build. The runtime comparison at the end ties the literal
    // reader to the ordinary parser.
    static_assert(braced == bare);
    static_assert(braced.Data1 == 0x6C1F3E52u && braced.Data2 == 0x0B7Au && braced.Data3 == 0x4D0Eu);
    static_assert(braced.Data4[0] == 0x9A && braced.Data4[1] == 0x61 && braced.Data4[2] == 0x2F &&
                  braced.Data4[7] == 0xD1);
    EXPECT_EQ(braced, GUID::Parse("{6C1F3E52-0B7A-4D0E-9A61-2F4E7C55A0D1}"));
}

TEST(Loader, MapsLibraryNames)
{
    // The extension is recognised in either case and swapped for .so with lib in front, but the
    // name's own case is kept, which matters on case-sensitive file systems. A name already in
    // that form passes unchanged.
    EXPECT_EQ(SharedLibraryFileName(QStringLiteral("RavelMonitor.dll")), QStringLiteral("libRavelMonitor.so"));
    EXPECT_EQ(SharedLibraryFileName(QStringLiteral("RAVELCTL.DLL")), QStringLiteral("libRAVELCTL.so"));
    EXPECT_EQ(SharedLibraryFileName(QStringLiteral("libx.so")), QStringLiteral("libx.so"));
}

TEST(Loader, CreatesAnInstanceFromALibraryInAFolder)
{
    IUnknown* unk = nullptr;
    ASSERT_EQ(CreateObjectFromLibrary(kTestClsid, kPlugins, QStringLiteral("TestControl.dll"), &unk), S_OK);
    ASSERT_NE(unk, nullptr);
    // Attach takes over the reference the loader returned without adding another, so the object is
    // released once when held goes out of scope.
    ComPtr<IUnknown> held = ComPtr<IUnknown>::Attach(unk);
    ComPtr<IUnknown> again;
    EXPECT_EQ(held->QueryInterface(IID_IUnknown, again.PutVoid()), S_OK);
    ComPtr<IDispatch> none;
    EXPECT_EQ(held->QueryInterface(IID_IDispatch, none.PutVoid()), E_NOINTERFACE);
}

TEST(Loader, ReportsEachFailureWithItsCode)
{
    // A missing file has its own code. Once the library is there, other failures share
    // CO_E_ERRORINDLL, including an identifier the library does not know.
    struct Case {
        const char* dll;
        CLSID clsid;
        HRESULT expected;
    } cases[] = {
        {"Missing.dll", kTestClsid, CO_E_DLLNOTFOUND},
        {"NoEntryControl.dll", kTestClsid, CO_E_ERRORINDLL},
        {"RefusingControl.dll", kTestClsid, CO_E_ERRORINDLL},
        {"TestControl.dll", GUID::Parse("{00000000-0000-0000-0000-000000000001}"), CO_E_ERRORINDLL},
    };
    for (const auto& c : cases) {
        IUnknown* unk = nullptr;
        EXPECT_EQ(CreateObjectFromLibrary(c.clsid, kPlugins, QString::fromLatin1(c.dll), &unk), c.expected) << c.dll;
        EXPECT_EQ(unk, nullptr) << c.dll;
    }
    IUnknown* unk = nullptr;
    EXPECT_EQ(CreateObjectFromLibrary(kTestClsid, kPlugins, QString(), &unk), E_POINTER);
    EXPECT_EQ(CreateObjectFromLibrary(kTestClsid, kPlugins, QStringLiteral("TestControl.dll"), nullptr), E_POINTER);
    // A made-up address that merely has to be non-null: the loader must refuse an output pointer
    // already in use, so the address is never followed.
    IUnknown* occupied = reinterpret_cast<IUnknown*>(0x1);
    EXPECT_EQ(CreateObjectFromLibrary(kTestClsid, kPlugins, QStringLiteral("TestControl.dll"), &occupied),
              E_INVALIDARG);
}

namespace {

// An event sink that records what it is called with.
class Sink final : public ComObject<IDispatch> {
public:
    HRESULT QueryInterface(const IID& iid, void** out) override
    {
        *out = nullptr;
        if (iid == IID_IUnknown || iid == IID_IDispatch) {
            *out = static_cast<IDispatch*>(this);
            // The caller receives its own reference and has to release it.
            AddRef();
            return S_OK;
        }
        return E_NOINTERFACE;
    }
    HRESULT GetTypeInfoCount(UINT* c) override
    {
        *c = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT, LCID, void**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(const IID&, const char16_t**, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    // Arguments are copied in the order of rgvarg, so they outlive the call. The hook runs after
    // recording and before the answer is written, which lets a test change the connection in the
    // middle of a call.
    HRESULT Invoke(DISPID id, const IID&, LCID, WORD, DISPPARAMS* p, VARIANT* result, void*, UINT*) override
    {
        calls.push_back(id);
        for (UINT i = 0; i < p->cArgs; ++i)
            args.push_back(p->rgvarg[i]);
        if (onInvoke)
            onInvoke();
        if (result)
            *result = answer;
        return invokeResult;
    }
    std::vector<DISPID> calls;
    std::vector<Variant> args;
    std::function<void()> onInvoke;
    Variant answer;
    HRESULT invokeResult = S_OK;
};

}  // namespace

TEST(ConnectionPoint, FiresToAdvisedSinksUntilUnadvised)
{
    const IID events = GUID::Parse("{AAAAAAAA-0000-0000-0000-000000000001}");
    // A new object starts with one reference, which Attach adopts; that is why the sink's count is
    // 2 after Advise.
    auto point = ComPtr<ConnectionPoint>::Attach(new ConnectionPoint(events, nullptr));
    auto sink = ComPtr<Sink>::Attach(new Sink);
    DWORD cookie = 0;
    ASSERT_EQ(point->Advise(sink.Get(), &cookie), S_OK);
    EXPECT_EQ(sink->RefCount(), 2u) << "the point holds a reference";
    EXPECT_EQ(point->Fire(19, {Variant(4), Variant(-1), Variant(-1)}).sinks, 1);
    ASSERT_EQ(sink->calls.size(), 1u);
    EXPECT_EQ(sink->calls[0], 19);
    EXPECT_EQ(sink->args, (std::vector<Variant>{Variant(4), Variant(-1), Variant(-1)}));

    // A sink that unadvises itself while being called.
    sink->onInvoke = [&] { point->Unadvise(cookie); };
    point->Fire(19, {});
    EXPECT_EQ(point->Fire(19, {}).sinks, 0);
    // One call from the first Fire and one from the Fire that unadvised; the third reached nobody.
    EXPECT_EQ(sink->calls.size(), 2u);
    EXPECT_EQ(sink->RefCount(), 1u);
    EXPECT_EQ(point->Unadvise(cookie), CONNECT_E_NOCONNECTION);
}

TEST(ConnectionPoint, HandsTheSinksAnswerBackToTheSource)
{
    const IID events = GUID::Parse("{AAAAAAAA-0000-0000-0000-000000000002}");
    auto point = ComPtr<ConnectionPoint>::Attach(new ConnectionPoint(events, nullptr));

    // With no sink advised, firing is not an error: the result is S_OK with an empty value.
    FireResult none = point->Fire(16, {Variant(3), Variant(7), Variant(2)});
    EXPECT_EQ(none.sinks, 0);
    EXPECT_EQ(none.hr, S_OK);
    EXPECT_TRUE(none.value.IsEmpty());

    auto first = ComPtr<Sink>::Attach(new Sink);
    auto second = ComPtr<Sink>::Attach(new Sink);
    DWORD c1 = 0, c2 = 0;
    ASSERT_EQ(point->Advise(first.Get(), &c1), S_OK);
    ASSERT_EQ(point->Advise(second.Get(), &c2), S_OK);
    first->answer = Variant(0);
    second->answer = Variant(1);
    // The second sink reports a failure yet still writes a value. It counts as a sink reached, and
    // both its code and its value come back.
    second->invokeResult = DISP_E_MEMBERNOTFOUND;

    FireResult fired = point->Fire(16, {Variant(3), Variant(7), Variant(2)});
    EXPECT_EQ(fired.sinks, 2);
    EXPECT_EQ(fired.hr, DISP_E_MEMBERNOTFOUND) << "the last sink advised answers last";
    EXPECT_EQ(fired.value, Variant(1));

    // Each sink gets a fresh result value: a sink that writes nothing leaves it empty.
    ASSERT_EQ(point->Unadvise(c2), S_OK);
    // This sink answered 0 before, so an empty value now shows that nothing is carried over from
    // the earlier firing.
    first->answer = Variant();
    fired = point->Fire(16, {});
    EXPECT_EQ(fired.sinks, 1);
    EXPECT_EQ(fired.hr, S_OK);
    EXPECT_TRUE(fired.value.IsEmpty());
    point->Unadvise(c1);
}
