// Built-in family of sockets and networking, in its fixed registration order.
#include "vm/Function_Families.h"
#include "vm/Function_Table.h"

namespace {

constexpr BuiltinSpec kNetworkingBuiltins[] = {
    {"network_create_socket", -1}, {"network_create_socket_ext", -1}, {"network_create_server", -1},
    {"network_create_server_raw", -1}, {"network_connect", -1}, {"network_connect_raw", -1},
    {"network_connect_async", -1}, {"network_connect_raw_async", -1}, {"network_send_packet", -1},
    {"network_send_raw", -1}, {"network_send_broadcast", -1}, {"network_send_udp", -1},
    {"network_send_udp_raw", -1}, {"network_resolve", -1}, {"network_destroy", -1},
    {"network_set_timeout", -1}, {"network_set_config", -1},
};

} // namespace

void Function_Networking_Init()
{
    FUNCTION_ADD_TABLE(kNetworkingBuiltins);
}
