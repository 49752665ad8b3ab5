#pragma once
// What a station keeps between starts, in the window's per-user settings
// (QSettings "Korvane"/"Omniburn"): group [View] the station mode, whether
// a failure still opens a box in it, and whether the log pane shows; group
// [Station] the operator, lot and work order of the records, and when the
// window's counters were last reset.

#include <QString>

#include <cstdint>

class CKVStationSettings {
public:
    // Station mode: a success is shown in the result pane and the log, with
    // no box to answer (default off).
    static bool StationMode();
    static void SetStationMode(bool on);
    // "Show a box when an operation fails", in station mode (default on).
    static bool FailureBoxes();
    static void SetFailureBoxes(bool on);
    static bool LogPaneShown();  // default on
    static void SetLogPaneShown(bool shown);

    // The operator: what was last given, else the login name.
    static QString Operator();
    static QString Lot();
    static QString WorkOrder();
    static void SetOperator(const QString& name);
    static void SetLot(const QString& lot);
    static void SetWorkOrder(const QString& workOrder);

    // Since when the window's counters count (UTC milliseconds): the last
    // reset, else the first start of the window.
    static int64_t CountSince();
    static void SetCountSince(int64_t utcMs);
};
