// Built-in family: sockets and networking. The order fixes the ids.
#include "net/Function_Networking.h"
#include "vm/Function_Table.h"

namespace {

constexpr BuiltinSpec kNetworkingBuiltins[] = {
    {"network_create_socket", 1}, {"network_create_socket_ext", 2}, {"network_create_server", 3},
    {"network_create_server_raw", 3}, {"network_connect", 3}, {"network_connect_raw", 3},
    {"network_connect_async", 3}, {"network_connect_raw_async", 3}, {"network_send_packet", 3},
    {"network_send_raw", -1}, {"network_send_broadcast", 4}, {"network_send_udp", 5},
    {"network_send_udp_raw", 5}, {"network_resolve", 1}, {"network_destroy", 1}, {"network_set_timeout", 3},
    {"network_set_config", 2},
};

} // namespace

void Function_Networking_Init()
{
    FUNCTION_ADD_TABLE(kNetworkingBuiltins);
}
