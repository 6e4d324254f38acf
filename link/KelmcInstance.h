#pragma once
// Owner of a kelm library instance for C++ code: terminates it (joining its
// threads) when it goes out of scope.

#include "link/kelmc.h"

#include <memory>

struct KelmcTerm {
    void operator()(kelmc_instance_t* inst) const noexcept { kelmc_term(inst); }
};
using KelmcInstancePtr = std::unique_ptr<kelmc_instance_t, KelmcTerm>;
