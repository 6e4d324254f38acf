// The account file: loaded, checked, and every record read and written back.

#include "common/AccountStore.h"
#include "fuzz/FuzzSupport.h"

// Goes through a real file because the store loads by path. Most results are ignored: the calls
// are made for the code they run, not for their answers.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::Init();
    const QString path = fuzz::WriteFile(QStringLiteral("accounts.xml"), fuzz::Bytes(data, size));
    CSecureXML store;
    if (!store.Load(path))
        return 0;
    CSecureXML::HoldsValidAdministrator(store.Document());
    AccountId defaultId{};
    store.GetDefault(&defaultId);
    for (AccountId id : store.GetAccountIds()) {
        // Record, maps and text are fresh for each account, so the setters below cannot write one
        // account's privileges or schedule into another.
        AccountRecord record;
        store.FindAccount(id, {}, &record);
        QString text;
        store.GetLogin(id, &text);
        store.GetPassword(id, &text);
        store.GetDescription(id, &text);
        int flag = 0;
        store.GetAutoLogin(id, &flag);
        store.VerifyPassword(QStringLiteral("6083"), id);
        FunctionalPrivilegeMap privileges;
        store.GetFunctionalPrivileges(id, &privileges);
        PtzScheduleMap schedule;
        store.GetPtzSchedule(id, &schedule);
        // Writes back what the getters just gave, so Save has sections to write that went through
        // both directions.
        store.SetFunctionalPrivileges(id, privileges);
        store.SetPtzSchedule(id, schedule);
    }
    AccountId admin{};
    store.GetAccountId(kAdminLogin, &admin);
    // Saved under another name, leaving the input file as it was written.
    store.Save(fuzz::Folder() + QStringLiteral("/accounts-out.xml"));
    return 0;
}
