#pragma once
// The recorder as a write's build reads it, for tests of writes built at
// their send: one text per code; a code without one fails its read. The
// codes read are kept in order.

#include <QString>
#include <map>
#include <utility>
#include <vector>

#include "link/RecorderWrite.h"

namespace testsupport {

class FakeRecorderReads final : public IRecorderReads {
public:
    explicit FakeRecorderReads(std::map<int, QString> texts) : texts_(std::move(texts)) {}
    bool Read(int code, QString* out) override
    {
        reads.push_back(code);
        const auto it = texts_.find(code);
        if (it == texts_.end())
            return false;
        *out = it->second;
        return true;
    }
    std::vector<int> reads;

private:
    std::map<int, QString> texts_;
};

}  // namespace testsupport
