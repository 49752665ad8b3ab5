/*
 * Reads and writes the station's settings through static methods that keep no state of their own:
 * each access opens QSettings anew, so a value set by one caller is seen by the next read. Flags,
 * texts and the counter time go through the same two helpers, Value and SetValue. Defaults are
 * applied on reading, and only CountSince stores the one it picks.
 */
#include "omniburn/ui/StationSettings.h"

#include <QDateTime>
#include <QSettings>

#include "omniburn/records/StationIdentity.h"

namespace {

// A key that was never stored gives an invalid QVariant; Flag, Operator and CountSince use that to
// tell "not set" from a stored false, empty or zero value.
QVariant Value(const char* key) {
    const QSettings settings(QStringLiteral("Korvane"), QStringLiteral("Omniburn"));
    return settings.value(QLatin1String(key));
}
void SetValue(const char* key, const QVariant& value) {
    QSettings settings(QStringLiteral("Korvane"), QStringLiteral("Omniburn"));
    settings.setValue(QLatin1String(key), value);
}
bool Flag(const char* key, bool fallback) { return Value(key).isValid() ? Value(key).toBool() : fallback; }
void SetFlag(const char* key, bool on) { SetValue(key, on); }
QString Text(const char* key) { return Value(key).toString(); }
void SetText(const char* key, const QString& text) { SetValue(key, text); }

}  // namespace

bool CKVStationSettings::StationMode() { return Flag("View/StationMode", false); }
void CKVStationSettings::SetStationMode(bool on) { SetFlag("View/StationMode", on); }
bool CKVStationSettings::FailureBoxes() { return Flag("View/FailureBoxes", true); }
void CKVStationSettings::SetFailureBoxes(bool on) { SetFlag("View/FailureBoxes", on); }
bool CKVStationSettings::LogPaneShown() { return Flag("View/LogPane", true); }
void CKVStationSettings::SetLogPaneShown(bool shown) { SetFlag("View/LogPane", shown); }

// A name stored as empty counts as given and stays empty; the login name is used only while the
// key does not exist.
QString CKVStationSettings::Operator() {
    const QVariant given = Value("Station/Operator");
    return given.isValid() ? given.toString() : QString::fromStdString(KVOsUserName());
}
QString CKVStationSettings::Lot() { return Text("Station/Lot"); }
QString CKVStationSettings::WorkOrder() { return Text("Station/WorkOrder"); }
void CKVStationSettings::SetOperator(const QString& name) { SetText("Station/Operator", name); }
void CKVStationSettings::SetLot(const QString& lot) { SetText("Station/Lot", lot); }
void CKVStationSettings::SetWorkOrder(const QString& workOrder) { SetText("Station/WorkOrder", workOrder); }

// The first call stores the current time, so later calls and later starts return that same moment
// instead of a new one.
int64_t CKVStationSettings::CountSince() {
    const QVariant since = Value("Station/CountSince");
    if (since.isValid()) return since.toLongLong();
    const int64_t now = QDateTime::currentMSecsSinceEpoch();
    SetCountSince(now);
    return now;
}
// The cast is needed where int64_t is long, a type QVariant has no constructor for.
void CKVStationSettings::SetCountSince(int64_t utcMs) { SetValue("Station/CountSince", static_cast<qlonglong>(utcMs)); }
