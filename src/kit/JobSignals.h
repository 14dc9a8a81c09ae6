#pragma once

#include <QObject>
#include <QUuid>

#include <type_traits>

namespace ordel {

/// Connects a signal whose first argument names a job to `handler` for one job only: a member
/// function of `receiver` or a callable, given the signal's other arguments. The application
/// state reports every job's changes through one signal each, and a view shows one job.
template <typename Sender, typename Signal, typename Receiver, typename Handler>
QMetaObject::Connection connectForJob(const Sender* sender, Signal signal, const QUuid& jobId, Receiver* receiver,
                                      Handler handler) {
    return QObject::connect(sender, signal, receiver, [jobId, receiver, handler](const QUuid& changed, const auto&... rest) {
        if (changed != jobId)
            return;
        if constexpr (std::is_member_function_pointer_v<Handler>)
            (receiver->*handler)(rest...);
        else
            handler(rest...);
    });
}

} // namespace ordel
