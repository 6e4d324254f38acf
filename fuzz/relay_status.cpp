// The recorder's relay list and client session replies, read and turned into
// the rows, totals and texts of the relay status window in every order.

#include "events/RelayStatusRows.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::Init();
    QByteArray first;
    QByteArray second;
    fuzz::Split(data, size, &first, &second);
    relaystatus::ListsInput input;
    if (auto relays = relaystatus::ParseRelays(QString::fromUtf8(first)))
        input.relays = std::move(*relays);
    if (auto clients = relaystatus::ParseClientSessions(QString::fromUtf8(second.isEmpty() ? first : second)))
        input.clients = std::move(*clients);
    input.order = {static_cast<int>(size % 7), (size & 8) ? 1 : -1};
    input.selectedRelayRow = static_cast<int>(size % 5) - 1;
    input.showAllClients = (size & 16) != 0;
    const relaystatus::ListsView view = relaystatus::BuildLists(std::move(input));
    relaystatus::TotalsText(QStringLiteral("Total "), view.rxTotal, view.txTotal);
    return 0;
}
