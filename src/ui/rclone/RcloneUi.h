#pragma once

#include "model/Error.h"

#include <QFutureWatcher>
#include <QLabel>
#include <QPointer>
#include <QString>
#include <QtConcurrent>

#include <exception>
#include <functional>
#include <optional>
#include <variant>

class QGridLayout;
class QWidget;

namespace ordel {

/// What a background step gave: its value, or the text of its error.
template <typename T>
using Attempt = std::variant<T, QString>;

/// Runs `work` on the thread pool and hands its value or its error's text to `done` on the
/// UI thread, unless `context` is gone by then.
template <typename T>
void runOffUi(QObject* context, std::function<T()> work, std::function<void(Attempt<T>)> done) {
    auto* watcher = new QFutureWatcher<Attempt<T>>(context);
    QObject::connect(watcher, &QFutureWatcherBase::finished, context, [watcher, done = std::move(done)] {
        watcher->deleteLater();
        done(watcher->result());
    });
    watcher->setFuture(QtConcurrent::run([work = std::move(work)]() -> Attempt<T> {
        try {
            return work();
        } catch (const std::exception& error) {
            return errorText(error);
        }
    }));
}

/// The localised text of a key that takes no values.
QString uiText(const char* key);

/// A label in the secondary colour that wraps.
QLabel* secondaryText(const QString& text, QWidget* parent = nullptr);

/// The field grid of the rclone forms: label column, then the control.
QGridLayout* fieldGrid();
void addGridRow(QGridLayout* grid, const QString& label, QWidget* control);

/// The remote name with its remote's type shown below, for lists of remotes.
QString remoteSubtitle(const QString& type, const QMap<QString, QString>& parameters);

} // namespace ordel
