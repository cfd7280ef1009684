// The backends of a port: a file, a Linux printer device, or the module
// that simulates the printer.
#pragma once

#include <memory>
#include <string_view>

#include <plat/parport.h>

#include "port_config.h"

namespace plat::parport {

std::unique_ptr<Peer> MakeFilePeer(int fd);
std::unique_ptr<Peer> MakeDevicePeer(int fd);

// ERROR_SUCCESS with *out, or the error that fails the open.
DWORD OpenPeer(const PortConfig& config, std::u16string_view port, std::unique_ptr<Peer>* out);

}  // namespace plat::parport
