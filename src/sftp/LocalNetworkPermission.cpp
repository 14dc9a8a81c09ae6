/*
 * Finds out whether a host can be reached over TCP, and separately whether the system has a route
 * to the IPv4 subnets of the local interfaces. The two paths share no state; each turns system
 * errors into a short text and ends in a log line. The interface probe works out one target
 * address per suitable entry and collects a note for each.
 */
#include "sftp/LocalNetworkPermission.h"

#include "model/Cancellation.h"
#include "model/LogService.h"
#include "sftp/TcpConnect.h"

#include <QStringList>

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace ordel {

namespace {

constexpr std::uint16_t kDiscardPort = 9;

// One refused address is enough for `denied`, even if the host's other addresses failed for
// different reasons.
LocalNetworkPermission::Outcome outcomeOf(const TcpConnectError& error) {
    for (const auto& failure : error.failures)
        if (failure.errorNumber == EPERM || failure.errorNumber == EACCES)
            return LocalNetworkPermission::Outcome::denied;
    return LocalNetworkPermission::Outcome::unreachable;
}

/// The note of one interface entry, or nothing when the entry is skipped.
std::optional<QString> triggerNote(const ifaddrs& entry) {
    if (!(entry.ifa_flags & IFF_UP) || (entry.ifa_flags & IFF_LOOPBACK) || !entry.ifa_addr || !entry.ifa_netmask ||
        entry.ifa_addr->sa_family != AF_INET)
        return std::nullopt;
    // Converted to host byte order because the target is found by arithmetic on the address, and
    // converted back for the connect.
    const auto address = ntohl(reinterpret_cast<const sockaddr_in*>(entry.ifa_addr)->sin_addr.s_addr);
    const auto netmask = ntohl(reinterpret_cast<const sockaddr_in*>(entry.ifa_netmask)->sin_addr.s_addr);
    const auto target = localNetworkTriggerTarget(address, netmask);
    if (!target)
        return std::nullopt;
    SocketHandle socket(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (!socket.isOpen())
        return std::nullopt;
    sockaddr_in destination{};
    destination.sin_family = AF_INET;
    destination.sin_port = htons(kDiscardPort);
    destination.sin_addr.s_addr = htonl(*target);
    const QString name = QString::fromLocal8Bit(entry.ifa_name);
    // A UDP connect only checks the route; nothing is sent.
    if (::connect(socket.fd(), reinterpret_cast<const sockaddr*>(&destination), sizeof destination) == 0)
        return name + " ok";
    // Saved at once, since building the text below may make calls that change errno.
    const int error = errno;
    return name + " errno " + QString::number(error) + " (" + systemErrorText(error) + ")";
}

} // namespace

LocalNetworkPermission::Outcome LocalNetworkPermission::check(const QString& host, int port,
                                                              std::chrono::duration<double> timeout,
                                                              const std::stop_token& stop) {
    // A port of 70000 becomes 65535 and a negative one 0, so the value fits the range of a TCP
    // port.
    const int clampedPort = std::clamp(port, 0, 65535);
    // Fractions are cut off: 2.9 seconds give 2, while 0.5 or a negative timeout gives a deadline
    // of now.
    const auto wholeSeconds = std::chrono::seconds(qint64(std::max(0.0, timeout.count())));
    // Also the result after a cancellation, which changes only the logged state.
    Outcome outcome = Outcome::unreachable;
    QString state;
    try {
        connectTcp(host, clampedPort, std::chrono::steady_clock::now() + wholeSeconds, stop);
        outcome = Outcome::reachable;
        state = QStringLiteral("ready");
    } catch (const TcpConnectError& error) {
        outcome = outcomeOf(error);
        state = "failed: " + error.description();
    } catch (const CancellationError&) {
        state = QStringLiteral("cancelled");
    }
    LogService::log(host + " check: " + state, LogLevel::info, "SFTPProvider");
    return outcome;
}

std::optional<std::uint32_t> localNetworkTriggerTarget(std::uint32_t address, std::uint32_t netmask) {
    constexpr std::uint32_t linkLocal = 0xA9FE0000; // 169.254.0.0/16
    // An all-ones netmask leaves no neighbour to try.
    if (netmask == 0xFFFFFFFF || (address & 0xFFFF0000) == linkLocal)
        return std::nullopt;
    const std::uint32_t firstHost = (address & netmask) + 1;
    return firstHost == address ? address + 1 : firstHost;
}

void triggerLocalNetworkPrompt() {
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0 || !list)
        return;
    QStringList notes;
    // The notes hold their own text, so they stay valid once the interface list is freed.
    for (const ifaddrs* entry = list; entry; entry = entry->ifa_next)
        if (const auto note = triggerNote(*entry))
            notes.append(*note);
    ::freeifaddrs(list);
    LogService::log("Local Network trigger: " + (notes.isEmpty() ? QStringLiteral("no broadcast interface") : notes.join(", ")),
                    LogLevel::info, "App");
}

} // namespace ordel
