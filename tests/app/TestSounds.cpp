// The sound layer: the theme's event ids, and a missing sound server or theme logged once.

#include "TestMain.h"
#include "model/LogStream.h"
#include "platform/Sounds.h"

#include <QTest>

using namespace ordel;

class TestSounds : public QObject {
    Q_OBJECT

    /// Lines logged so far about sounds; nothing else consumes the log stream in this test.
    QStringList soundLines() {
        while (const auto entry = LogStream::shared().next(std::chrono::milliseconds(0)))
            if (entry->message.startsWith("Sounds unavailable"))
                lines_ << entry->message;
        return lines_;
    }

    QStringList lines_;

private slots:
    void eventIds() {
        QCOMPARE(QString(soundEventId(SoundEvent::completion)), QString("complete"));
        QCOMPARE(QString(soundEventId(SoundEvent::error)), QString("dialog-error"));
    }

    void silenceIsLoggedOnceAndNeverFails() {
        // No sound server in the test session: the first play fails and says so.
        qputenv("PULSE_SERVER", "unix:/nonexistent/pulse");
        playSound(SoundEvent::completion);
        if (!QTest::qWaitFor([this] { return !soundLines().isEmpty(); }, 3000))
            QSKIP("sounds play on this machine");
        for (int i = 0; i < 3; ++i) {
            playSound(SoundEvent::completion);
            playSound(SoundEvent::error);
        }
        // Each play fails on a thread of its own that nothing waits for: time for them to log.
        QTest::qWait(300);
        QCOMPARE(soundLines().size(), 1);
    }
};

ORDEL_GUILESS_TEST_MAIN(TestSounds)
#include "TestSounds.moc"
