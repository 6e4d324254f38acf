#pragma once
// The frame's list of registered recorders. Each recorder is a
// reference-counted CNvrs named by a 64-bit UID derived from its address and
// port; the UID names a recorder between the frame, the view and the hosted
// controls (the "nvrslist" document gives each recorder's UID and place).
//
// Widget-free; used on the GUI thread.

#include <QString>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "common/CameraList.h"
#include "common/RecorderUid.h"
#include "common/Unk.h"
#include "view/ViewHost.h"

class CNvrs : public CUnk {
public:
    // The texts are copied (a null text stays null); the UID given is
    // replaced by the computed one.
    CNvrs(DWORD uidLow, DWORD uidHigh, const QString& name, const QString& address, int port, const QString& login,
          const QString& password);

    // Computes the UID from address and port, stores and returns it.
    std::uint64_t ComputeUid();

    std::uint64_t Uid() const { return uid_; }
    const QString& Name() const { return name_; }
    const QString& Login() const { return login_; }
    const QString& Password() const { return password_; }
    const QString& Address() const { return address_; }
    int Port() const { return port_; }
    // "address:port" as the controls take the current recorder.
    QString AddressText() const;
    ViewRecorder ToViewRecorder() const;

private:
    ~CNvrs() override = default;

    std::uint64_t uid_ = 0;
    QString name_;
    QString login_;
    QString password_;
    QString address_;
    int port_ = 0;
};

class CNvrList {
public:
    CNvrList() = default;
    ~CNvrList();
    CNvrList(const CNvrList&) = delete;
    CNvrList& operator=(const CNvrList&) = delete;

    // Releases every recorder and empties the list.
    void Clear();
    // Takes over the caller's reference of nvr: true when its UID was new and
    // it was appended; false when the UID is in the list already (nvr is
    // released then).
    bool Add(CNvrs* nvr);

    // The recorder of that UID, or null. The list keeps the reference.
    CNvrs* FindNvrByUid(std::uint64_t uid) const;
    // A code of 100 or more: the recorder at position code - 100; a smaller
    // code: the first. Null past the end or for an empty list. *uid receives
    // the found recorder's UID (each visited UID on the way).
    CNvrs* GetNvrByIndex(int code, std::uint64_t* uid) const;

    // The "nvrslist" document: an XML declaration, then one nvr element per
    // recorder in list order (UID, Name, IP, Port, Login, Password).
    QString BuildNvrsListXML() const;
    // The same document for the log: the Password attributes are left out.
    QString BuildNvrsListLogText() const;

    std::size_t Count() const { return order_.size(); }
    const std::vector<std::uint64_t>& Uids() const { return order_; }

    // Builds the list from the registered recorders at the frame's creation:
    // each new UID is written into its record's recorder-id text. The answer
    // is the current recorder: the record whose address and port equal the
    // manager's and whose stored recorder-id text was a number.
    std::optional<std::uint64_t> BuildAtCreation(CameraList& records, const QString& managerAddress,
                                                 int managerPort);
    // Builds the list again after the registration changed the records: each
    // record's recorder-id text is written again (a recorder whose address or
    // port changed keeps a valid id). The answer is the last record whose
    // connection state is not 0.
    std::optional<std::uint64_t> Rebuild(CameraList& records);

private:
    QString BuildListXml(bool withPasswords) const;

    std::map<std::uint64_t, CNvrs*> map_;
    std::vector<std::uint64_t> order_;
};

