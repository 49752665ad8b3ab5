#pragma once
// The page query: the host sends it to a page window with
// QCoreApplication::sendEvent, and a register-mapping page answers by
// storing its interface in *lParam. Only Qt code includes this header.

#include <QEvent>

class IKVRegMappingPage;

inline constexpr QEvent::Type KV_PAGE_QUERY_EVENT = static_cast<QEvent::Type>(QEvent::User + 1007);
inline constexpr int KV_PAGE_QUERY_INTERFACE = 12;  // wParam of an interface query

class KVPageQueryEvent : public QEvent {
public:
    explicit KVPageQueryEvent(IKVRegMappingPage** answer)
        : QEvent(KV_PAGE_QUERY_EVENT), wParam(KV_PAGE_QUERY_INTERFACE), lParam(answer) {}

    int wParam;
    IKVRegMappingPage** lParam;
};
