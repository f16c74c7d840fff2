#include "host/HostQuery.h"

bool LoadQuery(Tdm_Data& host, std::int32_t contextNo, const std::string& sql,
               platform::ClientDataSet& target) {
    const QString packet = host.RunSQL(contextNo, sql, true);
    if (packet.isEmpty()) return false;
    target.Close();
    target.SetXMLData(packet.toStdString());
    return true;
}
