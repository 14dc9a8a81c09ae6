#pragma once

#include <QString>

#include <chrono>
#include <cstdint>
#include <optional>
#include <stop_token>

namespace ordel {

/// Linux has no local-network privacy permission: the check is a plain TCP reachability test, and
/// a connect the system refuses (EPERM, EACCES: a firewall or sandbox rule) counts as denied.
namespace LocalNetworkPermission {

enum class Outcome { reachable, denied, unreachable };

/// A TCP connect to the host and port within the whole seconds of `timeout`; never throws;
/// a stop request gives `unreachable`.
Outcome check(const QString& host, int port, std::chrono::duration<double> timeout, const std::stop_token& stop = {});

} // namespace LocalNetworkPermission

/// Notes, once at launch, which local IPv4 subnets the system would route to, with UDP connects
/// that send no packet; logs one line.
void triggerLocalNetworkPrompt();

/// The address the trigger tries for an interface: the subnet's first host, or the one after the
/// interface's own address when that is the first; nothing for single-address or link-local entries.
std::optional<std::uint32_t> localNetworkTriggerTarget(std::uint32_t address, std::uint32_t netmask);

} // namespace ordel
