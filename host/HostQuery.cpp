#include "host/HostQuery.h"

bool LoadQuery(Tdm_Data& host, std::int32_t contextNo, const std::string& sql,
               platform::ClientDataSet& target) {
    // The packet is held once as text beside the dataset it fills.
    const std::string packet = host.RunSQLUtf8(contextNo, sql, true);
    if (packet.empty()) return false;
    target.Close();
    target.SetXMLData(packet);
    return true;
}
