#include "platform/Sounds.h"

#include "model/LogService.h"

#include <canberra.h>

#include <QString>

#include <atomic>
#include <mutex>
#include <thread>

namespace ordel {

namespace {

/// One context for the process, made on first use; libcanberra serialises its own calls.
ca_context* soundContext() {
    static ca_context* context = [] {
        ca_context* made = nullptr;
        if (ca_context_create(&made) != CA_SUCCESS)
            return static_cast<ca_context*>(nullptr);
        ca_context_change_props(made, CA_PROP_APPLICATION_NAME, "Ordel", CA_PROP_APPLICATION_ID,
                                "ordel.desktop", nullptr);
        return made;
    }();
    return context;
}

void reportSilenceOnce(int code) {
    static std::atomic_bool reported = false;
    if (!reported.exchange(true))
        LogService::log(QStringLiteral("Sounds unavailable: %1").arg(QString::fromUtf8(ca_strerror(code))),
                        LogLevel::info, QStringLiteral("App"));
}

} // namespace

const char* soundEventId(SoundEvent event) {
    return event == SoundEvent::completion ? "complete" : "dialog-error";
}

void playSound(SoundEvent event) {
    // Opening the sound server and reading the theme touch the disk and a socket: never on the
    // caller's (UI) thread.
    std::thread([event] {
        static std::mutex playing;
        std::lock_guard lock(playing);
        ca_context* context = soundContext();
        const int code = context ? ca_context_play(context, 0, CA_PROP_EVENT_ID, soundEventId(event), nullptr)
                                 : CA_ERROR_NOTAVAILABLE;
        if (code != CA_SUCCESS)
            reportSilenceOnce(code);
    }).detach();
}

} // namespace ordel
