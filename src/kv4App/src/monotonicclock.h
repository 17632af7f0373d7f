#pragma once

#include "shared/monotonicnow.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

// This terminal's monotonic clock for the screens (QML singleton
// `MonotonicClock`): an age measured on it never runs backwards nor jumps
// when the wall clock is set. The device list stamps arrivals on it.
class MonotonicClock : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;

    // Milliseconds from the clock's arbitrary start.
    Q_INVOKABLE double nowMs() const { return double(monotonicNowMs()); }
};
