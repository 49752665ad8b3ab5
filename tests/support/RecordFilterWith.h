#pragma once
// A records filter with some of its fields set, for tables of test cases:
// FilterWith([](RecordFilter& f) { f.lot = "L1"; }).

#include "omniburn/records/ProductionRecord.h"

template <typename Set>
RecordFilter FilterWith(Set set) {
    RecordFilter filter;
    set(filter);
    return filter;
}
