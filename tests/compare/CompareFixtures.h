#pragma once

#include "ModelFixtures.h"

#include <QDateTime>
#include <QUuid>

namespace ordel::test {

/// A whole second in UTC, the usual base of the listings in these tests.
inline const QDateTime t0 = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);

} // namespace ordel::test
