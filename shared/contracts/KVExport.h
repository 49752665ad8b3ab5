#pragma once
// What a library built with hidden visibility still shows the others: the C
// entry points of its contract (KV_EXPORT) and the contract's interface
// classes (KV_INTERFACE), whose type information and virtual tables stay one
// type across libraries, since hosts down-cast modules with dynamic_cast.

#define KV_EXPORT __attribute__((visibility("default")))
#define KV_INTERFACE __attribute__((visibility("default")))
