/*
 * Keeps the registered recorders as reference-counted objects in two parallel containers: a map
 * from UID to recorder, which holds the list's reference, and a vector of UIDs, which fixes the
 * order for index lookup and XML output. Both builders turn camera records into recorders, pass
 * them through Add, and write the computed UID back into each record whose recorder was added.
 * They return the UID of the current recorder, if one was found. Add and Clear change both
 * containers together, so their UIDs stay the same set.
 */
#include "app/NvrList.h"

#include "common/XmlHelpers.h"
#include "platform/Format.h"
#include "platform/Log.h"

// ---- CNvrs ---------------------------------------------------------------------------

CNvrs::CNvrs(DWORD uidLow, DWORD uidHigh, const QString& name, const QString& address, int port, const QString& login,
             const QString& password)
    : uid_((static_cast<std::uint64_t>(uidHigh) << 32) | uidLow),
      name_(name),
      login_(login),
      password_(password),
      address_(address),
      port_(port)
{
    // Overwrites the value composed in the initializer list, so callers may pass 0, 0 as both
    // builders do.
    ComputeUid();
}

std::uint64_t CNvrs::ComputeUid()
{
    uid_ = ComputeNvrUid(address_, port_);
    return uid_;
}

// Cuts the finished text, port included, to kRecorderUidTextWidth characters.
QString CNvrs::AddressText() const { return (address_ + QLatin1Char(':') + QString::number(port_)).left(kRecorderUidTextWidth); }

ViewRecorder CNvrs::ToViewRecorder() const
{
    ViewRecorder r;
    r.uid = uid_;
    r.name = name_;
    r.address = address_;
    r.port = port_;
    r.login = login_;
    r.password = password_;
    return r;
}

// ---- CNvrList ------------------------------------------------------------------------

CNvrList::~CNvrList() { Clear(); }

void CNvrList::Clear()
{
    // Drops only the list's reference; a pointer from a lookup must not be used after this unless
    // its holder took its own reference.
    for (auto& [uid, nvr] : map_)
        nvr->Release();
    map_.clear();
    order_.clear();
}

bool CNvrList::Add(CNvrs* nvr)
{
    if (!nvr)
        return false;
    const std::uint64_t uid = nvr->Uid();
    // The first recorder with a UID wins. The rejected one may be destroyed by the release, so
    // callers read its UID before calling Add.
    if (map_.count(uid)) {
        nvr->Release();
        return false;
    }
    map_.emplace(uid, nvr);
    order_.push_back(uid);
    return true;
}

CNvrs* CNvrList::FindNvrByUid(std::uint64_t uid) const
{
    for (std::uint64_t listed : order_) {
        if (listed != uid)
            continue;
        auto it = map_.find(listed);
        return it == map_.end() ? nullptr : it->second;
    }
    return nullptr;
}

CNvrs* CNvrList::GetNvrByIndex(int code, std::uint64_t* uid) const
{
    // Code 102 gives position 2; codes 100 and 7 both give position 0.
    const std::size_t position = code >= 100 ? static_cast<std::size_t>(code - 100) : 0;
    for (std::size_t i = 0; i < order_.size(); ++i) {
        // Past the end this leaves the last UID in *uid, so callers must test the returned
        // pointer.
        if (uid)
            *uid = order_[i];
        if (i == position) {
            auto it = map_.find(order_[i]);
            return it == map_.end() ? nullptr : it->second;
        }
    }
    return nullptr;
}

QString CNvrList::BuildNvrsListXML() const { return BuildListXml(true); }

QString CNvrList::BuildNvrsListLogText() const { return BuildListXml(false); }

QString CNvrList::BuildListXml(bool withPasswords) const
{
    XmlDocument doc;
    if (FAILED(CreateDomDocument(&doc)) || !doc)
        return QString();
    pugi::xml_node declaration = doc.AsNode().Raw().append_child(pugi::node_declaration);
    declaration.append_attribute("version") = "1.0";
    XmlNode root = doc.AsNode().AppendElement(u"nvrslist");
    for (std::uint64_t uid : order_) {
        auto it = map_.find(uid);
        if (it == map_.end())
            continue;
        const CNvrs& nvr = *it->second;
        XmlNode element = root.AppendElement(u"nvr");
        element.SetAttribute(u"UID", QString::number(uid));
        element.SetAttribute(u"Name", nvr.Name());
        element.SetAttribute(u"IP", nvr.Address());
        element.SetAttribute(u"Port", QString::number(nvr.Port()));
        element.SetAttribute(u"Login", nvr.Login());
        if (withPasswords)
            element.SetAttribute(u"Password", nvr.Password());
    }
    return doc.Xml();
}

std::optional<std::uint64_t> CNvrList::BuildAtCreation(CameraList& records, const QString& managerAddress,
                                                       int managerPort)
{
    std::optional<std::uint64_t> current;
    for (auto& record : records) {
        if (!record)
            continue;
        const int port = RecorderPortOf(*record);
        auto* nvr = new CNvrs(0, 0, record->GetName(), record->GetAddress(), port, record->GetLogin(),
                              record->GetPassword());
        const std::uint64_t uid = nvr->Uid();
        const std::optional<std::uint64_t> stored = ParseNvrUidText(record->GetRecorderUidText());
        // The old id text is parsed before Add succeeds and replaces it. All bits set does not
        // count as a stored id.
        if (stored && *stored != ~0ULL && record->GetAddress() == managerAddress && port == managerPort)
            current = uid;
        if (Add(nvr))
            record->SetRecorderUidText(NvrUidText(uid));
    }
    return current;
}

std::optional<std::uint64_t> CNvrList::Rebuild(CameraList& records)
{
    Clear();
    std::optional<std::uint64_t> current;
    for (auto& record : records) {
        if (!record)
            continue;
        auto* nvr = new CNvrs(0, 0, record->GetName(), record->GetAddress(), RecorderPortOf(*record),
                              record->GetLogin(), record->GetPassword());
        const std::uint64_t uid = nvr->Uid();
        // With several connected records the last one wins, even if Add rejects it as a duplicate,
        // since its UID is then already listed.
        if (record->GetConnectState() != 0)
            current = uid;
        if (Add(nvr))
            record->SetRecorderUidText(NvrUidText(uid));
    }
    return current;
}
