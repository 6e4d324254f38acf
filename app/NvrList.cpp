#include "app/NvrList.h"

#include <array>

#include "common/XmlHelpers.h"
#include "platform/Format.h"
#include "platform/Log.h"

namespace {

constexpr std::uint64_t kCrc64Polynomial = 0x42F0E1EBA9EA3693ULL;
constexpr int kUidTextWidth = 259;  // characters of "address:port"

constexpr std::array<std::uint64_t, 256> MakeCrc64Table()
{
    std::array<std::uint64_t, 256> table{};
    for (std::uint64_t i = 0; i < 256; ++i) {
        std::uint64_t value = i << 56;
        for (int bit = 0; bit < 8; ++bit)
            value = (value & (1ULL << 63)) ? (value << 1) ^ kCrc64Polynomial : value << 1;
        table[i] = value;
    }
    return table;
}

constexpr std::array<std::uint64_t, 256> kCrc64Table = MakeCrc64Table();

}  // namespace

std::uint64_t Crc64We(const void* data, std::size_t size)
{
    const auto* bytes = static_cast<const unsigned char*>(data);
    std::uint64_t crc = ~0ULL;
    for (std::size_t i = 0; i < size; ++i)
        crc = kCrc64Table[((crc >> 56) ^ bytes[i]) & 0xFF] ^ (crc << 8);
    return ~crc;
}

std::uint64_t ComputeNvrUid(const QString& address, int port)
{
    const QString text = (address + QLatin1Char(':') + QString::number(port)).left(kUidTextWidth);
    QByteArray bytes;
    bytes.reserve(text.size() * 2);
    for (QChar c : text) {
        bytes.append(static_cast<char>(c.unicode() & 0xFF));
        bytes.append(static_cast<char>(c.unicode() >> 8));
    }
    return Crc64We(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

QString NvrUidText(std::uint64_t uid) { return QString::number(static_cast<qint64>(uid)); }

std::optional<std::uint64_t> ParseNvrUidText(const QString& text)
{
    if (std::optional<std::int64_t> v = platform::ParseInt64(text))
        return static_cast<std::uint64_t>(*v);
    return std::nullopt;
}

int RecorderPortOf(const CCameraInfo& record)
{
    const std::optional<std::int32_t> port = platform::ParseInt32(record.GetPort());
    return port && *port >= 0 && *port <= 65535 ? *port : 0;
}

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
    ComputeUid();
}

std::uint64_t CNvrs::ComputeUid()
{
    uid_ = ComputeNvrUid(address_, port_);
    return uid_;
}

QString CNvrs::AddressText() const { return (address_ + QLatin1Char(':') + QString::number(port_)).left(kUidTextWidth); }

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
    const std::size_t position = code >= 100 ? static_cast<std::size_t>(code - 100) : 0;
    for (std::size_t i = 0; i < order_.size(); ++i) {
        if (uid)
            *uid = order_[i];
        if (i == position) {
            auto it = map_.find(order_[i]);
            return it == map_.end() ? nullptr : it->second;
        }
    }
    return nullptr;
}

QString CNvrList::BuildNvrsListXML() const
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
        if (record->GetConnectState() != 0)
            current = uid;
        if (Add(nvr))
            record->SetRecorderUidText(NvrUidText(uid));
    }
    return current;
}
