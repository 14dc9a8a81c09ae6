#pragma once

// Helpers for Qt Test cases on real windows: trigger actions by name, find widgets by name.

#include "kit/ActionRegistry.h"

#include <QTest>

/// Triggers the action `name` of `root`; fails the test when it is missing or disabled.
#define ORDEL_TRIGGER(root, name)                                                               \
    do {                                                                                        \
        QAction* ordelAction_ = ::ordel::findAction((root), (name));                           \
        QVERIFY2(ordelAction_, qPrintable(QStringLiteral("no action named %1").arg(name)));     \
        QVERIFY2(ordelAction_->isEnabled(),                                                     \
                 qPrintable(QStringLiteral("action %1 is disabled").arg(name)));                \
        ordelAction_->trigger();                                                                \
    } while (false)

/// The child widget of type T named `name`; fails the test when there is none.
#define ORDEL_FIND(T, variable, root, name)                                                     \
    T* variable = (root)->findChild<T*>(name);                                         \
    QVERIFY2(variable, qPrintable(QStringLiteral("no %1 named %2").arg(#T, name)))
