#pragma once
// The recorder's send-only-modified setting (read 2624 on the second
// session, written 2617) as a write sees it. Widget-free.

#include <QString>
#include <memory>
#include <optional>

#include "view/writes/EditsWrite.h"

namespace writedocs {

// The recorder's send-only-modified setting (read 2624 on the second session,
// written 2617), one field. `shown`: the recorder's setting as the window was
// handed it (nothing: the recorder did not say); `edited`: the operator's.
// A recorder that answers the read with no text holds no setting to keep: the
// operator's goes.
std::shared_ptr<EditsWrite> SendOnlyModifiedWrite(QString name, std::optional<int> shown, int edited);

}  // namespace writedocs
