// Creating a control from its library by an absolute path in a module's folder.

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include "platform/Com.h"
#include "platform/controls/ControlLibrary.h"

using namespace platform;

namespace {

// The class that TestControl.dll serves. The other identifier differs in its last digit only, so a
// lookup that compared just part of it would be caught.
const CLSID kControlLibraryTestClsid = GUID::Parse("{11111111-2222-3333-4444-555555555555}");
const CLSID kOtherClsid = GUID::Parse("{11111111-2222-3333-4444-555555555556}");
// TEST_PLUGIN_DIR comes from the build and must be a string literal, as QStringLiteral takes
// nothing else. It has to be an absolute path, or the cases that expect S_OK would be refused.
const QString kControlLibraryPlugins = QStringLiteral(TEST_PLUGIN_DIR);

}  // namespace

TEST(CreateObjectFromDll, AnswersAsTheLoaderDoesForEachKindOfLibrary)
{
    // A missing file has a result of its own, CO_E_DLLNOTFOUND. Once the library is found, an
    // unknown class, a factory that fails and a missing entry point all give CO_E_ERRORINDLL. The
    // extension's case must not matter.
    struct Case {
        const char* what;
        CLSID clsid;
        const char* dll;
        HRESULT expected;
    } cases[] = {
        {"a library that serves the class", kControlLibraryTestClsid, "TestControl.dll", S_OK},
        {"the same class asked of the library in upper case", kControlLibraryTestClsid, "TestControl.DLL", S_OK},
        {"no such library", kControlLibraryTestClsid, "Missing.dll", CO_E_DLLNOTFOUND},
        {"a class the library does not serve", kOtherClsid, "TestControl.dll", CO_E_ERRORINDLL},
        {"a factory that creates nothing", kControlLibraryTestClsid, "RefusingControl.dll", CO_E_ERRORINDLL},
        {"no DllGetClassObject", kControlLibraryTestClsid, "NoEntryControl.dll", CO_E_ERRORINDLL},
    };
    for (const Case& c : cases) {
        // A fresh pointer for each case, since an out pointer that already holds something is
        // refused.
        ComPtr<IUnknown> instance;
        EXPECT_EQ(CreateObjectFromDll(c.clsid, QString::fromLatin1(c.dll), kControlLibraryPlugins, instance.Put()),
                  c.expected)
            << c.what;
        EXPECT_EQ(static_cast<bool>(instance), c.expected == S_OK) << c.what;
    }
}

TEST(CreateObjectFromDll, TakesOnlyAPlainFileNameInAnAbsoluteFolder)
{
    // The plugin folder's parent holds the folder "testplugins": a name that
    // walks out of the given folder must not reach it.
    const QString parent = QFileInfo(kControlLibraryPlugins).absolutePath();
    // Names the very folder that works as an absolute path, so the refusal can only come from the
    // path's form.
    const QString relative = QDir::current().relativeFilePath(kControlLibraryPlugins);
    struct Case {
        const char* what;
        QString folder;
        QString dll;
    } cases[] = {
        {"a relative folder", relative, QStringLiteral("TestControl.dll")},
        {"no folder (the loader's search path)", QString(), QStringLiteral("TestControl.dll")},
        {"a name with a folder in it", parent, QStringLiteral("testplugins/TestControl.dll")},
        {"a name that climbs out", kControlLibraryPlugins + QStringLiteral("/sub"),
         QStringLiteral("../TestControl.dll")},
        {"a dot", kControlLibraryPlugins, QStringLiteral(".")},
        {"two dots", kControlLibraryPlugins, QStringLiteral("..")},
    };
    for (const Case& c : cases) {
        ComPtr<IUnknown> instance;
        // E_INVALIDARG, not CO_E_DLLNOTFOUND, shows that the name and folder are turned down for
        // their form before a library is looked for.
        EXPECT_EQ(CreateObjectFromDll(kControlLibraryTestClsid, c.dll, c.folder, instance.Put()), E_INVALIDARG)
            << c.what;
        EXPECT_FALSE(instance) << c.what;
    }
}

TEST(CreateObjectFromDll, ChecksItsArgumentsFirst)
{
    // The same arguments succeed further down with a place for the result, so the null out pointer
    // alone causes this E_POINTER.
    EXPECT_EQ(CreateObjectFromDll(kControlLibraryTestClsid, QStringLiteral("TestControl.dll"), kControlLibraryPlugins,
                                  nullptr),
              E_POINTER);
    IUnknown* none = nullptr;
    EXPECT_EQ(CreateObjectFromDll(kControlLibraryTestClsid, QString(), kControlLibraryPlugins, &none), E_POINTER);
    // An empty folder alone gives E_INVALIDARG, yet with an empty name too the answer is
    // E_POINTER: the name is checked before the folder.
    EXPECT_EQ(CreateObjectFromDll(kControlLibraryTestClsid, QString(), QString(), &none), E_POINTER);

    ComPtr<IUnknown> held;
    ASSERT_EQ(CreateObjectFromDll(kControlLibraryTestClsid, QStringLiteral("TestControl.dll"), kControlLibraryPlugins,
                                  held.Put()),
              S_OK);
    // A plain copy of the pointer without a reference of its own; held keeps the object alive. Had
    // the call released or replaced what it found here, held would be left with a wrong count or
    // the comparison below would fail.
    IUnknown* occupied = held.Get();
    EXPECT_EQ(CreateObjectFromDll(kControlLibraryTestClsid, QStringLiteral("TestControl.dll"), kControlLibraryPlugins,
                                  &occupied),
              E_INVALIDARG);
    EXPECT_EQ(occupied, held.Get()) << "an occupied out pointer is left as it was";
}
